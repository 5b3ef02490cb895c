#pragma once
// What linking a teacher to classes and linking it to subjects share. A link request
// ({"ids":["7","12"]}) links the teacher to each named record it is not linked to yet and
// answers with what it linked; a removal drops the join rows of the pair and answers 200 with
// an empty body. Both change join rows only: nothing is saved, no save rule runs.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "core/api/json_reply.h"
#include "core/api/page.h"
#include "core/api/shield.h"
#include "lib/json/record.h"

namespace api {

// One kind of link of a teacher: its relation, the name the reply gives it, the condition on
// the join table that finds the pair (the target's ID text first, then the teacher's ID), and
// the path variable that names the target on removal.
struct LinkKind {
  std::string_view relation;
  std::string_view name;
  orm::Sql linked;
  std::string_view target_var;
};

// The texts of the member "ids" (matched without regard to case; missing or null: none) of the
// first JSON value of the body. Anything else fails with a lib::Error.
std::vector<std::string> readLinkRequest(std::string_view body);

// The zone the database connection gives its times in, for the records of a JSON reply.
lib::json::Zone recordZone();

template <typename T>
lib::http::Handler linkHandler(const LinkKind& kind) {
  return [kind](lib::http::Request& r, lib::http::Response& w) {
    if (!requireJson(r, w)) return;
    auto teacher = lookup<orm::Teacher>(r);
    std::vector<std::string> ids = readLinkRequest(r.Body());
    lib::json::Zone zone = recordZone();
    boost::json::array elements, linked_ids;
    // A failure part-way leaves the links made so far; the reply is written only at the end.
    for (const std::string& id : ids) {
      auto target = lookup<T>(id);
      std::vector<T> present;
      orm::currDB.Where(kind.linked, id, teacher.ID).Related(teacher, present, kind.relation);
      if (!present.empty()) continue;
      orm::currDB.AppendLink(teacher, kind.relation, target);
      elements.push_back(lib::json::FromRecord(target, zone));
      linked_ids.push_back(target.ID);
    }
    auto listOrNull = [](boost::json::array& a) -> boost::json::value {
      if (a.empty()) return nullptr;
      return std::move(a);
    };
    writeJSON(w, boost::json::object{{"elements", listOrNull(elements)},
                                     {"name1", "teachers"},
                                     {"name2", kind.name},
                                     {"id1", teacher.ID},
                                     {"id2", listOrNull(linked_ids)}});
  };
}

// `after` runs once the join rows are gone, whether or not there were any.
template <typename T>
lib::http::Handler unlinkHandler(const LinkKind& kind,
                                 std::function<void(const orm::Teacher&, T&)> after = {}) {
  return [kind, after](lib::http::Request& r, lib::http::Response& w) {
    orm::Teacher teacher;
    orm::currDB.Where("id = ?", r.Var("id")).First(teacher);
    T target;
    orm::currDB.Where("id = ?", r.Var(kind.target_var)).First(target);
    orm::currDB.DeleteLink(teacher, kind.relation, target);
    if (after) after(teacher, target);
    w.SetStatus(200);
  };
}

}  // namespace api
