/*
 * Carries a deletion through its steps and takes it back on request. The caller describes the
 * deletion and passes the function that removes the record; the HTTP method decides whether to
 * ask, or to delete and reply. Undoing picks the record type from the kind in the address,
 * restores the row by ID and redirects with a new notice.
 */
#include "core/api/deletion.h"

#include <fmt/format.h>

#include <boost/describe.hpp>

#include "core/api/language.h"
#include "core/api/notice.h"
#include "core/api/page.h"
#include "core/renderer/renderer.h"
#include "orm/restore.h"

namespace api {
namespace {

struct DeleteConfirmPage {
  std::string Question;
  lib::tmpl::TrustedURL Action;
  lib::tmpl::TrustedURL Back;
};
BOOST_DESCRIBE_STRUCT(DeleteConfirmPage, (), (Question, Action, Back))

// The restored record's page and the words for it.
struct Restored {
  std::string page;
  std::string text;
};

// Gives nothing when the ID does not parse or orm::Restore reports false. The number is tested
// first, since it is dereferenced in the same condition.
template <typename T>
std::optional<T> restore(std::string_view id) {
  std::optional<std::uint64_t> number = orm::Id(id).Value();
  T record;
  if (!number || !orm::Restore(orm::currDB, *number, record)) return std::nullopt;
  return record;
}

std::optional<Restored> restoreKind(std::string_view kind, std::string_view id) {
  if (kind == "activities") {
    if (auto a = restore<orm::Activity>(id))
      return Restored{"/activities", tr("Activity {1} restored", {a->Name})};
  } else if (kind == "teachers") {
    if (auto t = restore<orm::Teacher>(id))
      return Restored{withId("/teachers/%d", t->ID),
                      tr("Teacher {1} {2} restored", {t->Surname, t->Name})};
  } else if (kind == "classes") {
    if (auto c = restore<orm::Class>(id))
      return Restored{withId("/classes/%d", c->ID), tr("Class {1} restored", {c->Name})};
  } else if (kind == "subjects") {
    if (auto s = restore<orm::Subject>(id))
      return Restored{withId("/subjects/%d", s->ID), tr("Subject {1} restored", {s->Name})};
  }
  return std::nullopt;
}

}  // namespace

void answerDeletion(lib::http::Request& r, lib::http::Response& w, const Deletion& deletion,
                    const std::function<void()>& remove) {
  if (isGet(r)) {
    // The form's action is the address just requested, so confirming sends the POST to the same
    // path.
    DeleteConfirmPage page{deletion.question, {std::string(r.Path())}, {deletion.back}};
    return renderer::Render(w, "base", "delete_confirm", page);
  }
  // The notice is set only after the removal returns; if it throws, no page claims the record
  // went.
  remove();
  setNotice(w, deletion.done, deletion.undo);
  if (isPost(r)) return seeOther(w, r, deletion.list);
  deletionReply(w, deletion.list);
}

lib::http::Handler undoHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    std::optional<Restored> restored = restoreKind(r.Var("kind"), r.Var("id"));
    // An unknown kind, a malformed ID and a record that could not be restored all end here.
    if (!restored) throw lib::Error("There is nothing to undo: the record is not deleted.");
    setNotice(w, restored->text);
    seeOther(w, r, restored->page);
  };
}

}  // namespace api
