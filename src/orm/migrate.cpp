/*
 * Brings a database to the schema that the entity descriptions define, or clears it. Migration
 * walks a fixed list of entity types on one connection, asks information_schema what exists and
 * issues only the statements for what is absent, so it can be run again at any time. The week and
 * calendar tables follow after the entities in both directions. Migrating lets the first error
 * out, while resetting swallows errors table by table; the reset and the start-up migration work
 * on the shared current handle.
 */
#include "orm/migrate.h"

#include <cstdlib>
#include <set>

#include <fmt/format.h>

#include "lib/log/log.h"
#include "orm/calendar_tables.h"
#include "orm/internal/schema.h"
#include "orm/week_tables.h"

namespace orm {
namespace {

using lib::sql::Connection;
using lib::sql::Param;
using lib::sql::Row;

std::string Quote(std::string_view identifier) {
  return fmt::format("`{}`", identifier);
}

// Views are listed in information_schema.tables too, so a view with the entity's name counts as an
// existing table here.
bool TableExists(Connection& c, std::string_view table) {
  bool found = false;
  Param values[] = {std::string(table)};
  c.Query(
      "SELECT 1 FROM information_schema.tables WHERE table_schema = DATABASE() AND table_name = ?",
      values, [&](const Row&) { found = true; });
  return found;
}

std::set<std::string> ExistingColumns(Connection& c, std::string_view table) {
  std::set<std::string> names;
  Param values[] = {std::string(table)};
  c.Query(
      "SELECT column_name FROM information_schema.columns WHERE table_schema = DATABASE() AND "
      "table_name = ?",
      values, [&](const Row& row) { names.emplace(row.Text(0)); });
  return names;
}

// The statistics table has one row for each column of an index, so the callback may run several
// times; it only sets a flag.
bool IndexExists(Connection& c, std::string_view table, const std::string& index) {
  bool found = false;
  Param values[] = {std::string(table), index};
  c.Query(
      "SELECT 1 FROM information_schema.statistics WHERE table_schema = DATABASE() AND "
      "table_name = ? AND index_name = ?",
      values, [&](const Row&) { found = true; });
  return found;
}

std::string ColumnDefinition(const Column& column) {
  // An AUTO_INCREMENT column must be a key, which is why the CREATE TABLE statement ends with the
  // primary key on `id`.
  if (column.name == "id") return "`id` int unsigned AUTO_INCREMENT";
  return fmt::format("{} {}", Quote(column.name), column.sql_type);
}

template <typename T>
void CreateMissingJoinTables(Connection& c) {
  for (const Relation& r : Entity<T>::relations) {
    // Two entities may name the same join table from either side. The first one migrated creates
    // it and so fixes its column order; the second finds it and skips it.
    if (r.kind != RelationKind::ManyToMany || TableExists(c, r.join_table)) continue;
    // The key over both columns lets a pair be stored only once.
    c.Execute(fmt::format("CREATE TABLE {} ({} int unsigned,{} int unsigned,PRIMARY KEY ({},{}))",
                          Quote(r.join_table), Quote(r.column), Quote(r.target_column),
                          Quote(r.column), Quote(r.target_column)));
  }
}

template <typename T>
void MigrateOne(Connection& c) {
  std::string_view table = Entity<T>::table;
  const auto& columns = Columns<T>();
  if (!TableExists(c, table)) {
    CreateMissingJoinTables<T>(c);
    std::string sql = "CREATE TABLE " + Quote(table) + " (";
    for (const Column& column : columns) sql += ColumnDefinition(column) + ",";
    sql += "PRIMARY KEY (`id`))";
    c.Execute(sql);
  } else {
    std::set<std::string> existing = ExistingColumns(c, table);
    for (const Column& column : columns) {
      // Columns are compared by name alone, so one that exists with another type or definition is
      // left as it is.
      if (existing.contains(column.name)) continue;
      c.Execute(fmt::format("ALTER TABLE {} ADD {}", Quote(table), ColumnDefinition(column)));
    }
    CreateMissingJoinTables<T>(c);
  }
  // For the table `classes` this gives `idx_classes_deleted_at`. The check runs for new and old
  // tables alike, so a dropped index comes back on the next run.
  std::string index = fmt::format("idx_{}_deleted_at", table);
  if (!IndexExists(c, table, index))
    c.Execute(fmt::format("CREATE INDEX {} ON {}(`deleted_at`)", Quote(index), Quote(table)));
}

template <typename... Ts>
void MigrateAll(Connection& c) {
  (MigrateOne<Ts>(c), ...);
}

template <typename... Ts>
void DropAll(Connection& c) {
  auto drop = [&](std::string_view table) {
    // The try block sits inside the helper so that an error ends the work on one table only and
    // the fold goes on to the next.
    try {
      if (TableExists(c, table)) c.Execute("DROP TABLE " + Quote(table));
    } catch (const lib::Error&) {
      // A failed drop does not stop the others.
    }
  };
  (drop(Entity<Ts>::table), ...);
}

}  // namespace

DB New(const std::string& connection, const std::string& password) {
  lib::sql::Options options = lib::sql::ParseDSN(connection);
  // The password given separately replaces whatever the connection string yielded.
  options.password = password;
  return DB(std::make_shared<lib::sql::Pool>(options, lib::sql::DefaultPoolSize()));
}

void Reset() {
  try {
    currDB.WithConnection([](Connection& c) {
      DropAll<School, Subject, Teacher, Class, Activity, Student, Department, TheBoss,
              Administrative, Director, Issue>(c);
      DropWeekTables(c);
      DropCalendarTables(c);
      // The join tables are emptied but kept, so the next migration finds them and does not create
      // them again.
      for (const char* sql : {"TRUNCATE teacher_subjects;", "TRUNCATE teacher_classes;",
                              "TRUNCATE department_teachers;"}) {
        try {
          c.Execute(sql);
        } catch (const lib::Error&) {
          // Missing on an empty database; the reset reports nothing.
        }
      }
    });
  } catch (const lib::Error&) {
    // No connection: nothing to reset, and the reset reports nothing.
  }
}

void Migrate(const DB& db) {
  db.WithConnection([](Connection& c) {
    // The order matters for join tables that two entities share, and it decides which tables
    // already exist when a statement fails.
    MigrateAll<School, Subject, Teacher, Class, Activity, Department, TheBoss, Administrative,
               Student, Director, Issue>(c);
    MigrateWeekTables(c);
    MigrateCalendarTables(c);
  });
}

void AutoMigrate() {
  try {
    Migrate(currDB);
  } catch (const lib::Error& e) {
    lib::log::Printf("Automigration failed: {}", e.what());
    // The process ends with status 1 rather than going on with a schema that is only partly
    // migrated.
    std::exit(1);
  }
}

}  // namespace orm
