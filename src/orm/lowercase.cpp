#include "orm/lowercase.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace orm {
namespace {

// Every stride-th character from first to last maps to itself plus delta.
struct Run {
  char32_t first;
  char32_t last;
  std::uint8_t stride;
  std::int32_t delta;
};

constexpr Run kRuns[] = {
#include "orm/lowercase_table.inc"
};

}  // namespace

char32_t SimpleLower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  auto after = std::upper_bound(std::begin(kRuns), std::end(kRuns), c,
                                [](char32_t value, const Run& run) { return value < run.first; });
  if (after == std::begin(kRuns)) return c;
  const Run& run = *std::prev(after);
  if (c > run.last || (c - run.first) % run.stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
}

}  // namespace orm
