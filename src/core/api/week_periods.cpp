#include "core/api/week_periods.h"

#include "core/timetable/week.h"
#include "orm/db.h"

namespace api {

std::int64_t weekPeriods() {
  timetable::Week week = timetable::LoadWeek(orm::currDB);
  return std::int64_t{week.Days} * week.PeriodCount();
}

}  // namespace api
