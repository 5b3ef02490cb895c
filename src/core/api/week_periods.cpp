#include "core/api/week_periods.h"

#include "core/config/config.h"
#include "core/timetable/store.h"
#include "core/timetable/week.h"

namespace api {

std::int64_t weekPeriods() {
  timetable::Week week = timetable::LoadWeek(timetable::Store(config::VarDir).WeekFile());
  return std::int64_t{week.Days} * week.Periods;
}

}  // namespace api
