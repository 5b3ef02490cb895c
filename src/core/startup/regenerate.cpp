/*
 * Loads the activities and saves them one by one, so a failure keeps the saves before it.
 */
#include "core/startup/regenerate.h"

#include <vector>

#include "lib/log/log.h"
#include "orm/records.h"

namespace core {

std::optional<std::string> regenerateRelations(const orm::DB& db, LogSink log) {
  // Calling an empty std::function would throw, so the default is set before any use.
  if (!log) log = [](std::string_view line) { lib::log::Print(line); };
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
      log(e.what());
      break;
    }
  }
  return std::nullopt;
}

}  // namespace core
