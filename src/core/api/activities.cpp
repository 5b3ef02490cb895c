#include "core/api/activities.h"

#include <fmt/format.h>

#include <boost/describe.hpp>

#include "core/api/page.h"
#include "core/api/week_fields.h"
#include "core/renderer/renderer.h"

namespace api {
namespace {

using lib::http::Request;
using lib::http::Response;

struct ActivitiesPage {
  std::vector<orm::Activity> Activities;
};
BOOST_DESCRIBE_STRUCT(ActivitiesPage, (), (Activities))

struct ActivityAddPage {
  bool Update = false;
  std::vector<orm::Teacher> AllTeachers;
  std::vector<orm::Class> AllClasses;
  std::vector<orm::Subject> AllSubjects;
  lib::tmpl::TrustedURL SubmitUrl;
  ActivityWeek Week;
};
BOOST_DESCRIBE_STRUCT(ActivityAddPage, (),
                      (Update, AllTeachers, AllClasses, AllSubjects, SubmitUrl, Week))

struct ActivityUpdatePage {
  bool Update = true;
  lib::tmpl::TrustedURL SubmitUrl;
  orm::Activity Activity;
  std::vector<orm::Teacher> AllTeachers;
  std::vector<orm::Subject> AllSubjects;
  std::vector<orm::Class> AllClasses;
  SelectionMap SelectedTeacher;
  SelectionMap SelectedSubject;
  SelectionMap SelectedClass;
  ActivityWeek Week;
};
BOOST_DESCRIBE_STRUCT(ActivityUpdatePage, (),
                      (Update, SubmitUrl, Activity, AllTeachers, AllSubjects, AllClasses,
                       SelectedTeacher, SelectedSubject, SelectedClass, Week))

// Names the activity from its class and subject, which must exist.
void nameActivity(orm::Activity& activity) {
  orm::Class cls;
  orm::currDB.First(cls, activity.ClassID);
  orm::Subject subject;
  orm::currDB.First(subject, activity.SubjectID);
  activity.Name = fmt::format("{} {} {}h", cls.Name, subject.Name, activity.Hours);
}

// Everything a new activity from this form needs, checked before anything is stored: the form
// binds, and its class, subject and (when one is chosen) teacher exist.
void checkNewActivity(const Request& r) {
  orm::Activity probe;
  bindForm(r, probe);
  applyActivityWeek(r, probe);
  nameActivity(probe);
  if (probe.TeacherID != 0) {
    orm::Teacher teacher;
    orm::currDB.First(teacher, probe.TeacherID);
  }
}

}  // namespace

void saveActivity(const Request& r, orm::Activity& activity) {
  bindForm(r, activity);
  applyActivityWeek(r, activity);
  nameActivity(activity);
  orm::currDB.Save(activity);
}

lib::http::Handler activitiesHandler() {
  return [](Request&, Response& w) {
    ActivitiesPage page;
    orm::currDB.Preload("Subject").Preload("Teacher").Preload("Class").Find(page.Activities);
    renderer::Render(w, "base", "activities", page);
  };
}

// A refused form stores nothing: the checks run before the empty activity is created, which the
// save then fills exactly as an update does.
lib::http::Handler activitiesAddHandler() {
  return [](Request& r, Response& w) {
    if (isGet(r)) {
      ActivityAddPage page;
      page.SubmitUrl = {"/activities/add"};
      orm::currDB.Find(page.AllTeachers);
      orm::currDB.Find(page.AllClasses);
      orm::currDB.Find(page.AllSubjects);
      page.Week = activityWeek(orm::Activity{});
      renderer::Render(w, "base", "activities_add_update", page);
    } else if (isPost(r)) {
      checkNewActivity(r);
      orm::Activity activity;
      orm::currDB.Create(activity);
      saveActivity(r, activity);
      seeOther(w, r, "/activities");
    }
  };
}

lib::http::Handler activitiesUpdateHandler() {
  return [](Request& r, Response& w) {
    if (isGet(r)) {
      ActivityUpdatePage page;
      page.Activity = lookup<orm::Activity>(r);
      orm::currDB.Find(page.AllTeachers);
      orm::currDB.Find(page.AllSubjects);
      orm::currDB.Find(page.AllClasses);
      page.SubmitUrl = submitUrl("/activities/%d/update", page.Activity.ID);
      page.SelectedTeacher = selectedUnlessNone(page.Activity.TeacherID);
      page.SelectedSubject = selected(page.Activity.SubjectID);
      page.SelectedClass = selected(page.Activity.ClassID);
      page.Week = activityWeek(page.Activity);
      renderer::Render(w, "base", "activities_add_update", page);
    } else if (isPost(r)) {
      auto activity = lookup<orm::Activity>(r);
      saveActivity(r, activity);
      seeOther(w, r, "/activities");
    }
  };
}

// The delete rules recompute the teacher's hours and drop the links no other activity of the
// teacher needs. The teacher is then saved once more so that its own save rules run; a teacher,
// class or subject deleted meanwhile is passed over, so an activity can always be deleted.
lib::http::Handler activitiesDeleteHandler() {
  return [](Request& r, Response& w) {
    auto activity = lookup<orm::Activity>(r);
    orm::currDB.Delete(activity);
    if (activity.TeacherID != 0) {
      if (auto teacher = findLive<orm::Teacher>(activity.TeacherID)) {
        teacher->CalcHours(orm::currDB);
        try {
          orm::currDB.Save(*teacher);
        } catch (const lib::Error&) {
          // The hours are stored already; the teacher's own save rules failing changes nothing.
        }
      }
    }
    deletionReply(w, "/activities");
  };
}

}  // namespace api
