#include "core/api/subjects.h"

#include <boost/describe.hpp>

#include "core/api/page.h"
#include "core/renderer/renderer.h"

namespace api {
namespace {

using lib::http::Request;
using lib::http::Response;

struct SubjectsPage {
  std::vector<orm::Subject> Subjects;
};
BOOST_DESCRIBE_STRUCT(SubjectsPage, (), (Subjects))

struct SubjectShowPage {
  orm::Subject Subject;
  std::vector<orm::Teacher> Teachers;
};
BOOST_DESCRIBE_STRUCT(SubjectShowPage, (), (Subject, Teachers))

struct SubjectFormPage {
  bool Update = false;
  lib::tmpl::TrustedURL SubmitUrl;
  orm::Subject Subject;
};
BOOST_DESCRIBE_STRUCT(SubjectFormPage, (), (Update, SubmitUrl, Subject))

}  // namespace

lib::http::Handler subjectsHandler() {
  return [](Request&, Response& w) {
    SubjectsPage page;
    orm::currDB.Preload("Teachers").Find(page.Subjects);
    sortByName(page.Subjects, &orm::Subject::Name);
    renderer::Render(w, "base", "subjects", page);
  };
}

lib::http::Handler subjectsShowHandler() {
  return [](Request& r, Response& w) {
    SubjectShowPage page{.Subject = lookup<orm::Subject>(r), .Teachers = {}};
    orm::currDB.Related(page.Subject, page.Teachers, "Teachers");
    renderer::Render(w, "base", "subjects_show", page);
  };
}

lib::http::Handler subjectsAddHandler() {
  return [](Request& r, Response& w) {
    if (isGet(r)) {
      SubjectFormPage page{.Update = false, .SubmitUrl = {"/subjects/add"}, .Subject = {}};
      renderer::Render(w, "base", "subjects_add_update", page);
    } else if (isPost(r)) {
      orm::Subject subject;
      bindForm(r, subject);
      orm::currDB.Create(subject);
      seeOther(w, r, "/subjects/%d", subject);
    }
  };
}

// A posted update answers with the list page itself (every subject, unsorted, without teachers)
// at the update path, not with a redirect.
lib::http::Handler subjectsUpdateHandler() {
  return [](Request& r, Response& w) {
    if (isGet(r)) {
      SubjectFormPage page{.Update = true, .SubmitUrl = {}, .Subject = lookup<orm::Subject>(r)};
      page.SubmitUrl = submitUrl("/subjects/%d/update", page.Subject.ID);
      renderer::Render(w, "base", "subjects_add_update", page);
    } else if (isPost(r)) {
      auto subject = lookup<orm::Subject>(r);
      bindForm(r, subject);
      orm::currDB.Save(subject);
      SubjectsPage page;
      orm::currDB.Find(page.Subjects);
      renderer::Render(w, "base", "subjects", page);
    }
  };
}

lib::http::Handler subjectsDeleteHandler() {
  return [](Request& r, Response& w) {
    auto subject = lookup<orm::Subject>(r);
    orm::currDB.Delete(subject);
    deletionReply(w, "/subjects");
  };
}

}  // namespace api
