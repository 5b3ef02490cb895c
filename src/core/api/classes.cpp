/*
 * Answers the class pages: the list, one class with its plan, the add and edit form, and deletion.
 * A posted form is bound onto a class and passes through accepted; only then is the class stored,
 * its role holders linked, a notice left and the browser redirected to the class. A refusal
 * renders the form again and ends the request with nothing stored. formPage builds the form for
 * the first showing and for a refusal, so both offer the same choices.
 */
#include "core/api/classes.h"

#include <boost/describe.hpp>

#include "core/api/calendar.h"
#include "core/api/check.h"
#include "core/api/deletion.h"
#include "core/api/language.h"
#include "core/api/notice.h"
#include "core/api/page.h"
#include "core/api/week_fields.h"
#include "core/api/week_periods.h"
#include "core/renderer/renderer.h"
#include "lib/log/log.h"

namespace api {
namespace {

using lib::http::Request;
using lib::http::Response;

struct ClassesPage {
  std::vector<orm::Class> Classes;
  PageNotice Notice;
};
BOOST_DESCRIBE_STRUCT(ClassesPage, (), (Classes, Notice))

// The class with its teachers and its plan: every activity with hours and teacher, their total
// against the periods of the week, and what a new row of the plan can choose.
struct ClassShowPage {
  orm::Class Class;
  std::vector<orm::Teacher> Teachers;
  PageNotice Notice;
  std::vector<orm::Activity> Activities;
  std::int64_t TotalHours = 0;
  std::int64_t WeekPeriods = 0;
  std::vector<orm::Subject> AllSubjects;
  std::vector<orm::Teacher> AllTeachers;
  NamesakeMap Namesakes;
  bool InTimetable = false;
  FeedPanel Feed;
};
BOOST_DESCRIBE_STRUCT(ClassShowPage, (),
                      (Class, Teachers, Notice, Activities, TotalHours, WeekPeriods, AllSubjects,
                       AllTeachers, Namesakes, InTimetable, Feed))

void loadPlan(ClassShowPage& page) {
  // The subject has to be loaded along with the activity: the sort below reads its name through
  // the pointer.
  orm::currDB.Preload("Subject")
      .Preload("Teacher")
      .Where("class_id = ?", page.Class.ID)
      .Find(page.Activities);
  std::sort(page.Activities.begin(), page.Activities.end(),
            [](const orm::Activity& a, const orm::Activity& b) {
              // Comparing in lower case puts "art" before "Biology"; by plain bytes capitals would
              // come first.
              return orm::LowerCase(a.Subject->Name) < orm::LowerCase(b.Subject->Name);
            });
  // Adds to the total already in the page, so loadPlan must run once on a fresh page or the hours
  // count twice.
  for (const orm::Activity& a : page.Activities) page.TotalHours += a.Hours;
  page.WeekPeriods = weekPeriods();
  orm::currDB.Find(page.AllSubjects);
  sortByName(page.AllSubjects, &orm::Subject::Name);
  orm::currDB.Find(page.AllTeachers);
  sortTeachers(page.AllTeachers);
  page.Namesakes = namesakes(page.AllTeachers);
}

// The add and the edit form; after a refusal it carries the values sent, the refusal, and the
// question about a class of the same name.
struct ClassFormPage {
  bool Update = false;
  lib::tmpl::TrustedURL SubmitUrl;
  orm::Class Class;
  std::vector<orm::Teacher> Teachers;
  SelectionMap SelectedCoordinator;
  SelectionMap SelectedMinuter;
  NamesakeMap Namesakes;
  // At most one of these two is filled: the question is asked only about a name that passed its
  // check.
  std::string Error;
  std::string Question;
};
BOOST_DESCRIBE_STRUCT(ClassFormPage, (),
                      (Update, SubmitUrl, Class, Teachers, SelectedCoordinator, SelectedMinuter,
                       Namesakes, Error, Question))

ClassFormPage formPage(const orm::Class& cls, bool update) {
  ClassFormPage page;
  page.Update = update;
  page.Class = cls;
  // A new class has no ID to put into a path yet, so its form goes to the add page.
  page.SubmitUrl =
      update ? submitUrl("/classes/%d/update", cls.ID) : lib::tmpl::TrustedURL{"/classes/add"};
  orm::currDB.Find(page.Teachers);
  sortTeachers(page.Teachers);
  page.Namesakes = namesakes(page.Teachers);
  page.SelectedCoordinator = selectedUnlessNone(cls.CoordinatorID);
  page.SelectedMinuter = selectedUnlessNone(cls.MinuterID);
  return page;
}

// Shows the form again when the class is refused or, unless confirmed, has a namesake.
bool accepted(const Request& r, Response& w, orm::Class& cls, bool update) {
  std::string error, question;
  // checkName trims the name in place, so the search for a namesake and the stored record both use
  // the trimmed form: "  1A " is compared as "1A".
  if (auto problem = checkName(tr("name"), cls.Name)) {
    error = *problem;
  } else if (!update && !duplicateConfirmed(r)) {
    // Only a new class is asked about; an update would find the class itself under its unchanged
    // name.
    std::vector<orm::Class> same;
    orm::currDB.Where("name = ?", cls.Name).Find(same);
    if (!same.empty()) question = tr("There is a class {1} already — add anyway?", {cls.Name});
  }
  if (error.empty() && question.empty()) return true;
  // Built from the class as bound, not as stored, which is how the values sent get back into the
  // form.
  ClassFormPage page = formPage(cls, update);
  page.Error = std::move(error);
  page.Question = std::move(question);
  renderer::Render(w, "base", "classes_add_update", page);
  // Replies are buffered, so the status can still be set after the page is rendered.
  w.SetStatus(kRefused);
  return false;
}

// A role's teacher, when the class names one that still exists; empty otherwise.
void loadRole(orm::One<orm::Teacher>& into, std::uint64_t id) {
  // An ID of 0 means that nobody holds the role.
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

// Call it after the class is stored, because a new class has no ID to link before that. It only
// adds links: a teacher who gives up a role is not unlinked here. Each save repeats the calls for
// unchanged roles too, and one teacher holding both roles is linked by two calls.
void linkRoles(orm::Class& cls) {
  linkRole(cls, cls.CoordinatorID);
  linkRole(cls, cls.MinuterID);
}

}  // namespace

lib::http::Handler classesHandler() {
  return [](Request& r, Response& w) {
    ClassesPage page;
    // The list prints each teacher's name: the rest of 5 to 6 teachers a class stays unread.
    orm::currDB.Preload("Teachers", {"name", "surname"}).Find(page.Classes);
    sortByName(page.Classes, &orm::Class::Name);
    for (orm::Class& cls : page.Classes) sortTeachers(cls.Teachers);
    page.Notice = takeNotice(r, w);
    renderer::Render(w, "base", "classes", page);
  };
}

lib::http::Handler classesShowHandler() {
  return [](Request& r, Response& w) {
    ClassShowPage page;
    // Comes first: the teachers, roles, plan and feed below are all found through this record's ID
    // fields.
    page.Class = lookup<orm::Class>(r);
    orm::currDB.Preload("Subjects").Related(page.Class, page.Teachers, "Teachers");
    sortTeachers(page.Teachers);
    loadRole(page.Class.Coordinator, page.Class.CoordinatorID);
    loadRole(page.Class.Minuter, page.Class.MinuterID);
    loadPlan(page);
    page.InTimetable = classInTimetable(page.Class.ID);
    page.Feed = feedPanel(timetable::Whose::Class, page.Class.ID);
    page.Notice = takeNotice(r, w);
    renderer::Render(w, "base", "classes_show", page);
  };
}

lib::http::Handler classesAddHandler() {
  return [](Request& r, Response& w) {
    // The route admits only GET and POST, so no branch is needed for other methods.
    if (isGet(r)) {
      renderer::Render(w, "base", "classes_add_update", formPage({}, false));
    } else if (isPost(r)) {
      orm::Class cls;
      bindForm(r, cls);
      // On false the refused form is already in the reply, so nothing more may be written.
      if (!accepted(r, w, cls, false)) return;
      orm::currDB.Create(cls);
      linkRoles(cls);
      setNotice(w, tr("Class {1} added", {cls.Name}));
      // Redirecting after the post keeps a reload from sending the form again.
      seeOther(w, r, "/classes/%d", cls);
    }
  };
}

lib::http::Handler classesUpdateHandler() {
  return [](Request& r, Response& w) {
    if (isGet(r)) {
      auto cls = lookup<orm::Class>(r);
      lib::log::Printf("Coordinator ID {}", cls.CoordinatorID);
      renderer::Render(w, "base", "classes_add_update", formPage(cls, true));
    } else if (isPost(r)) {
      auto cls = lookup<orm::Class>(r);
      // Binding changes only this copy, so a refusal leaves the stored class as it was. Fields
      // that bindForm does not touch keep their stored values.
      bindForm(r, cls);
      if (!accepted(r, w, cls, true)) return;
      orm::currDB.Save(cls);
      linkRoles(cls);
      setNotice(w, tr("Class {1} saved", {cls.Name}));
      seeOther(w, r, "/classes/%d", cls);
    }
  };
}

lib::http::Handler classesDeleteHandler() {
  return [](Request& r, Response& w) {
    auto cls = lookup<orm::Class>(r);
    // The texts and links are prepared while the record is at hand; the deletion itself is passed
    // as a callback, so answerDeletion decides whether this request asks first or deletes.
    Deletion deletion{.question = tr("Delete the class “{1}”?", {cls.Name}),
                      .done = tr("Class {1} deleted", {cls.Name}),
                      .undo = withId("/undo/classes/%d", cls.ID),
                      .list = "/classes",
                      .back = withId("/classes/%d", cls.ID)};
    // The callback holds the class by reference and must not outlive this call.
    answerDeletion(r, w, deletion, [&] { orm::currDB.Delete(cls); });
  };
}

}  // namespace api
