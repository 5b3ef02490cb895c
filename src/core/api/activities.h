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

// Names the activity "<class> <subject> <hours>h" and saves it through `db`, its lessons and
// group as they are; a class or subject that does not exist aborts the request.
void storeActivity(orm::Activity& activity, const orm::DB& db = orm::currDB);

// Binds the form body onto the activity, checks its lessons and group, and stores it as above.
void saveActivity(const lib::http::Request& r, orm::Activity& activity,
                  const orm::DB& db = orm::currDB);

}  // namespace api
