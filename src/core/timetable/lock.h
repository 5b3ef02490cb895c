#pragma once
// One generation at a time across all servers of the cluster: a single row of `generation_lock`
// names its owner and when the owner last said it is alive. Taking it is a conditional UPDATE
// whose count of changed rows decides, so two servers racing for it cannot both win (on a
// Galera cluster the loser's write fails certification and counts as not taken). An owner whose
// heartbeat is older than the stale bound has died and is taken over.
#include <chrono>
#include <optional>
#include <string>

#include "orm/db.h"

namespace timetable {

class GenerationLock {
 public:
  GenerationLock(orm::DB db, std::string owner, std::chrono::seconds stale = kStale)
      : db_(std::move(db)), owner_(std::move(owner)), stale_(stale) {}

  // True when this owner holds the lock now. The previous owner, when its heartbeat is stale, is
  // returned through `taken_from`.
  bool TryAcquire(std::string* taken_from = nullptr) const;
  // Refreshes the heartbeat; false when the lock is no longer ours.
  bool Beat() const;
  void Release() const;
  // The live owner, or nullopt when the lock is free or its owner stale.
  std::optional<std::string> Holder() const;

  const std::string& Owner() const { return owner_; }

  static constexpr std::chrono::seconds kStale{30};
  static constexpr std::chrono::seconds kBeat{5};

 private:
  orm::DB db_;
  std::string owner_;
  std::chrono::seconds stale_;
};

// This server's name as a lock owner: host name and process ID.
std::string ThisServer();

}  // namespace timetable
