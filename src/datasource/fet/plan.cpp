/*
 * Turns a read File into a Plan in steps that MakePlan runs in order. Classes come first, because
 * they fill the map from students sets to classes that the activities are looked up in;
 * availabilities, constraints and the notes with the totals follow. The time constraints are
 * walked twice, once for the availabilities and once for the rules and notes, and both walks must
 * agree on which teacher constraints are taken. References inside the File have to be checked
 * already, as Read does.
 */
#include "datasource/fet/plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

namespace fet {
namespace {

// The classes each students set of the file stands for.
using ClassesOf = std::map<std::string, std::vector<std::string>>;

// Fills plan.Classes, each name once in the file's order, and the map ClassesFor reads. A year 1
// with groups 1 A and 1 B gives 1 -> {1 A, 1 B} and 1 A -> {1 A}, and a subgroup of 1 A also gives
// {1 A}.
void AddClasses(const File& file, Plan& plan, ClassesOf& of) {
  std::set<std::string> seen;
  auto add = [&](const std::string& name) {
    if (seen.insert(name).second) plan.Classes.push_back(name);
  };
  for (const Year& y : file.Years) {
    if (y.Groups.empty()) {
      add(y.Name);
      of[y.Name] = {y.Name};
      continue;
    }
    // The reference stays good while the loop adds other keys: std::map does not move its elements
    // on insertion.
    auto& year = of[y.Name];
    for (const Group& g : y.Groups) {
      add(g.Name);
      year.push_back(g.Name);
      of[g.Name] = {g.Name};
      // try_emplace keeps the first entry, so a subgroup listed under two groups stands for the
      // first one's class.
      for (const std::string& s : g.Subgroups) of.try_emplace(s, std::vector{g.Name});
    }
  }
}

// The classes of the activity's students sets, each once, in order.
std::vector<std::string> ClassesFor(const Activity& a, const ClassesOf& of) {
  // The lookup throws for a set that is not in the map, so each name in Students must be a year,
  // group or subgroup of the file. An activity for both 1 and 1 A gets the class 1 A once.
  std::vector<std::string> out;
  for (const std::string& set : a.Students)
    for (const std::string& c : of.at(set))
      if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  return out;
}

// The lessons of each split activity by the group id, in the file's order.
std::vector<std::vector<const Activity*>> Splits(const File& file) {
  // The pointers go into file.Activities, so the result must not outlive the file.
  std::vector<std::vector<const Activity*>> out;
  std::map<int, std::size_t> index;
  for (const Activity& a : file.Activities) {
    // A lesson with GroupId 0 gets a negative key of its own: activity 3 becomes -3 and does not
    // fall in with a split whose group id is 3.
    int group = a.GroupId == 0 ? -a.Id : a.GroupId;
    auto [it, fresh] = index.try_emplace(group, out.size());
    if (fresh) out.emplace_back();
    out[it->second].push_back(&a);
  }
  return out;
}

std::string Describe(const Activity& a) {
  return fmt::format("activity {} ({} of {})", a.Id, a.Subject,
                     a.Students.empty() ? std::string("no students") : a.Students.front());
}

// Counted after the splits are joined: an activity of two teachers adds 1 to shared, though it
// becomes two rows of the plan.
struct Counts {
  int split = 0, shared = 0, inactive = 0, no_class = 0;
};

void AddActivities(const File& file, const ClassesOf& of, Plan& plan, Counts& counts) {
  int shared_group = 0;
  for (const auto& lessons : Splits(file)) {
    // The first lesson speaks for the whole split: state, teachers, subject and students are read
    // from it, and the others add only their durations.
    const Activity& first = *lessons.front();
    if (!first.Active) {
      ++counts.inactive;
      plan.LeftOut.push_back({Describe(first), "inactive in the file"});
      continue;
    }
    std::vector<std::string> classes = ClassesFor(first, of);
    if (classes.empty()) {
      ++counts.no_class;
      plan.LeftOut.push_back(
          {Describe(first), "it is for no students, and every activity has a class"});
      continue;
    }
    PlannedActivity planned{{}, {}, first.Subject, 0, {}, 0};
    bool longer = false;
    for (const Activity* l : lessons) {
      planned.Hours += l->Duration;
      longer = longer || l->Duration > 1;
      planned.Lessons += (planned.Lessons.empty() ? "" : "+") + std::to_string(l->Duration);
    }
    // Lessons of 2 and 1 periods give "2+1" and 3 hours; three of 1 period give 3 hours and an
    // empty text.
    if (!longer) planned.Lessons.clear();
    if (lessons.size() > 1) ++counts.split;
    // Pairs run to the end of the longer list while the shorter one starts over: three teachers
    // and two classes give 1-1, 2-2 and 3-1. classes is not empty here, so n is at least 1 and the
    // remainders below are defined.
    std::size_t n = std::max(first.Teachers.size(), classes.size());
    if (n > 1) {
      // Numbers start at 1, since 0 means the activity is not shared.
      planned.SharedGroup = ++shared_group;
      ++counts.shared;
    }
    for (std::size_t i = 0; i < n; ++i) {
      planned.Teacher = first.Teachers.empty() ? "" : first.Teachers[i % first.Teachers.size()];
      planned.Class = classes[i % classes.size()];
      plan.Activities.push_back(planned);
    }
  }
}

bool Must(const TimeConstraint& c) {
  return c.Weight >= 100;
}

// Each teacher's availability, from the constraints on one teacher and on all teachers.
std::map<std::string, Availability> Availabilities(const File& file) {
  // 0 means no limit yet, here and in MaxDays, so the first value is taken as it is and a later
  // one can only lower it.
  std::map<std::string, Availability> of;
  int all_days = 0;
  for (const TimeConstraint& c : file.TimeConstraints) {
    // AddConstraints makes the same test for these kinds and notes the ones skipped here as left
    // out; change both together.
    if (!c.Active || !Must(c)) continue;
    if (c.Kind == "ConstraintTeacherNotAvailableTimes") {
      auto& slots = of[c.Teacher].Unavailable;
      for (const Slot& s : c.Slots)
        if (std::find(slots.begin(), slots.end(), s) == slots.end()) slots.push_back(s);
    } else if (c.Kind == "ConstraintTeacherMaxDaysPerWeek") {
      int& days = of[c.Teacher].MaxDays;
      days = days == 0 ? c.Value : std::min(days, c.Value);
    } else if (c.Kind == "ConstraintTeachersMaxDaysPerWeek") {
      all_days = all_days == 0 ? c.Value : std::min(all_days, c.Value);
    }
  }
  // Applied after the loop, so it does not matter where in the file the limit for all teachers
  // stands. With 5 for all, a teacher's own 4 stays 4, and a teacher without one gets 5 and, if
  // need be, a new entry.
  if (all_days > 0)
    for (const std::string& t : file.Teachers) {
      int& days = of[t].MaxDays;
      days = days == 0 ? all_days : std::min(days, all_days);
    }
  // The entries were made by operator[] with an empty Teacher, so the name is copied in from the
  // key.
  for (auto& [name, a] : of) a.Teacher = name;
  return of;
}

// The constraints that become a rule of the whole school, by kind.
const std::map<std::string_view, std::string_view>& RuleKinds() {
  static const std::map<std::string_view, std::string_view> kinds = {
      {"ConstraintStudentsMaxGapsPerWeek", kStudentsGapsWeek},
      {"ConstraintStudentsMaxHoursDaily", kStudentsHoursDay},
      {"ConstraintTeachersMaxGapsPerWeek", kTeachersGapsWeek},
      {"ConstraintTeachersMaxHoursDaily", kTeachersHoursDay},
      {"ConstraintStudentsMinHoursDaily", kStudentsMinHoursDay},
      {"ConstraintTeachersMinHoursDaily", kTeachersMinHoursDay},
  };
  return kinds;
}

// Why a constraint of a kind solvia does not take is left out.
std::string WhyLeftOut(std::string_view kind) {
  auto has = [&](std::string_view part) { return kind.find(part) != std::string_view::npos; };
  if (has("PreferredStarting") || has("PreferredTime") || has("SameStartingTime") ||
      has("EndsStudentsDay") || has("Grouped") || has("Consecutive") || has("Ordered"))
    return "solvia does not fix when a lesson takes place";
  if (kind == "ConstraintBreakTimes") return "solvia's week has no breaks";
  if (has("ConstraintStudentsSet") && has("NotAvailable"))
    return "solvia keeps unavailable periods for teachers only";
  // 17 is the length of "ConstraintTeacher": ConstraintTeacherMaxGapsPerWeek is looked up as
  // ConstraintTeachersMaxGapsPerWeek. The test before it makes the kind at least that long, so
  // substr cannot throw.
  if (has("ConstraintTeacher") && !has("ConstraintTeachers") &&
      RuleKinds().contains(std::string("ConstraintTeachers") + std::string(kind.substr(17))))
    return "solvia's rule holds for every teacher alike";
  // Likewise 21 for "ConstraintStudentsSet": ConstraintStudentsSetMaxHoursDaily is looked up as
  // ConstraintStudentsMaxHoursDaily.
  if (has("ConstraintStudentsSet") &&
      RuleKinds().contains(std::string("ConstraintStudents") + std::string(kind.substr(21))))
    return "solvia's rule holds for every class alike";
  return "solvia has no such rule";
}

// The activities of one split, as a set of ids, for telling a "different days" constraint on it.
std::set<std::set<int>> SplitIds(const File& file) {
  // Sets compare by content, so a constraint may list the ids in any order but must name the whole
  // split: {1, 2} does not match a split of 1, 2 and 3.
  std::set<std::set<int>> out;
  for (const auto& lessons : Splits(file)) {
    std::set<int> ids;
    for (const Activity* a : lessons) ids.insert(a->Id);
    if (ids.size() > 1) out.insert(ids);
  }
  return out;
}

// FET's name of a constraint kind as words: "ConstraintTeacherMaxDaysPerWeek" is "Teacher max
// days per week".
std::string InWords(std::string_view kind) {
  if (kind.starts_with("Constraint")) kind.remove_prefix(10);
  std::string out;
  for (char c : kind) {
    bool upper = c >= 'A' && c <= 'Z';
    if (upper && !out.empty()) out += ' ';
    out += upper && !out.empty() ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// Sorts each time constraint into taken, left or, for school-wide rules, the candidates to choose
// from once all are seen. The first branch that fits decides, so an inactive constraint is noted
// as inactive whatever its kind.
void AddConstraints(const File& file, Plan& plan) {
  std::map<std::string, std::pair<int, std::string>> left;  // kind -> count, reason
  // A kind gets one line with one reason: the first given stays, and later ones only raise the
  // count.
  auto leave = [&](const TimeConstraint& c, std::string why) {
    auto& [count, reason] = left[c.Kind];
    ++count;
    if (reason.empty()) reason = std::move(why);
  };
  std::set<std::set<int>> splits = SplitIds(file);
  std::map<double, int> different_days;  // weight -> constraints
  std::map<std::string, int> taken;
  std::map<std::string_view, std::vector<const TimeConstraint*>> rules;
  for (const TimeConstraint& c : file.TimeConstraints) {
    auto rule = RuleKinds().find(c.Kind);
    bool teacher = c.Kind == "ConstraintTeacherNotAvailableTimes" ||
                   c.Kind == "ConstraintTeacherMaxDaysPerWeek" ||
                   c.Kind == "ConstraintTeachersMaxDaysPerWeek";
    if (!c.Active) {
      leave(c, "inactive in the file");
    } else if (c.Kind == "ConstraintBasicCompulsoryTime") {
      ++taken[c.Kind];
    } else if (teacher) {
      // Only the count is kept here; the slots and day limits themselves come from Availabilities.
      if (Must(c))
        ++taken[c.Kind];
      else
        leave(c, "a teacher's availability is a must in solvia, and this one is not");
    } else if (rule != RuleKinds().end() && c.Kind.find("MinHours") != std::string::npos &&
               !c.AllowEmptyDays) {
      leave(c, "solvia's fewest hours a day allow a day without lessons, and this one does not");
    } else if (rule != RuleKinds().end() && !Must(c) &&
               (c.Kind.find("MinHours") != std::string::npos ||
                c.Kind.find("Gaps") != std::string::npos)) {
      // Most-hours rules are not held to this: they become candidates at whatever weight they
      // have.
      leave(c, "FET takes this rule only as one that must hold, and this one need not");
    } else if (rule != RuleKinds().end()) {
      rules[rule->second].push_back(&c);
    } else if (c.Kind == "ConstraintMinDaysBetweenActivities" && c.Value == 1 &&
               splits.contains(std::set<int>(c.Activities.begin(), c.Activities.end()))) {
      ++different_days[c.Weight];
      ++taken[c.Kind];
    } else if (c.Kind == "ConstraintMinDaysBetweenActivities") {
      leave(c,
            "solvia keeps the lessons of one activity one day apart, not more or across "
            "activities");
    } else {
      leave(c, WhyLeftOut(c.Kind));
    }
  }
  // The map goes by key, so these rules end up in alphabetical order of their keys, whatever the
  // file's order.
  for (auto& [key, candidates] : rules) {
    // One rule of a kind: the one at the highest weight, the strictest of those.
    std::stable_sort(candidates.begin(), candidates.end(), [](auto* a, auto* b) {
      // Weight decides before value: a limit of 3 at 100 % goes ahead of one of 2 at 50 %.
      return a->Weight != b->Weight ? a->Weight > b->Weight : a->Value < b->Value;
    });
    plan.Rules.push_back({std::string(key), candidates.front()->Value, candidates.front()->Weight});
    ++taken[candidates.front()->Kind];
    for (std::size_t i = 1; i < candidates.size(); ++i)
      leave(*candidates[i], "solvia keeps one such rule, and takes the one of the highest weight");
  }
  // The most and the fewest hours a day are one rule with one weight: the most hours' one.
  for (auto [most, fewest] : {std::pair{kStudentsHoursDay, kStudentsMinHoursDay},
                              std::pair{kTeachersHoursDay, kTeachersMinHoursDay}}) {
    auto find = [&](std::string_view key) {
      return std::find_if(plan.Rules.begin(), plan.Rules.end(),
                          [&](const Rule& r) { return r.Key == key; });
    };
    auto max = find(most), min = find(fewest);
    // A fewest-hours rule gets this far only if it must hold, so the weights differ when the
    // most-hours one is lower: at 90 and 100 the fewest is dropped, at 100 and 100 both stay.
    if (max == plan.Rules.end() || min == plan.Rules.end() || max->Weight == min->Weight) continue;
    std::string kind =
        std::string(fewest == kStudentsMinHoursDay ? "ConstraintStudents" : "ConstraintTeachers") +
        "MinHoursDaily";
    // Takes back the count made when the rule was chosen. Without the erase at zero, the preview
    // would list the kind as taken with a count of 0.
    --taken[kind];
    if (taken[kind] == 0) taken.erase(kind);
    TimeConstraint dropped;
    dropped.Kind = kind;
    leave(dropped,
          "solvia gives the most and the fewest hours a day one weight, and the most hours' "
          "one differs");
    plan.Rules.erase(min);
  }
  if (!different_days.empty()) {
    // One weight holds for every activity: the one most of the file's constraints carry.
    auto most = std::max_element(different_days.begin(), different_days.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    // With 95 on three constraints and 100 on one, the rule gets 95. On a tie max_element keeps
    // the first, which in this map is the lower weight.
    plan.Rules.push_back({std::string(kDifferentDays), 1, most->first});
  }
  for (const auto& [kind, count] : taken)
    plan.Mapped.push_back({fmt::format("{} × {}", count, InWords(kind)), "taken"});
  for (const auto& [kind, entry] : left)
    plan.LeftOut.push_back({fmt::format("{} × {}", entry.first, InWords(kind)), entry.second});
  if (file.SpaceConstraints > 0)
    plan.LeftOut.push_back(
        {fmt::format("{} space constraints", file.SpaceConstraints), "solvia keeps no rooms"});
}

void AddMappedNotes(const File& file, const Counts& counts, Plan& plan) {
  std::size_t subgroups = 0;
  for (const Year& y : file.Years)
    for (const Group& g : y.Groups) subgroups += g.Subgroups.size();
  std::vector<Note> notes = {
      {fmt::format("{} days, {} periods a day", plan.Days.size(), plan.Periods.size()),
       "the week, each period named by the file"},
      {fmt::format("{} teachers", plan.Teachers.size()), "one name each: it becomes the surname"},
      {fmt::format("{} subjects", plan.Subjects.size()), "subjects"},
      {fmt::format("{} years", file.Years.size()), "each year is its classes"},
      {fmt::format("{} classes", plan.Classes.size()), "each group of a year is a class"},
      {fmt::format("{} subgroups", subgroups), "a subgroup is its class"},
      {fmt::format("{} split activities", counts.split),
       "one activity each, its lessons as they are split"},
      {fmt::format("{} activities of several teachers or classes", counts.shared),
       "a group of shared lessons each: one activity per teacher and class, taught together"},
  };
  // Put in front, so the totals head the preview and the taken constraints follow.
  plan.Mapped.insert(plan.Mapped.begin(), notes.begin(), notes.end());
}

// Minutes after midnight of a time at the start of the text ("8:00", "07.50", "10:55-11:50"),
// and of the one after a dash, if any.
struct Span {
  // -1 means no such time; 0 could not, as it is midnight.
  int starts = -1, ends = -1;
};
Span TimesIn(const std::string& name) {
  static const std::regex time(
      R"(\s*([01]?[0-9]|2[0-3])[:.]([0-5][0-9])\s*(?:-\s*([01]?[0-9]|2[0-3])[:.]([0-5][0-9])\s*)?)");
  std::smatch m;
  // The whole name has to be a time or a span: "1" gives none, and "10:55-11:50" gives 655 and
  // 710.
  if (!std::regex_match(name, m, time)) return {};
  Span out{std::stoi(m[1]) * 60 + std::stoi(m[2]), -1};
  if (m[3].matched) out.ends = std::stoi(m[3]) * 60 + std::stoi(m[4]);
  return out;
}

std::string Clock(int minutes) {
  // The hour wraps at midnight: 1470 minutes, an hour after 23:30, is 00:30.
  return fmt::format("{:02}:{:02}", minutes / 60 % 24, minutes % 60);
}

std::vector<Period> PeriodTimes(const std::vector<std::string>& names) {
  std::vector<Span> spans;
  for (const std::string& n : names) spans.push_back(TimesIn(n));
  bool rising = true;
  // The school's period length: the shortest step from one start to the next.
  int length = 60;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // One name without a time, or not later than the one before, makes rising false for good, and
    // then all periods get the hourly times. The -1 of such a name never enters a step below.
    rising = rising && spans[i].starts >= 0 && (i == 0 || spans[i].starts > spans[i - 1].starts);
    // The length can only go down from 60: starts at 08:00 and 08:50 make it 50, while a step of
    // 65 leaves it alone.
    if (rising && i > 0) length = std::min(length, spans[i].starts - spans[i - 1].starts);
  }
  std::vector<Period> out;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (!rising) {
      out.push_back(
          {Clock(8 * 60 + 60 * static_cast<int>(i)), Clock(9 * 60 + 60 * static_cast<int>(i))});
      continue;
    }
    int starts = spans[i].starts;
    // The name's own end is used if it is after the start; otherwise the length fills in, for the
    // last period too. In "23:30-00:15" the end counts as earlier and is passed over.
    out.push_back({Clock(starts), Clock(spans[i].ends > starts ? spans[i].ends : starts + length)});
  }
  return out;
}

}  // namespace

Plan MakePlan(const File& file) {
  Plan plan;
  plan.Institution = file.Institution;
  plan.Days = file.Days;
  plan.Periods = file.Hours;
  plan.Times = PeriodTimes(file.Hours);
  plan.Teachers = file.Teachers;
  plan.Subjects = file.Subjects;
  ClassesOf of;
  AddClasses(file, plan, of);
  Counts counts;
  AddActivities(file, of, plan, counts);
  // These come out sorted by teacher name, the map's order, not in the file's order.
  for (auto& [name, a] : Availabilities(file)) plan.Availabilities.push_back(std::move(a));
  AddConstraints(file, plan);
  AddMappedNotes(file, counts, plan);
  return plan;
}

}  // namespace fet
