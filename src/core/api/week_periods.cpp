/*
 * Multiplies days by periods a day, in 64 bits, for a given or freshly loaded week.
 */
#include "core/api/week_periods.h"

#include "core/timetable/week.h"
#include "orm/db.h"

namespace api {

std::int64_t weekPeriods(const timetable::Week& week) {
  return std::int64_t{week.Days} * week.PeriodCount();
}

std::int64_t weekPeriods() {
  return weekPeriods(timetable::LoadWeek(orm::currDB));
}

}  // namespace api
