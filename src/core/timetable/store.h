#pragma once
// Where timetables live: in the database, so that every server shows the same ones. Each
// generation is a row of `timetables` (when it started and finished, its state and message, the
// week it was made for, FET's input and console lines) with, once done, its placed lessons in
// `timetable_lessons` and FET's output files in `timetable_files`. The latest done one is the
// timetable the pages show; a run that fails never replaces it. A timetable changed by hand is a
// new done row (a version) naming the one it was made from as its parent, so the latest one's
// line of versions leads back to the generated timetable it started from. A bounded number of
// rows is kept, and the latest line up to a bound.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/timetable/timetable.h"
#include "orm/db.h"

namespace timetable {

// How a generation row stands, as the page shows it.
struct Outcome {
  std::uint64_t ID = 0;
  std::string State;  // "running", "done", "failed", "cancelled"
  std::string Message;
  std::vector<std::string> Lines;
};

class Store {
 public:
  explicit Store(orm::DB db) : db_(std::move(db)) {}

  // A new row for a generation that starts now; returns its ID.
  std::uint64_t Begin(const std::string& owner, const std::string& fet_input, const Week& week,
                      const std::vector<LeftOut>& left, const std::string& note = "") const;
  // Keeps the timetable of row `id` with FET's files (name to content), all in one transaction,
  // and prunes old rows. A timetable with a ParentID becomes that version's child unless the
  // version has one already.
  void Keep(std::uint64_t id, const Timetable& t, const std::map<std::string, std::string>& files,
            const std::vector<std::string>& lines, const std::string& message) const;
  // Ends row `id` without a timetable.
  void End(std::uint64_t id, std::string_view state, const std::string& message,
           const std::vector<std::string>& lines) const;
  // Rows a server left running when it died end as failed.
  void EndAbandoned(const std::string& owner) const;

  // The latest done timetable with its lessons; nullopt when there is none yet.
  std::optional<Timetable> Latest() const;
  // The done timetable `id` with its lessons; nullopt when there is none such.
  std::optional<Timetable> Find(std::uint64_t id) const;

  // One version of the latest line, as the page lists it.
  struct Version {
    std::uint64_t ID = 0, ParentID = 0;
    std::string Owner, When, Note;
    bool Generated = false;  // by FET (its owner is the server that ran it), not by hand
  };
  // The latest done timetable, its parent, and so on back to the generated one (newest first,
  // at most kLine of them).
  std::vector<Version> Line() const;
  // The newest generation of any state (a version changed by hand, which has no FET input, is
  // none).
  std::optional<Outcome> LastOutcome() const;
  // The FET input and output files of timetable `id`: names, and one's content.
  std::vector<std::string> Files(std::uint64_t id) const;
  std::optional<std::string> File(std::uint64_t id, const std::string& name) const;

  // Rows kept besides the latest line.
  static constexpr int kKept = 10;
  static constexpr std::size_t kLine = 50;

  // Removes old rows with what belongs to them; `tx` is the transaction that adds a row.
  void Prune(const orm::DB& tx) const;

 private:
  std::optional<Timetable> Load(std::uint64_t id) const;  // 0: the latest

  orm::DB db_;
};

}  // namespace timetable
