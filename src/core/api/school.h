#pragma once
// The school's own record: a page that shows it with the four counts, and its edit form. A school
// that is not stored shows (and, saved, creates) an empty record instead of failing.
#include "lib/http/request.h"
#include "orm/records.h"

namespace api {

lib::http::Handler schoolShowHandler();
lib::http::Handler schoolUpdateHandler();

// Binds the form body onto the school and saves it (creating it when it has no ID).
void saveSchool(const lib::http::Request& r, orm::School& school);

}  // namespace api
