#include "core/startup/regenerate.h"

#include <vector>

#include "lib/log/log.h"
#include "orm/records.h"

namespace core {

std::optional<std::string> regenerateRelations(const orm::DB& db) {
  std::vector<orm::Activity> activities;
  try {
    db.Find(activities);
  } catch (const lib::Error& e) {
    return e.what();
  }
  for (orm::Activity& activity : activities) {
    try {
      db.Save(activity);
    } catch (const lib::Error& e) {
      lib::log::Print(e.what());
      break;
    }
  }
  return std::nullopt;
}

}  // namespace core
