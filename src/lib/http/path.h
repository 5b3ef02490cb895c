#pragma once
// Canonical request paths: the router answers any other spelling with a redirect to this one.
#include <string>
#include <string_view>

namespace lib::http {

// An empty path becomes "/", a missing leading "/" is added, repeated "/" are merged, "."
// segments dropped and ".." segments remove the one before (never going above the root); a
// trailing "/" that was there stays.
std::string CleanPath(std::string_view path);

}  // namespace lib::http
