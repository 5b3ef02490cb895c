#pragma once
// A generated timetable as solvia reads it: every lesson of every activity with its day, first
// period and length, the names it had when it was generated, the week it was made for, and the
// activities that were left out. The weekly grids of one class or one teacher are drawn from it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "core/timetable/fet_file.h"
#include "core/timetable/school.h"
#include "core/timetable/week.h"

namespace timetable {

struct Placed {
  int Day = 0;     // 0 is the week's first day
  int Period = 0;  // the first period, 0 is the day's first
  int Length = 1;  // periods in a row
  int Lesson = 0;  // which of the activity's lessons (0-based)
  std::uint64_t ActivityID = 0, TeacherID = 0, ClassID = 0, SubjectID = 0;
  std::string Teacher, Class, Subject;
  bool Locked = false;  // kept where it is when the timetable is generated again
};

struct Timetable {
  std::uint64_t ID = 0;
  std::string GeneratedAt;  // local time, "2006-01-02 15:04"
  double Seconds = 0;       // how long FET took
  timetable::Week Week;
  std::vector<Placed> Lessons;
  std::vector<LeftOut> Left;
  // A version changed by hand names the one it was made from; a generated one has none (0).
  std::uint64_t ParentID = 0;
  std::string Note;   // what changed, in words
  std::string Owner;  // who made it: the user, or the server that generated it
};

// The week (days, periods, rules) and the left-out list as the JSON kept with a timetable.
std::string WeekToJson(const Week& week);
Week WeekFromJson(std::string_view text);
std::string LeftToJson(const std::vector<LeftOut>& left);
std::vector<LeftOut> LeftFromJson(std::string_view text);

// Places the file's lessons where FET's activities timetable (its "<name>_activities.xml")
// puts them: one Placed for every activity a FET activity teaches. Every FET activity must be
// placed exactly once on a day and period of the week; anything else is a lib::Error.
std::vector<Placed> ReadPlacements(std::string_view activities_xml, const FetFile& file,
                                   const School& school, const timetable::Week& week);

// One weekly grid: days across, periods down; a cell holds the subject and the class (in a
// teacher's grid) or the teacher (in a class's grid). A lesson of several periods is one cell
// spanning them (Span), and the cells it covers below are Covered.
struct Cell {
  std::string Subject;
  std::string With;
  std::int64_t Span = 1;
  bool Covered = false;
  std::string Slot;    // "day:period" of the cell
  std::string Lesson;  // "activity:lesson" of the lesson starting here, empty when free
  bool Locked = false;
};
struct Row {
  std::string Period;
  std::string Starts, Ends;
  std::vector<Cell> Cells;
};
struct Grid {
  std::string Title;
  std::vector<std::string> Days;
  std::vector<Row> Rows;
  std::int64_t Hours = 0;
};
BOOST_DESCRIBE_STRUCT(Cell, (), (Subject, With, Span, Covered, Slot, Lesson, Locked))
BOOST_DESCRIBE_STRUCT(Row, (), (Period, Starts, Ends, Cells))
BOOST_DESCRIBE_STRUCT(Grid, (), (Title, Days, Rows, Hours))

enum class Whose { Class, Teacher };
// The grid of one class or one teacher; nullopt when the timetable has no lesson of theirs.
std::optional<Grid> GridOf(const Timetable& t, Whose whose, std::uint64_t id);

// The classes and teachers that have lessons in the timetable, by name, with their periods a
// week (a shared lesson counts once for its teacher).
struct Entry {
  std::uint64_t ID = 0;
  std::string Name;
  std::int64_t Hours = 0;
};
BOOST_DESCRIBE_STRUCT(Entry, (), (ID, Name, Hours))
std::vector<Entry> EntriesOf(const Timetable& t, Whose whose);

}  // namespace timetable
