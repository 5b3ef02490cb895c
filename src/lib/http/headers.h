#pragma once
// Header fields in the order received. Names compare without regard to ASCII case, as HTTP says.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lib::http {

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

class Headers {
 public:
  using Entry = std::pair<std::string, std::string>;

  void Add(std::string_view name, std::string_view value);
  // Replaces every field of that name.
  void Set(std::string_view name, std::string_view value);
  void Remove(std::string_view name);

  bool Has(std::string_view name) const;
  // The first value of the field, or empty.
  std::string_view Get(std::string_view name) const;
  std::vector<std::string_view> GetAll(std::string_view name) const;

  const std::vector<Entry>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace lib::http
