/*
 * Starts a run and supplies the callbacks that carry its result into the store. Checks on the
 * input come first, then the runner's state, then the lock, so a refusal up to there leaves
 * nothing to undo. Once the job is handed over, Finish stores the timetable on the runner's
 * thread, and Ended then closes the row of an unsuccessful run and releases the lock.
 */
#include "core/timetable/generate.h"

#include <fmt/format.h>

#include <memory>

#include "core/timetable/checker.h"
#include "core/timetable/fet_file.h"
#include "core/timetable/files.h"
#include "lib/error.h"

namespace timetable {
namespace fs = std::filesystem;

namespace {

// FET's output files as kept with the timetable.
std::map<std::string, std::string> OutputFiles(const fs::path& output) {
  // Takes only the folder's own regular files, keyed by bare name; a folder that cannot be opened
  // gives an empty map.
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(output, ec))
    if (entry.is_regular_file(ec))
      if (auto text = ReadFile(entry.path())) files[entry.path().filename().string()] = *text;
  return files;
}

std::string Refusal(const std::vector<std::string>& causes) {
  std::string out = "FET is not started: this school cannot fit the week.";
  for (const std::string& cause : causes) out += "\n" + cause;
  return out;
}

}  // namespace

std::optional<std::string> StartGeneration(Runner& runner, const School& school, const Week& week,
                                           const Store& store, const GenerationLock& lock,
                                           std::string program, const Origin& origin) {
  if (auto problem = week.Problem()) return *problem;
  if (school.Activities.empty())
    return "There are no activities with a teacher, a class, a subject and weekly hours to "
           "schedule; add activities first.";
  if (auto causes = Overfull(school, week); !causes.empty()) return Refusal(causes);
  // Only an early answer, before the lock is touched: runner.Start checks again under its mutex.
  if (runner.Status().State == RunState::Running)
    return "A timetable is being generated already; wait for it to end or cancel it.";
  std::string previous;
  if (!lock.TryAcquire(&previous))
    return lock.Holder() == lock.Owner()
               ? "A timetable is being generated already; wait for it to end or cancel it."
               : "A timetable is being generated on another server; wait for it to end.";
  // A name here means the lock was taken over from an owner whose heartbeat went stale.
  if (!previous.empty()) store.EndAbandoned(previous);

  // The job outlives this call and FetFile points into the school, so both are shared with the
  // callback, and the file is built from the copy, not from the caller's school.
  auto kept = std::make_shared<const School>(school);
  auto file = std::make_shared<const FetFile>(MakeFetFile(*kept, week));
  std::uint64_t id = 0;
  try {
    id = store.Begin(lock.Owner(), file->Text, week, kept->Left, origin.Note);
  } catch (...) {
    lock.Release();
    throw;
  }
  Runner::Job job;
  job.FetText = file->Text;
  job.Limit = std::chrono::seconds(week.Limit);
  job.Program = std::move(program);
  job.Beat = [lock] { lock.Beat(); };
  job.BeatEvery = GenerationLock::kBeat;
  // An exception thrown in here makes the runner report the run as failed, so Ended still closes
  // the row.
  job.Finish = [file, kept, week, store, id, from = origin.From](
                   const fs::path& folder, const std::vector<std::string>& lines, double seconds) {
    std::string base = fs::path(Runner::kInputName).stem().string();
    fs::path output = folder / "out" / "timetables" / base;
    auto xml = ReadFile(output / (base + "_activities.xml"));
    if (!xml) throw lib::Error("FET wrote no activities timetable.");
    Timetable t;
    t.Seconds = seconds;
    t.Week = week;
    t.Lessons = ReadPlacements(*xml, *file, *kept, week);
    for (Placed& p : t.Lessons) p.Locked = kept->Fixed.contains({p.ActivityID, p.Lesson});
    t.Left = kept->Left;
    t.ParentID = from;
    std::string message = fmt::format("Timetable generated in {:.1f} s: {} lessons placed.",
                                      seconds, file->Lessons.size());
    store.Keep(id, t, OutputFiles(output), lines, message);
    return message;
  };
  job.Ended = [store, lock, id](RunState state, const std::string& message,
                                const std::vector<std::string>& details) {
    // A run that is Done was already stored by Finish.
    if (state != RunState::Done) store.End(id, NameOf(state), message, details);
    lock.Release();
  };
  // A refused job never runs, so Ended will not be called, and the row and the lock are closed
  // here instead.
  if (auto refused = runner.Start(std::move(job))) {
    store.End(id, "failed", *refused, {});
    lock.Release();
    return refused;
  }
  return std::nullopt;
}

}  // namespace timetable
