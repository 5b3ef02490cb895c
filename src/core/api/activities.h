#pragma once
// The activities pages: list, add, update and delete. Every save through these pages builds the
// activity's name from its class, subject and hours; the activity's own rules keep its teacher's
// hours and links in step.
#include "lib/http/request.h"
#include "orm/db.h"
#include "orm/records.h"

namespace api {

lib::http::Handler activitiesHandler();
lib::http::Handler activitiesAddHandler();
lib::http::Handler activitiesUpdateHandler();
lib::http::Handler activitiesDeleteHandler();

// Binds the form body onto the activity, names it "<class> <subject> <hours>h" and saves it
// through `db`. A class or subject that does not exist (0 included) aborts the request before
// anything is saved.
void saveActivity(const lib::http::Request& r, orm::Activity& activity,
                  const orm::DB& db = orm::currDB);

}  // namespace api
