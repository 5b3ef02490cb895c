// Feeds arbitrary bytes to the FET reader and checks what the import relies on: a file read
// whole maps to a plan whose activities name only the plan's own teachers, classes and subjects,
// each lesson split adds up to the activity's hours, and period times exist for every period.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "datasource/fet/fet.h"
#include "datasource/fet/plan.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

int Sum(const std::string& lessons) {
  int sum = 0;
  for (std::size_t at = 0; at < lessons.size();) {
    std::size_t plus = lessons.find('+', at);
    sum += std::stoi(lessons.substr(at, plus - at));
    at = plus == std::string::npos ? lessons.size() : plus + 1;
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = fet::Read(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!file) {
    Check(!file.error().empty());
    return 0;
  }
  fet::Plan plan = fet::MakePlan(*file);
  Check(plan.Times.size() == plan.Periods.size());
  for (const fet::PlannedActivity& a : plan.Activities) {
    Check(a.Teacher.empty() || Has(plan.Teachers, a.Teacher));
    Check(Has(plan.Classes, a.Class));
    Check(Has(plan.Subjects, a.Subject));
    Check(a.Hours > 0);
    Check(a.Lessons.empty() || Sum(a.Lessons) == a.Hours);
  }
  for (const fet::Availability& a : plan.Availabilities) {
    Check(Has(plan.Teachers, a.Teacher));
    for (const fet::Slot& s : a.Unavailable)
      Check(s.Day >= 0 && s.Day < static_cast<int>(plan.Days.size()) && s.Hour >= 0 &&
            s.Hour < static_cast<int>(plan.Periods.size()));
  }
  return 0;
}
