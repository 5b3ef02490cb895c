#pragma once
// Fields a described record keeps out of its JSON form, by name: columns added after the JSON
// form was settled, which its readers do not expect. A record kind says so by specialising
// Hidden; by default every field is written.
#include <string_view>

namespace lib::json {

template <class T>
struct Hidden {
  static constexpr bool Of(std::string_view) { return false; }
};

}  // namespace lib::json
