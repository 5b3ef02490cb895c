/*
 * Keeps header fields as a plain list of pairs and finds them by a linear scan, so duplicates are
 * allowed and stay in the order added. Lookups hand out views into the list's own strings, which
 * hold only until the list changes.
 */
#include "lib/http/headers.h"

#include <algorithm>

#include "lib/unicode/unicode.h"

namespace lib::http {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  using lib::unicode::AsciiLower;
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

void Headers::Add(std::string_view name, std::string_view value) {
  entries_.emplace_back(std::string(name), std::string(value));
}

void Headers::Set(std::string_view name, std::string_view value) {
  // A replaced field moves to the end of the list.
  Remove(name);
  Add(name, value);
}

void Headers::Remove(std::string_view name) {
  std::erase_if(entries_, [&](const Entry& e) { return EqualsIgnoreCase(e.first, name); });
}

bool Headers::Has(std::string_view name) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return EqualsIgnoreCase(e.first, name); });
}

std::string_view Headers::Get(std::string_view name) const {
  for (const Entry& e : entries_) {
    if (EqualsIgnoreCase(e.first, name)) return e.second;
  }
  // An absent field and an empty one look the same here; Has tells them apart.
  return {};
}

std::vector<std::string_view> Headers::GetAll(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const Entry& e : entries_) {
    if (EqualsIgnoreCase(e.first, name)) values.push_back(e.second);
  }
  return values;
}

}  // namespace lib::http
