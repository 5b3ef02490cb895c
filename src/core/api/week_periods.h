#pragma once
// The number of periods in the school week, for the checks against a class's or an activity's
// hours.
#include <cstdint>

#include "core/timetable/week.h"

namespace api {

std::int64_t weekPeriods(const timetable::Week& week);
// The same for the week the database holds now.
std::int64_t weekPeriods();

}  // namespace api
