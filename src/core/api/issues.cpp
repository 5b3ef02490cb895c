/*
 * Rebuilds the stored issues and turns them into rows for display. A reload checks the teachers
 * first, then the activities and classes, clearing old issues before storing new ones. The
 * description is stored as finished English text with that reload's figures, while the kind is
 * stored as a number, which describeIssue puts into words and a link when the row is shown.
 */
#include "core/api/issues.h"

#include <fmt/format.h>

#include <map>

#include "core/api/language.h"
#include "core/api/page.h"
#include "core/api/week_periods.h"
#include "lib/log/log.h"

namespace api {
namespace {

// A teacher or record of 0 means the issue has none.
void store(std::uint64_t type, std::string description, std::uint64_t teacher,
           std::uint64_t record) {
  orm::Issue issue;
  issue.Type = type;
  issue.Description = std::move(description);
  issue.TeacherID = teacher;
  issue.RecordID = record;
  orm::currDB.WithoutAssociations().Create(issue);
}

// Teacher by teacher, not in one transaction: a failed recomputation stops the reload with the
// teachers before it done; a failed issue deletion is passed over.
void checkTeachers() {
  std::vector<orm::Teacher> teachers;
  orm::currDB.Find(teachers);
  for (orm::Teacher& teacher : teachers) {
    teacher.CalcHours(orm::currDB);
    try {
      orm::Issue issues;
      orm::currDB.Where("teacher_id = ?", teacher.ID).Delete(issues);
    } catch (const lib::Error&) {
      // Issues that cannot be cleared now stay listed until the next reload.
    }
    // Tested after the deletion, so a teacher whose hours now match loses the old issue. Contract
    // hours of 0 or less are not compared. With 18 in the contract, 20 assigned is over, 16 is
    // under and 18 stores nothing.
    if (teacher.Hours <= 0 || teacher.CurrHours == teacher.Hours) continue;
    const bool over = teacher.CurrHours > teacher.Hours;
    store(over ? kOverContract : kUnderContract,
          fmt::format("{} {}: {} h assigned, {} h in the contract", teacher.Surname, teacher.Name,
                      teacher.CurrHours, teacher.Hours),
          teacher.ID, 0);
  }
}

void checkClassesAndActivities() {
  // These issues are stored with teacher 0, so the deletion by teacher does not reach them and
  // they are cleared by type. An error here is not caught and ends the reload.
  orm::Issue cleared;
  orm::currDB
      .Where("type IN (?, ?, ?)", kClassOverWeek, kActivityWithoutTeacher, kClassWithoutCoordinator)
      .Delete(cleared);
  std::vector<orm::Activity> activities;
  orm::currDB.Find(activities);
  std::map<std::uint64_t, std::int64_t> hours;
  for (const orm::Activity& a : activities) {
    hours[a.ClassID] += a.Hours;
    if (a.TeacherID == 0)
      store(kActivityWithoutTeacher, fmt::format("{} has no teacher", a.Name), 0, a.ID);
  }
  const std::int64_t periods = weekPeriods();
  std::vector<orm::Class> classes;
  orm::currDB.Find(classes);
  sortByName(classes, &orm::Class::Name);
  for (const orm::Class& c : classes) {
    // A class without activities reads as 0 hours. With 30 periods, 30 h passes and 31 h is an
    // issue.
    if (hours[c.ID] > periods)
      store(kClassOverWeek,
            fmt::format("{}: {} h of activities, the week has {} periods", c.Name, hours[c.ID],
                        periods),
            0, c.ID);
    // A coordinator whose teacher is no longer live counts as none.
    if (c.CoordinatorID == 0 || !findLive<orm::Teacher>(c.CoordinatorID))
      store(kClassWithoutCoordinator, fmt::format("{} has no coordinator", c.Name), 0, c.ID);
  }
}

}  // namespace

IssueRow describeIssue(const orm::Issue& issue) {
  IssueRow row{.Description = issue.Description,
               .Kind = tr("Other"),
               .Link = {},
               .Reported = issue.Reported,
               .Teacher = issue.Teacher};
  switch (issue.Type) {
    case kOverContract:
      row.Kind = tr("Over the contract");
      break;
    case kUnderContract:
      row.Kind = tr("Under the contract");
      break;
    case kClassOverWeek:
      row.Kind = tr("Class over the week");
      row.Link = withId("/classes/%d", issue.RecordID);
      break;
    case kActivityWithoutTeacher:
      row.Kind = tr("Activity without a teacher");
      row.Link = withId("/activities/%d/update", issue.RecordID);
      break;
    case kClassWithoutCoordinator:
      row.Kind = tr("Class without a coordinator");
      row.Link = withId("/classes/%d", issue.RecordID);
      break;
    case orm::kIssueRemovedWithTeacher:
      row.Kind = tr("Teacher's issue");
      break;
  }
  // Types without a link of their own lead to the teacher. Teacher must be loaded for this: while
  // it is blank there is no link, whatever TeacherID holds.
  if (row.Link.empty() && issue.Teacher->ID != 0)
    row.Link = withId("/teachers/%d", issue.Teacher->ID);
  return row;
}

void reloadIssues() {
  lib::log::Print("Reloading issues...");
  checkTeachers();
  checkClassesAndActivities();
}

}  // namespace api
