/*
 * Reads the school tables into one School value and settles, activity by activity, whether it can
 * be scheduled or is left out with a reason. Names come first: each is cleaned of control
 * characters, then made unique within its kind. The resulting maps double as the list of IDs that
 * exist, so an activity's teacher, class and subject are checked by looking them up there. Its
 * lesson text is read by ParseLessons, whose complaint counts only when the other checks pass, and
 * a member of a shared group is last compared with the first one accepted for that group.
 */
#include "core/timetable/school.h"

#include <fmt/format.h>

#include <charconv>
#include <numeric>
#include <set>

#include "core/timetable/words.h"
#include "orm/db.h"

namespace timetable {
namespace {

// Seven days of fourteen periods: no activity can have more lessons than that.
constexpr std::int64_t kMostHours = 7 * 14;

// A line feed in a name would split FET's console messages, and XML cannot carry the other
// control characters: each becomes a space.
std::string OneLine(std::string name) {
  // The cast matters where char is signed: a byte of a UTF-8 letter, such as 0xC3, would be
  // negative there, compare below 0x20 and be blanked.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return name;
}

// Why an activity of a shared group cannot be taught together with the group's first one.
std::string GroupMismatch(const Lessons& first, const Lessons& a) {
  if (a.Hours != first.Hours)
    return tr("it has other weekly hours than the activities it is taught with");
  // Split() is compared rather than Blocks, so 2 hours with no text match a written 1+1. Order
  // counts: 2+1 does not match 1+2.
  if (a.Split() != first.Split())
    return tr("its lessons differ from the activities it is taught with");
  return {};
}

}  // namespace

std::vector<int> Lessons::Split() const {
  if (!Blocks.empty()) return Blocks;
  // A negative Hours gives an empty list; cast to size_t as it is, it would ask for an enormous
  // vector.
  return std::vector<int>(static_cast<std::size_t>(std::max(Hours, 0)), 1);
}

int School::TotalHours() const {
  int total = 0;
  for (const Lessons& a : Activities) total += a.Hours;
  return total;
}

void MakeNamesUnique(std::map<std::uint64_t, std::string>& names) {
  std::map<std::string, int> uses;
  for (const auto& [id, name] : names) ++uses[name];
  // Names used once are reserved before any new one is made up, so they stay as they are. With 1
  // "Ann", 2 "Ann" and 3 "Ann (ID 2)", entry 3 is kept, 1 becomes "Ann (ID 1)" and 2 becomes "Ann
  // (ID 2) #2".
  std::set<std::string> taken;
  for (const auto& [id, name] : names)
    if (!name.empty() && uses[name] == 1) taken.insert(name);
  for (auto& [id, name] : names) {
    if (!name.empty() && uses[name] == 1) continue;
    std::string base =
        name.empty() ? fmt::format("ID {}", id) : fmt::format("{} (ID {})", name, id);
    std::string unique = base;
    for (int n = 2; taken.contains(unique); ++n) unique = fmt::format("{} #{}", base, n);
    taken.insert(unique);
    name = std::move(unique);
  }
}

std::variant<std::vector<int>, std::string> ParseLessons(std::string_view text, int hours,
                                                         int periods) {
  std::vector<int> blocks;
  if (text.find_first_not_of(" ") == std::string_view::npos) {
    if (hours > 0 && periods < 1) return tr("Lessons: the week has no periods.");
    return blocks;
  }
  std::size_t at = 0;
  // The bound includes the size itself: after a trailing + one more pass sees an empty part, so
  // "2+" is refused instead of being read as 2.
  while (at <= text.size()) {
    std::size_t plus = text.find('+', at);
    std::string_view part = text.substr(at, plus == std::string_view::npos ? plus : plus - at);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    int length = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), length);
    // from_chars stops at the first character it cannot use, so end must reach the end of the
    // part: "2x" fails there, a number too big for int fails on ec, and "-1", which does parse,
    // fails on the length.
    if (part.empty() || ec != std::errc{} || end != part.data() + part.size() || length < 1)
      return tr(
          "Lessons: write the lengths of the lessons joined by +, for instance 2+2+1 (\"{1}\" is "
          "not a length).",
          {part});
    if (length > periods)
      return tr("Lessons: a lesson of {1} periods is longer than a day of {2} periods.",
                {std::to_string(length), std::to_string(periods)});
    blocks.push_back(length);
    if (plus == std::string_view::npos) break;
    at = plus + 1;
  }
  int sum = std::accumulate(blocks.begin(), blocks.end(), 0);
  if (sum != hours)
    return tr("Lessons: {1} adds up to {2} periods, not to the {3} weekly hours.",
              {text, std::to_string(sum), std::to_string(hours)});
  return blocks;
}

School LoadSchool(const orm::DB& db) {
  School school;
  std::vector<orm::School> schools;
  db.Find(schools);
  school.Name = schools.empty() || schools.front().Name.empty() ? "solvia" : schools.front().Name;

  std::vector<orm::Teacher> teachers;
  std::vector<orm::Class> classes;
  std::vector<orm::Subject> subjects;
  std::vector<orm::Activity> activities;
  db.Find(teachers);
  db.Find(classes);
  db.Find(subjects);
  db.Find(activities);
  for (const orm::Teacher& t : teachers) {
    std::string name = t.Name;
    if (!t.Surname.empty()) name += (name.empty() ? "" : " ") + t.Surname;
    school.Teachers[t.ID] = OneLine(name);
    if (t.MaxDays > 0) school.MaxDays[t.ID] = static_cast<int>(t.MaxDays);
  }
  for (const orm::Class& c : classes) school.Classes[c.ID] = OneLine(c.Name);
  for (const orm::Subject& s : subjects) school.Subjects[s.ID] = OneLine(s.Name);
  // Runs after OneLine, which can make two different names equal.
  MakeNamesUnique(school.Teachers);
  MakeNamesUnique(school.Classes);
  MakeNamesUnique(school.Subjects);
  for (auto& [teacher, slots] : LoadAllUnavailable(db))
    if (school.Teachers.contains(teacher)) school.Unavailable[teacher] = std::move(slots);

  std::map<std::uint64_t, const Lessons*> group_first;
  // group_first points into this vector, so it must not reallocate while the loop runs; the
  // reserve covers every row.
  school.Activities.reserve(activities.size());
  for (const orm::Activity& a : activities) {
    std::string reason;
    // Hours is clamped to -1..99 before narrowing, so a huge value cannot wrap into a plausible
    // one. Lengths are measured against the largest day allowed, not the day of the current week.
    auto split = ParseLessons(
        a.Lessons, static_cast<int>(std::clamp<std::int64_t>(a.Hours, -1, kMostHours + 1)),
        Week::kMaxPeriods);
    if (a.TeacherID == 0)
      reason = tr("no teacher is assigned");
    else if (!school.Teachers.contains(a.TeacherID))
      reason = tr("its teacher is gone");
    else if (!school.Classes.contains(a.ClassID))
      reason = tr("its class is gone");
    else if (!school.Subjects.contains(a.SubjectID))
      reason = tr("its subject is gone");
    else if (a.Hours <= 0)
      reason = tr("it has no weekly hours");
    else if (a.Hours > kMostHours)
      reason = tr("it has more weekly hours than a week can have periods");
    else if (auto* problem = std::get_if<std::string>(&split))
      reason = *problem;
    Lessons lessons{a.ID, a.TeacherID,  a.ClassID, a.SubjectID, static_cast<int>(a.Hours),
                    {},   a.SharedGroup};
    if (reason.empty()) {
      lessons.Blocks = std::get<std::vector<int>>(split);
      if (a.SharedGroup != 0 && group_first.contains(a.SharedGroup))
        reason = GroupMismatch(*group_first[a.SharedGroup], lessons);
    }
    if (!reason.empty()) {
      school.Left.push_back(
          {a.ID, a.Name.empty() ? tr("Activity {1}", {std::to_string(a.ID)}) : a.Name, reason});
      continue;
    }
    school.Activities.push_back(std::move(lessons));
    // Only an accepted activity gets here, so when a group's first row is left out the next good
    // one becomes the measure for the rest.
    if (a.SharedGroup != 0) group_first.try_emplace(a.SharedGroup, &school.Activities.back());
  }
  return school;
}

}  // namespace timetable
