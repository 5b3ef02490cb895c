/*
 * Keeps each generation as a row of `timetables`, with its lessons and files in two tables beside
 * it. Begin inserts the row as running and returns the ID that the later calls need; Keep then
 * stores a result and marks it done, while End records another outcome without lessons. Load,
 * behind Latest and Find, sees done rows only. Done rows point to the one they came from through
 * `parent_id`; Line walks that chain, and Prune, run at the end of Keep, spares it when it deletes
 * old rows.
 */
#include "core/timetable/store.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <set>

#include "core/timetable/runner.h"
#include "lib/error.h"

namespace timetable {
namespace {

using lib::sql::Connection;
using lib::sql::Param;
using SqlRow = lib::sql::Row;

// Every line gets its own line feed, the last too, and Split adds no empty line after it: {"a",
// "b"} is stored as "a\nb\n" and comes back as the same two. A line that itself holds a line feed
// would come back as two.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    lines.emplace_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// Uses the time zone of this process and drops the seconds.
std::string LocalMinute(lib::sql::Time at) {
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  return fmt::format("{:%Y-%m-%d %H:%M}", fmt::localtime(t));
}

}  // namespace

std::uint64_t Store::Begin(const std::string& owner, const std::string& fet_input, const Week& week,
                           const std::vector<LeftOut>& left, const std::string& note) const {
  Param values[] = {owner, WeekToJson(week), LeftToJson(left), fet_input, note};
  return db_
      .WithConnection([&](Connection& c) {
        return c.Execute(
            "INSERT INTO `timetables` (`started`,`state`,`message`,`owner`,`week`,`left_out`,"
            "`fet_input`,`fet_lines`,`change_note`) VALUES (NOW(),'running','',?,?,?,?,'',?)",
            values);
      })
      .insert_id;
}

void Store::Keep(std::uint64_t id, const Timetable& t,
                 const std::map<std::string, std::string>& files,
                 const std::vector<std::string>& lines, const std::string& message) const {
  // One transaction covers the lessons, the files, the change to done, the parent link and the
  // pruning, so a failure part way does not leave a done row with half its lessons.
  db_.Transaction([&](const orm::DB& tx) {
    tx.WithConnection([&](Connection& c) {
      for (std::size_t i = 0; i < t.Lessons.size(); ++i) {
        const Placed& p = t.Lessons[i];
        Param values[] = {id,
                          std::int64_t{p.Lesson},
                          p.ActivityID,
                          p.TeacherID,
                          p.ClassID,
                          p.SubjectID,
                          p.Teacher,
                          p.Class,
                          p.Subject,
                          std::int64_t{p.Day},
                          std::int64_t{p.Period},
                          std::int64_t{p.Length},
                          p.Locked};
        c.Execute(
            "INSERT INTO `timetable_lessons` (`timetable_id`,`lesson`,`activity_id`,"
            "`teacher_id`,`class_id`,`subject_id`,`teacher`,`class`,`subject`,`day`,`period`,"
            "`length`,`locked`) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
            values);
      }
      for (const auto& [name, content] : files) {
        Param values[] = {id, name, content};
        c.Execute("INSERT INTO `timetable_files` (`timetable_id`,`name`,`content`) VALUES (?,?,?)",
                  values);
      }
      // The seconds go in as text with three decimals, 12.34567 as "12.346"; Load turns them back
      // with stod.
      Param values[] = {message, fmt::format("{:.3f}", t.Seconds), Joined(lines), id};
      c.Execute(
          "UPDATE `timetables` SET `finished` = NOW(), `state` = 'done', `message` = ?, "
          "`seconds` = ?, `fet_lines` = ? WHERE `id` = ?",
          values);
      // The link is written only while no row names this parent yet; otherwise the update matches
      // nothing and `parent_id` stays as it was. The inner SELECT is wrapped as a derived table
      // because MySQL refuses a subquery that reads the table being updated directly.
      if (t.ParentID) {
        Param parent[] = {t.ParentID, id, t.ParentID};
        c.Execute(
            "UPDATE `timetables` SET `parent_id` = ? WHERE `id` = ? AND NOT EXISTS (SELECT 1 FROM "
            "(SELECT `id` FROM `timetables` WHERE `parent_id` = ?) AS `child`)",
            parent);
      }
    });
    // Must follow the update to done: Prune takes the line from the newest done row, which is now
    // this one.
    Prune(tx);
  });
}

// Writes the state as given, whatever the row held before, and leaves `seconds` alone. Nothing is
// pruned here, so old rows go only when a later run is kept.
void Store::End(std::uint64_t id, std::string_view state, const std::string& message,
                const std::vector<std::string>& lines) const {
  Param values[] = {std::string(state), message, Joined(lines), id};
  db_.WithConnection([&](Connection& c) {
    c.Execute(
        "UPDATE `timetables` SET `finished` = NOW(), `state` = ?, `message` = ?, `fet_lines` = ? "
        "WHERE `id` = ?",
        values);
  });
}

// Meant for a time when this owner has no run going, since a live one would be marked failed as
// well. Running rows of other owners are left alone.
void Store::EndAbandoned(const std::string& owner) const {
  Param values[] = {owner};
  db_.WithConnection([&](Connection& c) {
    c.Execute(
        "UPDATE `timetables` SET `finished` = NOW(), `state` = 'failed', `message` = 'The "
        "server generating this timetable stopped before FET finished; the previous timetable "
        "stays.' WHERE `state` = 'running' AND `owner` = ?",
        values);
  });
}

void Store::Prune(const orm::DB& tx) const {
  tx.WithConnection([&](Connection& c) {
    // The newest rows and the latest done one's line stay; of the rest, children go with the row.
    std::vector<std::uint64_t> old;
    // Line is read through tx so that it sees what the open transaction has already written.
    std::set<std::uint64_t> line;
    for (const Version& v : Store(tx).Line()) line.insert(v.ID);
    Param keep[] = {std::int64_t{kKept}};
    // The newest are counted by ID whatever their state. If kKept were 3, with rows 1 to 6 and a
    // line of 6 and 2, rows 1 and 3 would go. The extra SELECT level is there because MySQL does
    // not accept LIMIT directly inside an IN subquery.
    c.Query(
        "SELECT `id` FROM `timetables` WHERE `id` NOT IN (SELECT `id` FROM (SELECT `id` FROM "
        "`timetables` ORDER BY `id` DESC LIMIT ?) AS newest)",
        keep, [&](const SqlRow& row) {
          if (!line.contains(row.Unsigned(0))) old.push_back(row.Unsigned(0));
        });
    // Deleting waits until the query has delivered all its rows, as the same connection serves
    // both.
    for (std::uint64_t id : old) {
      Param values[] = {id};
      for (const char* sql : {"DELETE FROM `timetable_lessons` WHERE `timetable_id` = ?",
                              "DELETE FROM `timetable_files` WHERE `timetable_id` = ?",
                              "DELETE FROM `timetables` WHERE `id` = ?"})
        c.Execute(sql, values);
    }
  });
}

std::optional<Timetable> Store::Latest() const {
  return Load(0);
}

std::optional<Timetable> Store::Find(std::uint64_t id) const {
  // Load takes 0 as "the newest", so an ID of 0 is stopped here rather than answered with the
  // latest timetable.
  return id ? Load(id) : std::nullopt;
}

std::optional<Timetable> Store::Load(std::uint64_t id) const {
  return db_.WithConnection([&](Connection& c) -> std::optional<Timetable> {
    std::optional<Timetable> t;
    // The ID is bound twice, once for the test against 0 and once for the match. A row that is
    // running, failed or cancelled is not found even by its own ID.
    Param wanted[] = {id, id};
    c.Query(
        "SELECT `id`, `finished`, `seconds`, `week`, `left_out`, `parent_id`, `change_note`, "
        "`owner` FROM `timetables` WHERE `state` = 'done' AND (? = 0 OR `id` = ?) ORDER BY `id` "
        "DESC LIMIT 1",
        wanted, [&](const SqlRow& row) {
          t.emplace();
          t->ID = row.Unsigned(0);
          if (!row.IsNull(1)) t->GeneratedAt = LocalMinute(row.TimeAt(1));
          t->Seconds = std::stod(std::string(row.Text(2)));
          t->Week = WeekFromJson(row.Text(3));
          t->Left = LeftFromJson(row.Text(4));
          t->ParentID = row.IsNull(5) ? 0 : row.Unsigned(5);
          t->Note = row.Text(6);
          t->Owner = row.Text(7);
        });
    if (!t) return t;
    // Takes the ID from the row just read, because the argument may be 0.
    Param of[] = {t->ID};
    c.Query(
        "SELECT `day`, `period`, `length`, `lesson`, `activity_id`, `teacher_id`, `class_id`, "
        "`subject_id`, `teacher`, `class`, `subject`, `locked` FROM `timetable_lessons` WHERE "
        "`timetable_id` = ? ORDER BY `activity_id`, `lesson`",
        of, [&](const SqlRow& row) {
          // The values fill Placed by position, so the column order of the SELECT and the order of
          // its members must change together.
          t->Lessons.push_back({static_cast<int>(row.Signed(0)), static_cast<int>(row.Signed(1)),
                                static_cast<int>(row.Signed(2)), static_cast<int>(row.Signed(3)),
                                row.Unsigned(4), row.Unsigned(5), row.Unsigned(6), row.Unsigned(7),
                                std::string(row.Text(8)), std::string(row.Text(9)),
                                std::string(row.Text(10)), row.Signed(11) != 0});
        });
    return t;
  });
}

std::vector<Store::Version> Store::Line() const {
  // Every done row's parent, then the walk from the newest back to its root.
  std::map<std::uint64_t, Version> rows;
  std::uint64_t latest = 0;
  db_.WithConnection([&](Connection& c) {
    c.Query(
        "SELECT `id`, `parent_id`, `owner`, `finished`, `change_note`, `fet_input` <> '' FROM "
        "`timetables` WHERE `state` = 'done'",
        {}, [&](const SqlRow& row) {
          Version v{
              row.Unsigned(0),          row.IsNull(1) ? 0 : row.Unsigned(1),
              std::string(row.Text(2)), row.IsNull(3) ? std::string() : LocalMinute(row.TimeAt(3)),
              std::string(row.Text(4)), row.Signed(5) != 0};
          latest = std::max(latest, v.ID);
          rows.emplace(v.ID, std::move(v));
        });
  });
  std::vector<Version> line;
  // The newest comes first. The walk ends at a row without a parent, at a parent that is not among
  // the done rows (pruned, for instance), or at kLine entries, which also stops it should the
  // links ever form a circle. With no done row, latest is 0 and the line is empty.
  for (auto at = rows.find(latest); at != rows.end() && line.size() < kLine;
       at = at->second.ParentID ? rows.find(at->second.ParentID) : rows.end())
    line.push_back(at->second);
  return line;
}

// Unlike Load this does not filter on the state, so a run that is still going or has failed is
// reported too.
std::optional<Outcome> Store::LastOutcome() const {
  std::optional<Outcome> outcome;
  db_.WithConnection([&](Connection& c) {
    c.Query(
        "SELECT `id`, `state`, `message`, `fet_lines` FROM `timetables` WHERE `fet_input` <> '' "
        "ORDER BY `id` DESC LIMIT 1",
        {}, [&](const SqlRow& row) {
          outcome = Outcome{row.Unsigned(0), std::string(row.Text(1)), std::string(row.Text(2)),
                            Split(row.Text(3))};
        });
  });
  return outcome;
}

std::vector<std::string> Store::Files(std::uint64_t id) const {
  std::vector<std::string> names;
  Param values[] = {id};
  db_.WithConnection([&](Connection& c) {
    c.Query("SELECT `name` FROM `timetable_files` WHERE `timetable_id` = ? ORDER BY `name`", values,
            [&](const SqlRow& row) { names.emplace_back(row.Text(0)); });
  });
  return names;
}

std::optional<std::string> Store::File(std::uint64_t id, const std::string& name) const {
  std::optional<std::string> content;
  Param values[] = {id, name};
  db_.WithConnection([&](Connection& c) {
    c.Query("SELECT `content` FROM `timetable_files` WHERE `timetable_id` = ? AND `name` = ?",
            values, [&](const SqlRow& row) { content = std::string(row.Text(0)); });
    // A stored file of that name wins; otherwise the input comes from the row itself, where Begin
    // put it, so it can be fetched even for a run that never reached Keep. Any other unknown name
    // gives nullopt.
    if (content || name != Runner::kInputName) return;
    Param just_id[] = {id};
    c.Query("SELECT `fet_input` FROM `timetables` WHERE `id` = ?", just_id,
            [&](const SqlRow& row) { content = std::string(row.Text(0)); });
  });
  return content;
}

}  // namespace timetable
