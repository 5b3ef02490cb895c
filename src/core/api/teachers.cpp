#include "core/api/teachers.h"

#include <boost/describe.hpp>
#include <boost/json/value.hpp>

#include "core/api/page.h"
#include "core/api/week_fields.h"
#include "core/renderer/renderer.h"

namespace api {
namespace {

struct TeachersPage {
  std::vector<orm::Teacher> Teachers;
};
BOOST_DESCRIBE_STRUCT(TeachersPage, (), (Teachers))

struct TeacherShowPage {
  orm::Teacher Teacher;
  std::vector<orm::Subject> Subjects;
  std::vector<orm::Class> Classes;
  std::vector<orm::Activity> Activities;
  TeacherWeek Week;
};
BOOST_DESCRIBE_STRUCT(TeacherShowPage, (), (Teacher, Subjects, Classes, Activities, Week))

// The add form has no teacher; the shared template tells the forms apart by Update.
struct TeacherAddPage {
  bool Update = false;
  lib::tmpl::TrustedURL SubmitUrl;
};
BOOST_DESCRIBE_STRUCT(TeacherAddPage, (), (Update, SubmitUrl))

struct TeacherUpdatePage {
  bool Update = true;
  lib::tmpl::TrustedURL SubmitUrl;
  orm::Teacher Teacher;
};
BOOST_DESCRIBE_STRUCT(TeacherUpdatePage, (), (Update, SubmitUrl, Teacher))

constexpr std::string_view kShowPattern = "/teachers/%d";

}  // namespace

lib::http::Handler teachersHandler() {
  return [](lib::http::Request&, lib::http::Response& w) {
    TeachersPage page;
    orm::currDB.Preload("Classes").Preload("Subjects").Find(page.Teachers);
    sortByName(page.Teachers, &orm::Teacher::Surname);
    renderer::Render(w, "base", "teachers", page);
  };
}

lib::http::Handler teacherShowHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    TeacherShowPage page;
    page.Teacher = lookup<orm::Teacher>(r);
    orm::currDB.Related(page.Teacher, page.Subjects, "Subjects");
    orm::currDB.Related(page.Teacher, page.Classes, "Classes");
    sortByName(page.Classes, &orm::Class::Name);
    orm::currDB.Related(page.Teacher, page.Activities, "Activities");
    std::sort(page.Activities.begin(), page.Activities.end(),
              [](const orm::Activity& a, const orm::Activity& b) { return a.Hours > b.Hours; });
    page.Week = teacherWeek(page.Teacher);
    renderer::Render(w, "base", "teachers_show", page);
  };
}

lib::http::Handler teachersAddHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    if (isGet(r)) {
      renderer::Render(w, "base", "teachers_add_update",
                       TeacherAddPage{.Update = false, .SubmitUrl = {"/teachers/add"}});
    } else if (isPost(r)) {
      orm::Teacher teacher;
      bindForm(r, teacher);
      // The create rules derive Username, Password and Email, whatever the form sent for them.
      orm::currDB.Create(teacher);
      seeOther(w, r, kShowPattern, teacher);
    }
  };
}

lib::http::Handler teacherUpdateHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    if (isGet(r)) {
      TeacherUpdatePage page;
      page.Teacher = lookup<orm::Teacher>(r);
      page.SubmitUrl = submitUrl("/teachers/%d/update", page.Teacher.ID);
      renderer::Render(w, "base", "teachers_add_update", page);
    } else if (isPost(r)) {
      auto teacher = lookup<orm::Teacher>(r);
      bindForm(r, teacher);
      // Its lists are not loaded, so the save leaves its links and activities alone; the update
      // rules derive the credentials again from the names.
      orm::currDB.Save(teacher);
      seeOther(w, r, kShowPattern, teacher);
    }
  };
}

lib::http::Handler teachersDeleteHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    auto teacher = lookup<orm::Teacher>(r);
    orm::currDB.Delete(teacher);
    deletionReply(w, "/teachers");
  };
}

lib::http::Handler teachersCheckUsernameHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    // Only "not found" means free: a query that fails otherwise cannot vouch for the name.
    bool exists = true;
    try {
      orm::Teacher teacher;
      orm::currDB.Where("username = ?", r.Var("username")).First(teacher);
    } catch (const orm::RecordNotFound&) {
      exists = false;
    } catch (const std::exception&) {
    }
    writeJSON(w, boost::json::object{{"exists", exists}});
  };
}

}  // namespace api
