/*
 * Serves the subject pages: each handler fills a page struct from the database and hands it to the
 * renderer. Add and update share one form and the check in accepted, which writes the refusal
 * itself, so the handler must return at once when it gives false. A change leaves a notice that
 * the next list or show page picks up with takeNotice; only an update opened by navigation puts it
 * straight into the list it renders.
 */
#include "core/api/subjects.h"

#include <boost/describe.hpp>

#include "core/api/check.h"
#include "core/api/deletion.h"
#include "core/api/failure_page.h"
#include "core/api/language.h"
#include "core/api/notice.h"
#include "core/api/page.h"
#include "core/renderer/renderer.h"

namespace api {
namespace {

using lib::http::Request;
using lib::http::Response;

struct SubjectsPage {
  std::vector<orm::Subject> Subjects;
  PageNotice Notice;
};
// Boost.Describe knows only the members named here, so a new field has to be added to this list as
// well.
BOOST_DESCRIBE_STRUCT(SubjectsPage, (), (Subjects, Notice))

struct SubjectShowPage {
  orm::Subject Subject;
  std::vector<orm::Teacher> Teachers;
  PageNotice Notice;
};
BOOST_DESCRIBE_STRUCT(SubjectShowPage, (), (Subject, Teachers, Notice))

struct SubjectFormPage {
  bool Update = false;
  lib::tmpl::TrustedURL SubmitUrl;
  orm::Subject Subject;
  std::string Error;
  // Unlike Error, this does not block for good: the same form sent again with the confirmation
  // gets past it.
  std::string Question;

  static SubjectFormPage of(orm::Subject subject, bool update) {
    SubjectFormPage page;
    page.Update = update;
    // The ID is read here, before `subject` is moved into the page.
    page.SubmitUrl = update ? submitUrl("/subjects/%d/update", subject.ID)
                            : lib::tmpl::TrustedURL{"/subjects/add"};
    page.Subject = std::move(subject);
    return page;
  }
};
BOOST_DESCRIBE_STRUCT(SubjectFormPage, (), (Update, SubmitUrl, Subject, Error, Question))

// Shows the form again when the subject is refused or, unless confirmed, has a namesake.
bool accepted(const Request& r, Response& w, SubjectFormPage& page) {
  // The branches exclude each other, so the form shows either an error or a question. Updates skip
  // the namesake search, which would find the subject's own stored row whenever its name is
  // unchanged.
  if (auto problem = checkName(tr("name"), page.Subject.Name)) {
    page.Error = *problem;
  } else if (!page.Update && !duplicateConfirmed(r)) {
    std::vector<orm::Subject> same;
    orm::currDB.Where("name = ?", page.Subject.Name).Find(same);
    if (!same.empty())
      page.Question = tr("There is a subject {1} already — add anyway?", {page.Subject.Name});
  }
  if (page.Error.empty() && page.Question.empty()) return true;
  renderer::Render(w, "base", "subjects_add_update", page);
  w.SetStatus(kRefused);
  return false;
}

}  // namespace

lib::http::Handler subjectsHandler() {
  return [](Request& r, Response& w) {
    SubjectsPage page;
    // Only these two fields of the teachers are asked for, so the list cannot count on their other
    // values.
    orm::currDB.Preload("Teachers", {"name", "surname"}).Find(page.Subjects);
    sortByName(page.Subjects, &orm::Subject::Name);
    for (orm::Subject& subject : page.Subjects) sortTeachers(subject.Teachers);
    page.Notice = takeNotice(r, w);
    renderer::Render(w, "base", "subjects", page);
  };
}

lib::http::Handler subjectsShowHandler() {
  return [](Request& r, Response& w) {
    // For an ID with no record lookup throws orm::RecordNotFound, which ends the handler before
    // any query for teachers or any rendering.
    SubjectShowPage page{.Subject = lookup<orm::Subject>(r), .Teachers = {}, .Notice = {}};
    orm::currDB.Related(page.Subject, page.Teachers, "Teachers");
    sortTeachers(page.Teachers);
    page.Notice = takeNotice(r, w);
    renderer::Render(w, "base", "subjects_show", page);
  };
}

lib::http::Handler subjectsAddHandler() {
  return [](Request& r, Response& w) {
    if (isGet(r)) {
      renderer::Render(w, "base", "subjects_add_update", SubjectFormPage::of({}, false));
    } else if (isPost(r)) {
      SubjectFormPage page = SubjectFormPage::of({}, false);
      // The form is bound straight into the page, so a refused form shows the values that were
      // sent.
      bindForm(r, page.Subject);
      if (!accepted(r, w, page)) return;
      orm::currDB.Create(page.Subject);
      setNotice(w, tr("Subject {1} added", {page.Subject.Name}));
      // The path takes its ID from the record, so the redirect has to come after Create.
      seeOther(w, r, "/subjects/%d", page.Subject);
    }
  };
}

// A posted update answers with the list page itself (every subject, unsorted, without teachers)
// at the update path, not with a redirect.
lib::http::Handler subjectsUpdateHandler() {
  return [](Request& r, Response& w) {
    // The lookup comes before the method is examined: an unknown ID fails alike for GET and POST,
    // and a posted form is bound onto the stored record.
    SubjectFormPage page = SubjectFormPage::of(lookup<orm::Subject>(r), true);
    if (isGet(r)) {
      renderer::Render(w, "base", "subjects_add_update", page);
    } else if (isPost(r)) {
      bindForm(r, page.Subject);
      if (!accepted(r, w, page)) return;
      orm::currDB.Save(page.Subject);
      // The list answers in place: a browser shows the notice on it, a page script goes on to
      // the list page, which takes it from the cookie.
      const std::string saved = tr("Subject {1} saved", {page.Subject.Name});
      SubjectsPage list;
      if (isNavigation(r))
        list.Notice.Text = saved;
      else
        setNotice(w, saved);
      // Read after the save, so the list already shows the new name.
      orm::currDB.Find(list.Subjects);
      renderer::Render(w, "base", "subjects", list);
    }
  };
}

lib::http::Handler subjectsDeleteHandler() {
  return [](Request& r, Response& w) {
    auto subject = lookup<orm::Subject>(r);
    // The texts and paths are made while the subject still exists. The deletion is only handed
    // over as a callback, so nothing is deleted unless answerDeletion calls it.
    Deletion deletion{.question = tr("Delete the subject “{1}”?", {subject.Name}),
                      .done = tr("Subject {1} deleted", {subject.Name}),
                      .undo = withId("/undo/subjects/%d", subject.ID),
                      .list = "/subjects",
                      .back = withId("/subjects/%d", subject.ID)};
    answerDeletion(r, w, deletion, [&] { orm::currDB.Delete(subject); });
  };
}

}  // namespace api
