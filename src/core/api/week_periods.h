#pragma once
// The number of periods in the school week, for the checks against a class's or an activity's
// hours.
#include <cstdint>

namespace api {

std::int64_t weekPeriods();

}  // namespace api
