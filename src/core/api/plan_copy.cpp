#include "core/api/plan_copy.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <boost/describe.hpp>

#include "core/api/activities.h"
#include "core/api/check.h"
#include "core/api/language.h"
#include "core/api/notice.h"
#include "core/api/page.h"
#include "core/renderer/renderer.h"

namespace api {
namespace {

using lib::http::Request;
using lib::http::Response;

struct TeacherChoice {
  std::uint64_t ID = 0;
  std::string Label;  // "Surname Name", with the user name when a namesake exists
  bool Selected = false;
};
BOOST_DESCRIBE_STRUCT(TeacherChoice, (), (ID, Label, Selected))

// One activity of the plan with the teacher its copies get ("teacher_<activity ID>" in the form).
struct CopyRow {
  orm::Activity Activity;
  std::string Field;
  bool NoTeacher = false;
  std::vector<TeacherChoice> Teachers;
};
BOOST_DESCRIBE_STRUCT(CopyRow, (), (Activity, Field, NoTeacher, Teachers))

struct TargetChoice {
  std::uint64_t ID = 0;
  std::string Name;
  bool Checked = false;
};
BOOST_DESCRIBE_STRUCT(TargetChoice, (), (ID, Name, Checked))

struct CopyPage {
  orm::Class Class;
  lib::tmpl::TrustedURL SubmitUrl;
  std::vector<CopyRow> Rows;
  std::vector<TargetChoice> Targets;
  std::string Error;
  std::string Question;
};
BOOST_DESCRIBE_STRUCT(CopyPage, (), (Class, SubmitUrl, Rows, Targets, Error, Question))

std::vector<orm::Activity> planOf(std::uint64_t classID) {
  std::vector<orm::Activity> plan;
  orm::currDB.Preload("Subject").Where("class_id = ?", classID).Find(plan);
  std::sort(plan.begin(), plan.end(), [](const orm::Activity& a, const orm::Activity& b) {
    return orm::LowerCase(a.Subject->Name) < orm::LowerCase(b.Subject->Name);
  });
  return plan;
}

std::string rowField(const orm::Activity& activity) {
  return fmt::format("teacher_{}", activity.ID);
}

// The teacher the form chose for the row's copies; without a choice, the row's own teacher.
std::uint64_t chosenTeacher(const Request& r, const orm::Activity& activity) {
  std::string field = rowField(activity);
  if (!r.PostForm().Has(field)) return activity.TeacherID;
  return orm::Id(r.PostForm().Get(field)).Value().value_or(0);
}

// The target classes ticked, in the order sent, each once.
std::vector<std::uint64_t> chosenTargets(const Request& r) {
  std::vector<std::uint64_t> targets;
  for (std::string_view text : r.PostForm().All("target")) {
    std::uint64_t id = orm::Id(text).Value().value_or(0);
    if (std::find(targets.begin(), targets.end(), id) == targets.end()) targets.push_back(id);
  }
  return targets;
}

CopyPage copyPage(const orm::Class& cls, const Request& r) {
  CopyPage page;
  page.Class = cls;
  page.SubmitUrl = submitUrl("/classes/%d/copy", cls.ID);
  std::vector<orm::Teacher> teachers;
  orm::currDB.Find(teachers);
  sortTeachers(teachers);
  NamesakeMap names = namesakes(teachers);
  const bool sent = isPost(r);
  for (orm::Activity& activity : planOf(cls.ID)) {
    std::uint64_t teacher = sent ? chosenTeacher(r, activity) : activity.TeacherID;
    CopyRow row;
    row.Field = rowField(activity);
    row.NoTeacher = true;
    for (const orm::Teacher& t : teachers) {
      if (t.ID == teacher) row.NoTeacher = false;
      std::string label = t.Surname + " " + t.Name;
      if (auto it = names.find(t.ID); it != names.end()) label += " (" + it->second + ")";
      row.Teachers.push_back({t.ID, std::move(label), t.ID == teacher});
    }
    row.Activity = std::move(activity);
    page.Rows.push_back(std::move(row));
  }
  std::vector<orm::Class> classes;
  orm::currDB.Find(classes);
  sortByName(classes, &orm::Class::Name);
  std::vector<std::uint64_t> ticked = sent ? chosenTargets(r) : std::vector<std::uint64_t>{};
  for (const orm::Class& c : classes) {
    if (c.ID == cls.ID) continue;
    bool checked = std::find(ticked.begin(), ticked.end(), c.ID) != ticked.end();
    page.Targets.push_back({c.ID, c.Name, checked});
  }
  return page;
}

// Why the copy cannot be made, before anything is stored: nothing to copy, no target, or the
// class itself among the targets. Targets and teachers that do not exist abort the request.
std::optional<std::string> refusal(const orm::Class& cls, const std::vector<orm::Activity>& plan,
                                   const std::vector<std::uint64_t>& targets, const Request& r) {
  if (plan.empty()) return tr("The plan of {1} has no activities to copy.", {cls.Name});
  if (targets.empty()) return tr("Choose at least one class to copy the plan to.");
  for (std::uint64_t id : targets) {
    if (id == cls.ID) return tr("The plan cannot be copied to {1} itself.", {cls.Name});
    lookup<orm::Class>(std::to_string(id));
  }
  for (const orm::Activity& activity : plan)
    if (std::uint64_t teacher = chosenTeacher(r, activity))
      lookup<orm::Teacher>(std::to_string(teacher));
  return std::nullopt;
}

// "1A already has Mathematics, History — add anyway?": the targets that have an activity of a
// subject of the plan already, which a second copy would double.
std::string alreadyThere(const std::vector<orm::Activity>& plan,
                         const std::vector<std::uint64_t>& targets) {
  std::string found;
  for (std::uint64_t target : targets) {
    std::vector<orm::Activity> present;
    orm::currDB.Preload("Subject").Where("class_id = ?", target).Find(present);
    std::vector<std::string> subjects;
    for (const orm::Activity& row : plan) {
      bool there = std::any_of(present.begin(), present.end(), [&](const orm::Activity& a) {
        return a.SubjectID == row.SubjectID;
      });
      if (there && std::find(subjects.begin(), subjects.end(), row.Subject->Name) == subjects.end())
        subjects.push_back(row.Subject->Name);
    }
    if (subjects.empty()) continue;
    found +=
        fmt::format("{}{} already has {}", found.empty() ? "" : "; ",
                    lookup<orm::Class>(std::to_string(target)).Name, fmt::join(subjects, ", "));
  }
  return found.empty() ? found : found + " — add anyway?";
}

// The class names of the targets, in the order sent: "1B, 1C".
std::string targetNames(const std::vector<std::uint64_t>& targets) {
  std::string names;
  for (std::uint64_t id : targets) {
    if (!names.empty()) names += ", ";
    names += lookup<orm::Class>(std::to_string(id)).Name;
  }
  return names;
}

// Every copy is a new activity saved as the activity form saves one, so its name, its teacher's
// hours and links come out the same; the copies are taught on their own (no shared group).
std::size_t copyPlan(const std::vector<orm::Activity>& plan,
                     const std::vector<std::uint64_t>& targets, const Request& r) {
  std::size_t copied = 0;
  orm::currDB.Transaction([&](const orm::DB& tx) {
    copied = 0;
    for (std::uint64_t target : targets) {
      for (const orm::Activity& row : plan) {
        orm::Activity copy;
        tx.Create(copy);
        copy.ClassID = target;
        copy.SubjectID = row.SubjectID;
        copy.TeacherID = chosenTeacher(r, row);
        copy.Hours = row.Hours;
        copy.Lessons = row.Lessons;
        storeActivity(copy, tx);
        ++copied;
      }
    }
  });
  return copied;
}

}  // namespace

lib::http::Handler classesCopyHandler() {
  return [](Request& r, Response& w) {
    auto cls = lookup<orm::Class>(r);
    if (isGet(r)) return renderer::Render(w, "base", "classes_copy", copyPage(cls, r));
    std::vector<orm::Activity> plan = planOf(cls.ID);
    std::vector<std::uint64_t> targets = chosenTargets(r);
    std::string error = refusal(cls, plan, targets, r).value_or("");
    std::string question =
        error.empty() && !duplicateConfirmed(r) ? alreadyThere(plan, targets) : "";
    if (!error.empty() || !question.empty()) {
      CopyPage page = copyPage(cls, r);
      page.Error = std::move(error);
      page.Question = std::move(question);
      renderer::Render(w, "base", "classes_copy", page);
      return w.SetStatus(kRefused);
    }
    std::size_t copied = copyPlan(plan, targets, r);
    setNotice(w, fmt::format("{} {} copied to {}", copied, copied == 1 ? "activity" : "activities",
                             targetNames(targets)));
    seeOther(w, r, withId("/classes/%d", targets.front()));
  };
}

}  // namespace api
