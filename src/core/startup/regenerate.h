#pragma once
// Start-up's re-derivation of the teacher links and hours: every live activity is saved again,
// so that its save rules run.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orm/db.h"

namespace core {

// Takes one entry of the application log (lib::log::Print when none is given).
using LogSink = std::function<void(std::string_view)>;

// The error when the activities cannot be loaded. A save that fails is logged and ends the step
// early without an error: start-up goes on.
std::optional<std::string> regenerateRelations(const orm::DB& db, LogSink log = {});

}  // namespace core
