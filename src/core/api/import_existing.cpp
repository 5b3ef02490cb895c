#include "core/api/import_existing.h"

#include <string>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "core/api/json_reply.h"
#include "core/api/page.h"
#include "lib/http/router.h"

namespace api {
namespace {

// The field of every live record of T; T is named, since the field may be one of a base record.
template <typename T, typename Field>
boost::json::array column(Field field) {
  std::vector<T> records;
  orm::currDB.Find(records);
  boost::json::array values;
  values.reserve(records.size());
  for (const T& record : records) values.emplace_back(record.*field);
  return values;
}

}  // namespace

lib::http::Handler importExistingHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    std::string_view kind = r.Var("kind");
    if (kind == "classes") return writeJSON(w, {{"names", column<orm::Class>(&orm::Class::Name)}});
    if (kind == "subjects")
      return writeJSON(w, {{"names", column<orm::Subject>(&orm::Subject::Name)}});
    if (kind == "teachers")
      return writeJSON(w, {{"usernames", column<orm::Teacher>(&orm::Teacher::Username)}});
    lib::http::NotFound(w);
  };
}

}  // namespace api
