/*
 * Keeps the generation lock in row 1 of `generation_lock`, where an empty owner means free. Every
 * change is a single UPDATE whose WHERE names the state it expects, so a server that has lost the
 * lock cannot refresh or free it for its successor. Ages are measured by the database's clock, so
 * the servers' own clocks need not agree.
 */
#include "core/timetable/lock.h"

#include <fmt/format.h>
#include <unistd.h>

#include "lib/error.h"

namespace timetable {
namespace {

using lib::sql::Connection;
using lib::sql::Param;
using lib::sql::Row;

constexpr unsigned kLockWaitTimeout = 1205;
constexpr unsigned kDeadlock = 1213;

// A holder without a heartbeat counts as stale. The one `?` takes the stale bound in seconds and
// must be bound in its place among the statement's values.
constexpr const char* kStaleHolder =
    "`heartbeat` IS NULL OR `heartbeat` < NOW(3) - INTERVAL ? SECOND";

}  // namespace

bool GenerationLock::TryAcquire(std::string* taken_from) const {
  return db_.WithConnection([&](Connection& c) {
    std::string previous;
    Param stale[] = {std::int64_t{stale_.count()}};
    // Read before the UPDATE overwrites the name; it serves for reporting only, and the UPDATE
    // alone decides who wins.
    c.Query(fmt::format("SELECT `owner` FROM `generation_lock` WHERE `id` = 1 AND `owner` <> '' "
                        "AND ({})",
                        kStaleHolder),
            stale, [&](const Row& row) { previous = row.Text(0); });
    Param values[] = {owner_, std::int64_t{stale_.count()}};
    try {
      auto result = c.Execute(
          fmt::format("UPDATE `generation_lock` SET `owner` = ?, `heartbeat` = NOW(3) WHERE "
                      "`id` = 1 AND (`owner` = '' OR {})",
                      kStaleHolder),
          values);
      if (result.affected_rows != 1) return false;
    } catch (const lib::sql::DBError& e) {
      // Another server's write won: a certification failure shows as a deadlock.
      if (e.Code() == kDeadlock || e.Code() == kLockWaitTimeout) return false;
      throw;
    }
    // Set only on success, and empty when the lock was free.
    if (taken_from) *taken_from = previous;
    return true;
  });
}

bool GenerationLock::Beat() const {
  Param values[] = {owner_};
  return db_.WithConnection([&](Connection& c) {
              return c.Execute(
                  "UPDATE `generation_lock` SET `heartbeat` = NOW(3) WHERE `id` = 1 AND `owner` = "
                  "?",
                  values);
            })
             .affected_rows == 1;
}

void GenerationLock::Release() const {
  Param values[] = {owner_};
  db_.WithConnection([&](Connection& c) {
    c.Execute("UPDATE `generation_lock` SET `owner` = '' WHERE `id` = 1 AND `owner` = ?", values);
  });
}

std::optional<std::string> GenerationLock::Holder() const {
  std::optional<std::string> holder;
  Param stale[] = {std::int64_t{stale_.count()}};
  db_.WithConnection([&](Connection& c) {
    c.Query(fmt::format("SELECT `owner` FROM `generation_lock` WHERE `id` = 1 AND `owner` <> '' "
                        "AND NOT ({})",
                        kStaleHolder),
            stale, [&](const Row& row) { holder = std::string(row.Text(0)); });
  });
  return holder;
}

std::string ThisServer() {
  // Zeroed and filled to one byte less than its size, so the name is terminated even when cut
  // short.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return fmt::format("{}:{}", host, getpid());
}

}  // namespace timetable
