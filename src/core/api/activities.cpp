#include "core/api/activities.h"

#include <fmt/format.h>

#include <boost/describe.hpp>

#include "core/api/check.h"
#include "core/api/deletion.h"
#include "core/api/language.h"
#include "core/api/notice.h"
#include "core/api/page.h"
#include "core/api/week_fields.h"
#include "core/api/week_periods.h"
#include "core/renderer/renderer.h"

namespace api {
namespace {

using lib::http::Request;
using lib::http::Response;

struct ActivitiesPage {
  std::vector<orm::Activity> Activities;
  PageNotice Notice;
};
BOOST_DESCRIBE_STRUCT(ActivitiesPage, (), (Activities, Notice))

// The add and the edit form; after a refusal it carries the values sent, the refusal, and the
// question about an activity of the same class and subject.
struct ActivityFormPage {
  bool Update = false;
  lib::tmpl::TrustedURL SubmitUrl;
  orm::Activity Activity;
  std::vector<orm::Teacher> AllTeachers;
  std::vector<orm::Subject> AllSubjects;
  std::vector<orm::Class> AllClasses;
  SelectionMap SelectedTeacher;
  SelectionMap SelectedSubject;
  SelectionMap SelectedClass;
  NamesakeMap Namesakes;
  std::int64_t WeekPeriods = 0;
  std::string Error;
  std::string Question;
  std::string Next;  // "class" when the form was sent from the class's plan
  PageNotice Notice;
  ActivityWeek Week;
};
BOOST_DESCRIBE_STRUCT(ActivityFormPage, (),
                      (Update, SubmitUrl, Activity, AllTeachers, AllSubjects, AllClasses,
                       SelectedTeacher, SelectedSubject, SelectedClass, Namesakes, WeekPeriods,
                       Error, Question, Next, Notice, Week))

// Names the activity from its class and subject, which must exist.
void nameActivity(orm::Activity& activity, const orm::DB& db = orm::currDB) {
  orm::Class cls;
  db.First(cls, activity.ClassID);
  orm::Subject subject;
  db.First(subject, activity.SubjectID);
  activity.Name = fmt::format("{} {} {}h", cls.Name, subject.Name, activity.Hours);
}

ActivityFormPage formPage(const orm::Activity& activity, bool update) {
  ActivityFormPage page;
  page.Update = update;
  page.Activity = activity;
  page.SubmitUrl = update ? submitUrl("/activities/%d/update", activity.ID)
                          : lib::tmpl::TrustedURL{"/activities/add"};
  orm::currDB.Find(page.AllTeachers);
  sortTeachers(page.AllTeachers);
  page.Namesakes = namesakes(page.AllTeachers);
  orm::currDB.Find(page.AllSubjects);
  sortByName(page.AllSubjects, &orm::Subject::Name);
  orm::currDB.Find(page.AllClasses);
  sortByName(page.AllClasses, &orm::Class::Name);
  page.SelectedTeacher = selectedUnlessNone(activity.TeacherID);
  page.SelectedSubject = selectedUnlessNone(activity.SubjectID);
  page.SelectedClass = selectedUnlessNone(activity.ClassID);
  const timetable::Week week = timetable::LoadWeek(orm::currDB);
  page.WeekPeriods = weekPeriods(week);
  page.Week = activityWeek(activity, week);
  return page;
}

void refuse(Response& w, ActivityFormPage page) {
  renderer::Render(w, "base", "activities_add_update", page);
  w.SetStatus(kRefused);
}

// "1A Mathematics already has 3 h with Rossi": another live activity of the class and subject.
std::string sameClassAndSubject(const orm::Activity& activity) {
  std::vector<orm::Activity> same;
  orm::currDB.Preload("Teacher")
      .Where("class_id = ? AND subject_id = ? AND id <> ?", activity.ClassID, activity.SubjectID,
             activity.ID)
      .Find(same);
  if (same.empty()) return {};
  std::int64_t hours = 0;
  std::string teachers;
  for (const orm::Activity& a : same) {
    hours += a.Hours;
    if (a.Teacher->ID == 0 || teachers.find(a.Teacher->Surname) != std::string::npos) continue;
    teachers += (teachers.empty() ? "" : ", ") + a.Teacher->Surname;
  }
  std::string prefix = activity.Name.substr(0, activity.Name.rfind(' '));
  return fmt::format("{} already has {} h{} — add anyway?", prefix, hours,
                     teachers.empty() ? "" : " with " + teachers);
}

// Everything a new activity from this form needs, checked before anything is stored: the form
// binds, the hours are not negative, and its class, subject and (when one is chosen) teacher
// exist. A refusal of the values shows the form again; missing records abort the request.
bool acceptNew(const Request& r, Response& w, orm::Activity& probe) {
  bindForm(r, probe);
  applyActivityWeek(r, probe);
  nameActivity(probe);
  if (probe.TeacherID != 0) {
    orm::Teacher teacher;
    orm::currDB.First(teacher, probe.TeacherID);
  }
  std::string error, question;
  if (auto problem = checkHours(tr("weekly hours"), probe.Hours)) {
    error = *problem;
  } else if (!duplicateConfirmed(r)) {
    question = sameClassAndSubject(probe);
  }
  if (error.empty() && question.empty()) return true;
  ActivityFormPage page = formPage(probe, false);
  page.Error = std::move(error);
  page.Question = std::move(question);
  if (r.PostForm().Get("_next") == "class") page.Next = "class";
  refuse(w, std::move(page));
  return false;
}

}  // namespace

void storeActivity(orm::Activity& activity, const orm::DB& db) {
  nameActivity(activity, db);
  db.Save(activity);
}

void saveActivity(const Request& r, orm::Activity& activity, const orm::DB& db) {
  bindForm(r, activity);
  applyActivityWeek(r, activity, db);
  storeActivity(activity, db);
}

lib::http::Handler activitiesHandler() {
  return [](Request& r, Response& w) {
    ActivitiesPage page;
    orm::currDB.Preload("Subject", {"name"})
        .Preload("Teacher", {"name", "surname"})
        .Preload("Class", {"name"})
        .Find(page.Activities);
    page.Notice = takeNotice(r, w);
    renderer::Render(w, "base", "activities", page);
  };
}

// A refused form stores nothing: the checks run before the empty activity is created, which the
// save then fills exactly as an update does. Both are one transaction, so that an add is whole
// or absent, whenever the server or the database stops.
lib::http::Handler activitiesAddHandler() {
  return [](Request& r, Response& w) {
    if (isGet(r)) {
      // "Save and add another" comes back here with the class, subject and teacher just used.
      orm::Activity chosen;
      auto query = [&](std::string_view key) {
        return orm::Id(r.Query().Get(key)).Value().value_or(0);
      };
      chosen.ClassID = query("class_id");
      chosen.SubjectID = query("subject_id");
      chosen.TeacherID = query("teacher_id");
      ActivityFormPage page = formPage(chosen, false);
      page.Notice = takeNotice(r, w);
      renderer::Render(w, "base", "activities_add_update", page);
    } else if (isPost(r)) {
      orm::Activity probe;
      if (!acceptNew(r, w, probe)) return;
      orm::Activity activity;
      orm::currDB.Transaction([&](const orm::DB& tx) {
        activity = orm::Activity{};
        tx.Create(activity);
        saveActivity(r, activity, tx);
      });
      setNotice(w, tr("Activity {1} added", {activity.Name}));
      if (r.PostForm().Get("_next") == "class")
        return seeOther(w, r, withId("/classes/%d", activity.ClassID));
      if (r.PostForm().Get("_next") == "another")
        return seeOther(w, r,
                        fmt::format("/activities/add?class_id={}&subject_id={}&teacher_id={}",
                                    activity.ClassID, activity.SubjectID, activity.TeacherID));
      seeOther(w, r, "/activities");
    }
  };
}

lib::http::Handler activitiesUpdateHandler() {
  return [](Request& r, Response& w) {
    if (isGet(r)) {
      renderer::Render(w, "base", "activities_add_update",
                       formPage(lookup<orm::Activity>(r), true));
    } else if (isPost(r)) {
      auto activity = lookup<orm::Activity>(r);
      orm::Activity probe = activity;
      bindForm(r, probe);
      if (auto problem = checkHours(tr("weekly hours"), probe.Hours)) {
        ActivityFormPage page = formPage(probe, true);
        page.Error = *problem;
        return refuse(w, std::move(page));
      }
      saveActivity(r, activity);
      setNotice(w, tr("Activity {1} saved", {activity.Name}));
      seeOther(w, r, "/activities");
    }
  };
}

// The delete rules recompute the teacher's hours and drop the links no other activity of the
// teacher needs. The teacher is then saved once more so that its own save rules run; a teacher,
// class or subject deleted meanwhile is passed over, so an activity can always be deleted. That
// save reads, recounts and writes the teacher in one transaction: a row read before another
// save of the teacher's activities committed would put back the hours counted before it.
lib::http::Handler activitiesDeleteHandler() {
  return [](Request& r, Response& w) {
    auto activity = lookup<orm::Activity>(r);
    Deletion deletion{.question = tr("Delete the activity “{1}”?", {activity.Name}),
                      .done = tr("Activity {1} deleted", {activity.Name}),
                      .undo = withId("/undo/activities/%d", activity.ID),
                      .list = "/activities",
                      .back = "/activities"};
    answerDeletion(r, w, deletion, [&] {
      orm::currDB.Delete(activity);
      if (activity.TeacherID == 0) return;
      try {
        orm::currDB.Transaction([&](const orm::DB& tx) {
          std::vector<orm::Teacher> found;
          tx.Find(found, activity.TeacherID);
          if (found.empty()) return;
          found.front().CalcHours(tx);
          tx.Save(found.front());
        });
      } catch (const lib::Error&) {
        // The delete's rules stored the hours already; the teacher's own save rules failing
        // changes nothing.
      }
    });
  };
}

}  // namespace api
