/*
 * Connects the week's settings with the forms of teachers and activities. For display, teacherWeek
 * and activityWeek turn stored data into rows and choices; for saving, teacherAvailabilityHandler
 * and applyActivityWeek read the form back and throw an error with a message for the user when it
 * does not fit. Activities taught together share a non-zero group number, and the code here admits
 * a member only if its weekly hours and its split match those of the others.
 */
#include "core/api/week_fields.h"

#include <fmt/format.h>

#include <charconv>

#include "core/api/language.h"
#include "core/api/page.h"
#include "core/api/timetable.h"
#include "core/timetable/availability.h"
#include "core/timetable/school.h"
#include "core/timetable/week.h"
#include "lib/error.h"

namespace api {
namespace {
using lib::http::Request;
using lib::http::Response;

// The whole text must be a number that fits an int. A minus is accepted, so callers check the
// range themselves.
std::optional<int> Whole(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "day.period" as the availability form sends each ticked period.
timetable::Slot SlotOf(std::string_view text) {
  // Without a dot this takes the whole text as the day, and the missing period then causes the
  // error. "1.4" gives day 1, period 4; whether the week has that period is not judged here.
  auto dot = text.find('.');
  auto day = Whole(text.substr(0, dot));
  auto period = dot == std::string_view::npos ? std::nullopt : Whole(text.substr(dot + 1));
  if (!day || !period)
    throw lib::Error(tr("Availability: \"{1}\" is not a period of the week.", {text}));
  return {*day, *period};
}

// The length of each lesson of the activity. When none are given, every hour is a lesson of its
// own: 4 hours become 1, 1, 1, 1. Negative hours count as 0, as the cast would otherwise make a
// huge size.
std::vector<int> SplitOf(const orm::Activity& a, int periods) {
  auto read = timetable::ParseLessons(a.Lessons, static_cast<int>(a.Hours), periods);
  if (auto* problem = std::get_if<std::string>(&read)) throw lib::Error(*problem);
  auto blocks = std::get<std::vector<int>>(read);
  if (blocks.empty())
    blocks.assign(static_cast<std::size_t>(std::max<std::int64_t>(a.Hours, 0)), 1);
  return blocks;
}

// The group number a new group founded with `other` gets: its ID, unless a group has it already.
std::uint64_t NewGroup(const orm::Activity& other) {
  std::vector<orm::Activity> users;
  orm::currDB.Where("shared_group = ?", other.ID).Find(users);
  if (users.empty()) return other.ID;
  std::vector<orm::Activity> all;
  orm::currDB.Find(all);
  std::uint64_t most = 0;
  // Goes above the IDs as well as the groups, because an ID can become a group number later. With
  // IDs up to 20 and groups up to 7, the new group is 21.
  for (const orm::Activity& a : all) most = std::max({most, a.SharedGroup, a.ID});
  return most + 1;
}

}  // namespace

// Lays the week out as a table, one row for each period with a slot for each day, ticked where the
// teacher is unavailable. Days must be filled first, since the slots' labels use it.
TeacherWeek teacherWeek(const orm::Teacher& teacher) {
  TeacherWeek out;
  out.InTimetable = inLatestTimetable(true, teacher.ID);
  timetable::Week week = timetable::LoadWeek(orm::currDB);
  timetable::Slots unavailable = timetable::LoadUnavailable(orm::currDB, teacher.ID);
  // The days as the request's language names them ("lunedì"); the slots' labels with them.
  for (int d = 0; d < week.Days; ++d) out.Days.push_back(language().Weekday(d));
  out.WeekDays = week.Days;
  out.MaxDays = teacher.MaxDays;
  auto names = week.PeriodNames();
  for (int p = 0; p < week.PeriodCount(); ++p) {
    WeekSlotRow row{week.Periods[p].Starts, week.Periods[p].Ends, {}};
    for (int d = 0; d < week.Days; ++d)
      row.Slots.push_back(
          {d, p, unavailable.contains({d, p}), fmt::format("{} {}", out.Days[d], names[p])});
    out.Rows.push_back(std::move(row));
  }
  return out;
}

lib::http::Handler teacherAvailabilityHandler() {
  return [](Request& r, Response& w) {
    auto teacher = lookup<orm::Teacher>(r);
    timetable::Week week = timetable::LoadWeek(orm::currDB);
    timetable::Slots slots;
    // An unticked box sends nothing, so the set holds the complete new choice, and an empty one
    // means no unavailable periods. A period sent twice counts once.
    for (std::string_view text : r.PostForm().All("unavailable")) slots.insert(SlotOf(text));
    auto most = Whole(r.FormValue("max_days"));
    // 0 is allowed and means no limit; an empty or non-numeric field is refused like a number out
    // of range.
    if (!most || *most < 0 || *most > week.Days)
      throw lib::Error(
          tr("Most days a week: a number from 0 (no limit) to {1}.", {std::to_string(week.Days)}));
    // Checked whole before either is stored.
    timetable::SaveUnavailable(orm::currDB, teacher.ID, slots, week);
    orm::currDB.Update(teacher, &orm::Teacher::MaxDays, std::int64_t{*most});
    seeOther(w, r, "/teachers/%d", teacher);
  };
}

ActivityWeek activityWeek(const orm::Activity& activity, const timetable::Week& week) {
  ActivityWeek out;
  out.Lessons = activity.Lessons;
  out.PeriodsADay = week.PeriodCount();
  std::vector<orm::Activity> all;
  orm::currDB.Find(all);
  for (const orm::Activity& a : all) {
    if (a.ID == activity.ID) continue;
    // Group 0 means taught alone, so two activities that both have 0 are not together.
    bool together = activity.SharedGroup != 0 && a.SharedGroup == activity.SharedGroup;
    out.Others.push_back({a.ID, a.Name, together});
  }
  // One choice stands for the group.
  bool chosen = false;
  // Keeps the first partner selected. In a group of A, B and C, editing A shows B alone, and
  // saving with B finds the group and so keeps C as well.
  for (OtherActivity& o : out.Others) {
    o.Selected = o.Selected && !chosen;
    chosen = chosen || o.Selected;
  }
  return out;
}

// Expects the form's hours, split and partner to be in the activity already. It changes the
// activity's group only after the checks have passed, and leaves storing the activity to the
// caller.
void applyActivityWeek(const Request& r, orm::Activity& activity, const orm::DB& db) {
  const int periods = timetable::LoadWeek(db).PeriodCount();
  // Done even for an activity taught alone, so a split that does not fit its hours or the day is
  // refused in any case.
  std::vector<int> split = SplitOf(activity, periods);
  std::uint64_t group = activity.SharedGroup;
  std::optional<orm::Activity> founder;  // a partner without a group yet
  if (r.PostForm().Has("together_with")) {
    // The form binds the partner's ID where the group goes.
    std::uint64_t with = activity.SharedGroup;
    // Choosing no partner leaves the group; a form without the field skips this block and keeps
    // the group as it is.
    group = 0;
    if (with != 0) {
      auto other = findLive<orm::Activity>(with);
      if (!other || other->ID == activity.ID)
        throw lib::Error(tr("Taught together with: choose another activity that exists."));
      // Joins the partner's group if it has one. NewGroup must read the partner before it is moved
      // into founder below.
      group = other->SharedGroup ? other->SharedGroup : NewGroup(*other);
      if (other->SharedGroup == 0) founder = std::move(other);
    }
  }
  // Runs for an unchanged group too, since the hours or the split may have been edited.
  if (group != 0) {
    std::vector<orm::Activity> members;
    db.Where("shared_group = ?", group).Find(members);
    // The query cannot find the founder, whose stored group is still 0.
    if (founder) members.push_back(*founder);
    for (const orm::Activity& member : members) {
      if (member.ID == activity.ID) continue;
      if (member.Hours != activity.Hours)
        throw lib::Error(
            tr("Taught together with: {1} has {2} weekly hours, this activity {3}; lessons taught "
               "together need the same hours.",
               {member.Name, std::to_string(member.Hours), std::to_string(activity.Hours)}));
      // Members are read with the widest day allowed, so a stored split longer than today's day
      // shows up as a difference rather than as a parsing error. The lengths are compared, not the
      // texts, so an empty split equals one of single lessons.
      if (SplitOf(member, timetable::Week::kMaxPeriods) != split)
        throw lib::Error(
            tr("Taught together with: {1} is split as \"{2}\", this activity as \"{3}\"; lessons "
               "taught together need the same split.",
               {member.Name, member.Lessons, activity.Lessons}));
    }
  }
  activity.SharedGroup = group;
  // A stored activity founds the group with its partner; a group of one is no group, so should
  // the activity's own save fail, the partner alone changes nothing.
  if (founder && activity.ID != 0) db.Update(*founder, &orm::Activity::SharedGroup, group);
}

bool classInTimetable(std::uint64_t classID) {
  return inLatestTimetable(false, classID);
}

}  // namespace api
