#include "core/api/classes.h"

#include <boost/describe.hpp>

#include "core/api/page.h"
#include "core/api/week_fields.h"
#include "core/renderer/renderer.h"
#include "lib/log/log.h"

namespace api {
namespace {

using lib::http::Request;
using lib::http::Response;

struct ClassesPage {
  std::vector<orm::Class> Classes;
};
BOOST_DESCRIBE_STRUCT(ClassesPage, (), (Classes))

struct ClassShowPage {
  orm::Class Class;
  std::vector<orm::Teacher> Teachers;
  bool InTimetable = false;
};
BOOST_DESCRIBE_STRUCT(ClassShowPage, (), (Class, Teachers, InTimetable))

struct ClassAddPage {
  bool Update = false;
  std::vector<orm::Teacher> Teachers;
  lib::tmpl::TrustedURL SubmitUrl;
};
BOOST_DESCRIBE_STRUCT(ClassAddPage, (), (Update, Teachers, SubmitUrl))

struct ClassUpdatePage {
  bool Update = true;
  lib::tmpl::TrustedURL SubmitUrl;
  orm::Class Class;
  std::vector<orm::Teacher> Teachers;
  SelectionMap SelectedCoordinator;
  SelectionMap SelectedMinuter;
};
BOOST_DESCRIBE_STRUCT(ClassUpdatePage, (),
                      (Update, SubmitUrl, Class, Teachers, SelectedCoordinator, SelectedMinuter))

// A role's teacher, when the class names one that still exists; empty otherwise.
void loadRole(orm::One<orm::Teacher>& into, std::uint64_t id) {
  if (id == 0) return;
  if (std::optional<orm::Teacher> teacher = findLive<orm::Teacher>(id))
    into = std::make_shared<const orm::Teacher>(std::move(*teacher));
}

// Links the teacher holding a role to the class; a role naming no teacher aborts the request.
void linkRole(orm::Class& cls, std::uint64_t teacherID) {
  if (teacherID == 0) return;
  orm::Teacher teacher;
  orm::currDB.First(teacher, teacherID);
  orm::currDB.AppendLink(teacher, "Classes", cls);
}

void linkRoles(orm::Class& cls) {
  linkRole(cls, cls.CoordinatorID);
  linkRole(cls, cls.MinuterID);
}

}  // namespace

lib::http::Handler classesHandler() {
  return [](Request&, Response& w) {
    ClassesPage page;
    orm::currDB.Preload("Teachers").Find(page.Classes);
    sortByName(page.Classes, &orm::Class::Name);
    renderer::Render(w, "base", "classes", page);
  };
}

lib::http::Handler classesShowHandler() {
  return [](Request& r, Response& w) {
    ClassShowPage page{.Class = lookup<orm::Class>(r), .Teachers = {}, .InTimetable = false};
    orm::currDB.Preload("Subjects").Related(page.Class, page.Teachers, "Teachers");
    sortByName(page.Teachers, &orm::Teacher::Surname);
    loadRole(page.Class.Coordinator, page.Class.CoordinatorID);
    loadRole(page.Class.Minuter, page.Class.MinuterID);
    page.InTimetable = classInTimetable(page.Class.ID);
    renderer::Render(w, "base", "classes_show", page);
  };
}

lib::http::Handler classesAddHandler() {
  return [](Request& r, Response& w) {
    if (isGet(r)) {
      ClassAddPage page{.Update = false, .Teachers = {}, .SubmitUrl = {"/classes/add"}};
      orm::currDB.Find(page.Teachers);
      renderer::Render(w, "base", "classes_add_update", page);
    } else if (isPost(r)) {
      orm::Class cls;
      bindForm(r, cls);
      orm::currDB.Create(cls);
      linkRoles(cls);
      seeOther(w, r, "/classes/%d", cls);
    }
  };
}

lib::http::Handler classesUpdateHandler() {
  return [](Request& r, Response& w) {
    if (isGet(r)) {
      ClassUpdatePage page;
      page.Class = lookup<orm::Class>(r);
      orm::currDB.Find(page.Teachers);
      lib::log::Printf("Coordinator ID {}", page.Class.CoordinatorID);
      page.SubmitUrl = submitUrl("/classes/%d/update", page.Class.ID);
      page.SelectedCoordinator = selectedUnlessNone(page.Class.CoordinatorID);
      page.SelectedMinuter = selectedUnlessNone(page.Class.MinuterID);
      renderer::Render(w, "base", "classes_add_update", page);
    } else if (isPost(r)) {
      auto cls = lookup<orm::Class>(r);
      bindForm(r, cls);
      orm::currDB.Save(cls);
      linkRoles(cls);
      seeOther(w, r, "/classes/%d", cls);
    }
  };
}

lib::http::Handler classesDeleteHandler() {
  return [](Request& r, Response& w) {
    auto cls = lookup<orm::Class>(r);
    orm::currDB.Delete(cls);
    deletionReply(w, "/classes");
  };
}

}  // namespace api
