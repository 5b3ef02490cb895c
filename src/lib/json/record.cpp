/*
 * Formats time points, answering the unset time before the zone plays any part.
 */
#include "lib/json/record.h"

namespace lib::json {

std::string RFC3339(Time t, Zone zone) {
  if (t == Time{}) return "0001-01-01T00:00:00Z";
  std::string out;
  lib::time::AppendRFC3339(t, zone, out);
  return out;
}

}  // namespace lib::json
