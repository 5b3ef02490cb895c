#include "orm/restore.h"

#include <fmt/format.h>

#include "orm/internal/mapper.h"

namespace orm {
namespace {

// The time the row was deleted at, when it is deleted.
template <typename T>
std::optional<Time> DeletedAt(const DB& tx, std::uint64_t id) {
  std::optional<Time> at;
  std::vector<lib::sql::Param> params{id};
  tx.WithConnection([&](lib::sql::Connection& c) {
    c.Query(fmt::format("SELECT `deleted_at` FROM {} WHERE `id` = ? AND `deleted_at` IS NOT NULL",
                        MapperOf<T>().quoted_table),
            params, [&](const lib::sql::Row& row) { at = row.TimeAt(0); });
  });
  return at;
}

// Makes the deleted row live again and reads it; the time it was deleted at, if it was.
template <typename T>
std::optional<Time> Undelete(const DB& tx, std::uint64_t id, T& record) {
  std::optional<Time> at = DeletedAt<T>(tx, id);
  if (!at) return std::nullopt;
  std::vector<lib::sql::Param> params{id};
  tx.WithConnection([&](lib::sql::Connection& c) {
    c.Execute(
        fmt::format("UPDATE {} SET `deleted_at` = NULL WHERE `id` = ?", MapperOf<T>().quoted_table),
        params);
  });
  tx.First(record, id);
  return at;
}

template <typename T, typename After>
bool RestoreWith(const DB& db, std::uint64_t id, T& record, After after) {
  bool restored = false;
  db.Transaction([&](const DB& tx) {
    if (auto at = Undelete(tx, id, record)) {
      after(tx, *at);
      restored = true;
    }
  });
  return restored;
}

}  // namespace

bool Restore(const DB& db, std::uint64_t id, Activity& record) {
  return RestoreWith(db, id, record, [&](const DB& tx, Time) { record.AfterCreate(tx); });
}

bool Restore(const DB& db, std::uint64_t id, Teacher& record) {
  return RestoreWith(db, id, record, [&](const DB& tx, Time at) {
    // Its delete rules ran right after the teacher's row was marked, in the same transaction.
    std::vector<lib::sql::Param> params{kIssueRemovedWithTeacher, id, at};
    tx.WithConnection([&](lib::sql::Connection& c) {
      c.Execute(fmt::format("UPDATE {} SET `deleted_at` = NULL WHERE `type` = ? AND "
                            "`teacher_id` = ? AND `deleted_at` >= ?",
                            MapperOf<Issue>().quoted_table),
                params);
    });
  });
}

bool Restore(const DB& db, std::uint64_t id, Class& record) {
  return RestoreWith(db, id, record, [](const DB&, Time) {});
}

bool Restore(const DB& db, std::uint64_t id, Subject& record) {
  return RestoreWith(db, id, record, [](const DB&, Time) {});
}

}  // namespace orm
