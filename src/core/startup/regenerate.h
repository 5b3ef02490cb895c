#pragma once
// Start-up's re-derivation of the teacher links and hours: every live activity is saved again,
// so that its save rules run.
#include <optional>
#include <string>

#include "orm/db.h"

namespace core {

// The error when the activities cannot be loaded. A save that fails is logged and ends the step
// early without an error: start-up goes on.
std::optional<std::string> regenerateRelations(const orm::DB& db);

}  // namespace core
