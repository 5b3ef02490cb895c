#include "core/timetable/generate.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <ctime>

#include "core/timetable/fet_file.h"
#include "core/timetable/files.h"
#include "lib/error.h"

namespace timetable {
namespace fs = std::filesystem;

std::optional<std::string> StartGeneration(Runner& runner, const School& school, const Week& week,
                                           const Store& store, std::chrono::seconds limit,
                                           std::string program) {
  if (auto problem = week.Problem()) return *problem;
  if (school.Activities.empty())
    return "There are no activities with a teacher, a class, a subject and weekly hours to "
           "schedule; add activities first.";
  auto file = std::make_shared<FetFile>(MakeFetFile(school, week));
  Runner::Job job;
  job.FetText = file->Text;
  job.Limit = limit;
  job.Program = std::move(program);
  job.Finish = [file, school, week, store](const fs::path& folder,
                                           const std::vector<std::string>& lines, double seconds) {
    std::string base = fs::path(Runner::kInputName).stem().string();
    fs::path output = folder / "out" / "timetables" / base;
    auto xml = ReadFile(output / (base + "_activities.xml"));
    if (!xml) throw lib::Error("FET wrote no activities timetable.");
    Timetable t;
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    t.GeneratedAt = fmt::format("{:%Y-%m-%d %H:%M}", fmt::localtime(now));
    t.Seconds = seconds;
    t.Week = week;
    t.Lessons = ReadPlacements(*xml, *file, school, week);
    t.Left = school.Left;
    store.Keep(folder / Runner::kInputName, output, lines, t);
    return fmt::format("Timetable generated in {:.1f} s: {} lessons placed.", seconds,
                       t.Lessons.size());
  };
  return runner.Start(std::move(job));
}

}  // namespace timetable
