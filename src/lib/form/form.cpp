/*
 * Turns URL-encoded form bodies into key/value lists and supplies the helpers for mapping those
 * onto typed records: splitting dotted paths, reading list indexes, naming types and collecting
 * failures. Failures are counted as they come, but only the first is worded in full.
 */
#include "lib/form/form.h"

#include <unordered_map>

#include <boost/core/demangle.hpp>

#include "lib/error.h"
#include "lib/http/media_type.h"
#include "lib/http/urlencoded.h"

namespace lib::form {

Values ParseUrlEncoded(std::string_view text) {
  return lib::http::ParseUrlEncoded(text).Entries();
}

bool IsUrlEncoded(std::string_view content_type) {
  auto type = lib::http::ParseMediaType(content_type);
  return type && type->value == "application/x-www-form-urlencoded";
}

Values ParseFormBody(std::string_view content_type, std::string_view body) {
  // The type is checked before the size, so a large body of another type gives an empty list, not
  // an error.
  if (!IsUrlEncoded(content_type)) return {};
  if (body.size() > kMaxBodyBytes) {
    throw lib::Error("form body too large: " + std::to_string(body.size()) + " bytes, at most " +
                     std::to_string(kMaxBodyBytes));
  }
  return ParseUrlEncoded(body);
}

namespace detail {

// "a.b.c" gives "a" and the rest "b.c"; "a." is not a last step, its rest is merely empty. The
// parts are views into path.
Step Split(std::string_view path) {
  const std::size_t dot = path.find('.');
  if (dot == std::string_view::npos) return {path, true, {}};
  return {path.substr(0, dot), false, path.substr(dot + 1)};
}

std::optional<std::size_t> ParseIndex(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::size_t>(c - '0');
    // Saturates instead of wrapping, so an enormous index cannot turn into a small valid one.
    value = value > (SIZE_MAX - digit) / 10 ? SIZE_MAX : value * 10 + digit;
  }
  return value;
}

std::string TypeName(const std::type_info& type) {
  std::string name = boost::core::demangle(type.name());
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name.compare(i, 2, "::") == 0) {
      out += '.';
      ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

// A repeated key keeps its first position but takes its last value: a=1, b=2, a=3 gives a=3, b=2.
// The result views into values, which must outlive it.
std::vector<std::pair<std::string_view, std::string_view>> LastValues(const Values& values) {
  std::vector<std::pair<std::string_view, std::string_view>> distinct;
  std::unordered_map<std::string_view, std::size_t> seen;
  seen.reserve(values.size());
  for (const auto& [key, value] : values) {
    auto [it, fresh] = seen.try_emplace(key, distinct.size());
    if (fresh) {
      distinct.emplace_back(key, value);
    } else {
      distinct[it->second].second = value;
    }
  }
  return distinct;
}

void Failures::Add(Status status, std::string_view key, const Walk& walk) {
  // The order matters: kOk returns before the count is raised.
  if (status == Status::kOk || count_++ > 0) return;
  switch (status) {
    case Status::kOk:
      break;
    case Status::kInvalidPath:
      first_ = "schema: invalid path " + Quote(key);
      break;
    case Status::kNoConverter:
      first_ = "schema: converter not found for " + walk.type_name;
      break;
    case Status::kBadValue:
      first_ = "schema: error converting value for " + Quote(key);
      if (!walk.detail.empty()) first_ += ". Details: " + walk.detail;
      break;
    case Status::kTooManyRecords:
      first_ = "schema: list index too large in " + Quote(key) + " (a form may add at most " +
               std::to_string(kMaxNewRecords) + " records)";
      break;
  }
}

std::optional<std::string> Failures::Outcome() const {
  if (count_ == 0) return std::nullopt;
  if (count_ == 1) return first_;
  if (count_ == 2) return first_ + " (and 1 other error)";
  // Three failures read as the first plus "(and 2 other errors)".
  return first_ + " (and " + std::to_string(count_ - 1) + " other errors)";
}

void Throw(const std::string& message) {
  throw lib::Error(message);
}

}  // namespace detail

}  // namespace lib::form
