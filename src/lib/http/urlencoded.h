#pragma once
// application/x-www-form-urlencoded, as form bodies and URL queries carry it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lib::http {

// Keys with their values, in the order they came; a key may occur several times.
class Values {
 public:
  using Entry = std::pair<std::string, std::string>;

  void Add(std::string key, std::string value) {
    entries_.emplace_back(std::move(key), std::move(value));
  }
  bool Has(std::string_view key) const;
  // The first value of the key, or empty.
  std::string_view Get(std::string_view key) const;
  // Every value of the key, in order.
  std::vector<std::string_view> All(std::string_view key) const;

  const std::vector<Entry>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
};

// Pairs are split at "&" and then at the first "="; a pair without "=" has an empty value, an
// empty pair is skipped; "+" stands for a space and %XX for a byte. A bad %-escape throws
// lib::Error ("invalid URL escape \"%zz\"").
Values ParseUrlEncoded(std::string_view text);

// As above, but a pair with a bad escape is left out and the rest kept; `error`, when given,
// receives the message of the first bad pair (empty when there was none).
Values ParseUrlEncodedLenient(std::string_view text, std::string* error = nullptr);

}  // namespace lib::http
