#pragma once
// Start-up's treatment of the schema: the reset and the automatic migration.
#include "orm/db.h"

namespace orm {

// Drops every entity table that exists, the week's tables, and empties the join tables; failures
// are ignored.
void Reset();

// Creates what is missing (tables, join tables, columns, deleted_at indexes, the week's tables) on
// `db`; nothing is
// altered or dropped. The first failing statement throws and ends the migration.
void Migrate(const DB& db);

// Migrate on the current handle; on failure writes the error and ends the process.
void AutoMigrate();

}  // namespace orm
