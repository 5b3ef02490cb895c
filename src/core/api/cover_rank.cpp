/*
 * Works out from one day's facts which lesson periods lack their teacher and who could take each
 * of them, best choice first. Nothing is read from or written to the database here; the caller
 * fills a `CoverDay`, whose `Timetable` must point to a timetable. Each need from `coverNeeds` is
 * meant to be handed to `coverCandidates` with the same day.
 */
#include "core/api/cover_rank.h"

#include <algorithm>
#include <tuple>

#include "orm/lowercase.h"

namespace api {
namespace {

// The end is exclusive: a lesson at period 2 with length 2 takes up periods 2 and 3, not 4.
bool During(const timetable::Placed& p, int weekday, int period) {
  return p.Day == weekday && p.Period <= period && period < p.Period + p.Length;
}

// A cover of the needed lesson itself does not count, so the teacher now assigned to it remains a
// candidate.
bool CoveringThen(const CoverDay& day, std::uint64_t teacher, const CoverNeed& need) {
  for (const auto& [key, covering] : day.Covers)
    if (covering == teacher && key.first == need.Period && key.second != need.ActivityID)
      return true;
  return false;
}

bool AbsentThen(const CoverDay& day, std::uint64_t teacher, int period) {
  auto it = day.Absent.find(teacher);
  return it != day.Absent.end() && it->second.contains(period);
}

bool UnavailableThen(const CoverDay& day, std::uint64_t teacher, int period) {
  auto it = day.Unavailable.find(teacher);
  return it != day.Unavailable.end() && it->second.contains({day.Weekday, period});
}

}  // namespace

bool teachesThen(const CoverDay& day, std::uint64_t teacher, int period) {
  for (const timetable::Placed& p : day.Timetable->Lessons)
    if (p.TeacherID == teacher && During(p, day.Weekday, period)) return true;
  return false;
}

std::vector<CoverNeed> coverNeeds(const CoverDay& day) {
  std::vector<CoverNeed> needs;
  for (const timetable::Placed& p : day.Timetable->Lessons) {
    auto absent = day.Absent.find(p.TeacherID);
    if (p.Day != day.Weekday || absent == day.Absent.end()) continue;
    // A long lesson gives one need per missed period: with periods 2 and 3 taught and only 3
    // missed, just 3 is listed.
    for (int period = p.Period; period < p.Period + p.Length; ++period)
      if (absent->second.contains(period))
        needs.push_back({period, p.ActivityID, p.ClassID, p.SubjectID, p.TeacherID, p.Class,
                         p.Subject, p.Teacher});
  }
  std::sort(needs.begin(), needs.end(), [](const CoverNeed& a, const CoverNeed& b) {
    return std::tie(a.Period, a.Class, a.ActivityID) < std::tie(b.Period, b.Class, b.ActivityID);
  });
  return needs;
}

std::vector<CoverCandidate> coverCandidates(const CoverDay& day, const CoverNeed& need) {
  // Collected over the whole week, not only this day.
  std::set<std::uint64_t> of_class, of_subject;
  for (const timetable::Placed& p : day.Timetable->Lessons) {
    if (p.ClassID == need.ClassID) of_class.insert(p.TeacherID);
    if (p.SubjectID == need.SubjectID) of_subject.insert(p.TeacherID);
  }
  std::vector<CoverCandidate> out;
  for (const auto& [id, name] : day.Teachers) {
    if (id == need.AbsentID || teachesThen(day, id, need.Period) ||
        UnavailableThen(day, id, need.Period) || AbsentThen(day, id, need.Period) ||
        CoveringThen(day, id, need))
      continue;
    auto covers = day.MonthCovers.find(id);
    out.push_back({id, name, of_class.contains(id), of_subject.contains(id),
                   covers == day.MonthCovers.end() ? 0 : covers->second});
  }
  // The flags are negated because false sorts before true: teachers of the class come first, then
  // those of the subject, then those with fewer covers this month. Name and ID settle ties, so the
  // order is the same each time.
  auto key = [](const CoverCandidate& c) {
    return std::make_tuple(!c.TeachesClass, !c.TeachesSubject, c.MonthCovers,
                           orm::LowerCase(c.Name), c.ID);
  };
  std::sort(out.begin(), out.end(),
            [&](const CoverCandidate& a, const CoverCandidate& b) { return key(a) < key(b); });
  return out;
}

}  // namespace api
