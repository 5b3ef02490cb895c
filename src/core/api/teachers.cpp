/*
 * Serves the teacher pages and a small JSON answer telling whether a username is taken. Add and
 * update follow the same path: bind the form onto a teacher, check it with problemOf, then either
 * send the form back filled in or store the teacher, leave a notice and redirect to the teacher's
 * page, which shows that notice. Only add goes on to ask about a namesake. Deletion is left to
 * answerDeletion, which gets the texts, the paths and the action.
 */
#include "core/api/teachers.h"

#include <boost/describe.hpp>
#include <boost/json/value.hpp>

#include "core/api/check.h"
#include "core/api/cover.h"
#include "core/api/deletion.h"
#include "core/api/json_reply.h"
#include "core/api/language.h"
#include "core/api/notice.h"
#include "core/api/page.h"
#include "core/api/week_fields.h"
#include "core/renderer/renderer.h"

namespace api {
namespace {

struct TeachersPage {
  std::vector<orm::Teacher> Teachers;
  PageNotice Notice;
};
BOOST_DESCRIBE_STRUCT(TeachersPage, (), (Teachers, Notice))

struct TeacherShowPage {
  // The linked records are kept in lists beside the teacher, each filled by a query of its own,
  // and not in the teacher's own lists.
  orm::Teacher Teacher;
  std::vector<orm::Subject> Subjects;
  std::vector<orm::Class> Classes;
  std::vector<orm::Activity> Activities;
  PageNotice Notice;
  TeacherWeek Week;
  TeacherCalendar Calendar;
};
BOOST_DESCRIBE_STRUCT(TeacherShowPage, (),
                      (Teacher, Subjects, Classes, Activities, Notice, Week, Calendar))

// The add and the edit form; after a refusal it carries the values sent, the refusal, and the
// question about a teacher of the same name.
struct TeacherFormPage {
  bool Update = false;
  lib::tmpl::TrustedURL SubmitUrl;
  orm::Teacher Teacher;
  std::string Error;
  std::string Question;

  static TeacherFormPage of(orm::Teacher teacher, bool update) {
    TeacherFormPage page;
    page.Update = update;
    // `teacher` is moved away below, so its ID has to be read first.
    page.SubmitUrl = update ? submitUrl("/teachers/%d/update", teacher.ID)
                            : lib::tmpl::TrustedURL{"/teachers/add"};
    page.Teacher = std::move(teacher);
    return page;
  }
};
BOOST_DESCRIBE_STRUCT(TeacherFormPage, (), (Update, SubmitUrl, Teacher, Error, Question))

void refuse(lib::http::Response& w, TeacherFormPage page) {
  renderer::Render(w, "base", "teachers_add_update", page);
  w.SetStatus(kRefused);
}

// Stops at the first problem, in the order name, surname, hours, so the form shows one message at
// a time even when several fields are wrong.
std::optional<std::string> problemOf(orm::Teacher& teacher) {
  if (auto problem = checkName(tr("name"), teacher.Name)) return problem;
  if (auto problem = checkName(tr("surname"), teacher.Surname)) return problem;
  return checkHours(tr("weekly hours of the contract"), teacher.Hours);
}

// "Rossi Mario is already there (mario.rossi) — add anyway?"
std::string sameName(const orm::Teacher& teacher) {
  // The ID condition keeps a stored teacher from being found as their own namesake. An empty
  // result means there is nobody to ask about; with several namesakes, the question gives the
  // username of the first one the query returns.
  std::vector<orm::Teacher> same;
  orm::currDB
      .Where("name = ? AND surname = ? AND id <> ?", teacher.Name, teacher.Surname, teacher.ID)
      .Find(same);
  if (same.empty()) return {};
  return tr("{1} {2} is already there ({3}) — add anyway?",
            {teacher.Surname, teacher.Name, same.front().Username});
}

// Shared by the redirects after add and update and by the way back from a deletion, so the three
// lead to the same page.
constexpr std::string_view kShowPattern = "/teachers/%d";

}  // namespace

lib::http::Handler teachersHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    TeachersPage page;
    // Classes and subjects are loaded with their names alone; the list page cannot count on their
    // other fields.
    orm::currDB.Preload("Classes", {"name"}).Preload("Subjects", {"name"}).Find(page.Teachers);
    sortTeachers(page.Teachers);
    page.Notice = takeNotice(r, w);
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
    // Most hours first: 2, 5, 3 become 5, 3, 2. The comparison must stay strict, since `>=` would
    // break the ordering std::sort requires; activities with equal hours come in no guaranteed
    // order.
    std::sort(page.Activities.begin(), page.Activities.end(),
              [](const orm::Activity& a, const orm::Activity& b) { return a.Hours > b.Hours; });
    // A redirect after add or update left the notice in a cookie; it has to be in the page before
    // rendering.
    page.Notice = takeNotice(r, w);
    page.Week = teacherWeek(page.Teacher);
    page.Calendar = teacherCalendar(page.Teacher.ID);
    renderer::Render(w, "base", "teachers_show", page);
  };
}

lib::http::Handler teachersAddHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    if (isGet(r)) {
      renderer::Render(w, "base", "teachers_add_update", TeacherFormPage::of({}, false));
    } else if (isPost(r)) {
      orm::Teacher teacher;
      bindForm(r, teacher);
      std::string error, question;
      // A namesake is looked for only when the fields pass and the form carries no confirmation,
      // so at most one of `error` and `question` is set.
      if (auto problem = problemOf(teacher)) {
        error = *problem;
      } else if (!duplicateConfirmed(r)) {
        question = sameName(teacher);
      }
      if (!error.empty() || !question.empty()) {
        // `teacher` is emptied by this move, which is harmless only because the branch returns;
        // Create below needs it whole.
        TeacherFormPage refused = TeacherFormPage::of(std::move(teacher), false);
        refused.Error = std::move(error);
        refused.Question = std::move(question);
        return refuse(w, std::move(refused));
      }
      // The create rules derive Username, Password and Email, whatever the form sent for them.
      orm::currDB.Create(teacher);
      // Set only after Create has returned, so a failed insert does not announce a teacher who was
      // not stored.
      setNotice(w, tr("Teacher {1} {2} added", {teacher.Surname, teacher.Name}));
      seeOther(w, r, kShowPattern, teacher);
    }
  };
}

lib::http::Handler teacherUpdateHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    if (isGet(r)) {
      renderer::Render(w, "base", "teachers_add_update",
                       TeacherFormPage::of(lookup<orm::Teacher>(r), true));
    } else if (isPost(r)) {
      // The form is bound onto the stored teacher, not a fresh one, so the save goes to the record
      // the path names.
      auto teacher = lookup<orm::Teacher>(r);
      bindForm(r, teacher);
      // An edit is refused only for a problem in its fields; a name shared with another teacher
      // does not hold it up.
      if (auto problem = problemOf(teacher)) {
        TeacherFormPage page = TeacherFormPage::of(std::move(teacher), true);
        // `problem` owns its text, so it is still valid after the teacher was moved into the page.
        page.Error = *problem;
        return refuse(w, std::move(page));
      }
      // Its lists are not loaded, so the save leaves its links and activities alone; the update
      // rules derive the credentials again from the names.
      orm::currDB.Save(teacher);
      setNotice(w, tr("Teacher {1} {2} saved", {teacher.Surname, teacher.Name}));
      seeOther(w, r, kShowPattern, teacher);
    }
  };
}

lib::http::Handler teachersDeleteHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    auto teacher = lookup<orm::Teacher>(r);
    Deletion deletion{
        .question = tr("Delete the teacher {1} {2}? Their activities stay and keep naming them.",
                       {teacher.Surname, teacher.Name}),
        .done = tr("Teacher {1} {2} deleted", {teacher.Surname, teacher.Name}),
        .undo = withId("/undo/teachers/%d", teacher.ID),
        .list = "/teachers",
        .back = withId(kShowPattern, teacher.ID)};
    // The lambda refers to the local `teacher`, so it must be called before this handler returns
    // and must not be kept for later.
    answerDeletion(r, w, deletion, [&] { orm::currDB.Delete(teacher); });
  };
}

lib::http::Handler teachersCheckUsernameHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    // Only "not found" means free: a query that fails otherwise cannot vouch for the name.
    bool exists = true;
    // First reports an empty result by throwing, so here the exception is the ordinary answer for
    // a free name. The loaded teacher is not used; what counts is whether the call came back.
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
