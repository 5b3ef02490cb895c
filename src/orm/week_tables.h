#pragma once
// The tables of the school week and its timetables that no record describes: the week's days and
// periods with their times, the rules FET is given, the periods a teacher cannot teach, the
// generated timetables with their files and placed lessons, and the one row that lets a single
// server at a time generate. Created by the migration, dropped by the reset.
#include "lib/sql/sql.h"

namespace orm {

// Creates what is missing and fills the rows the week needs to exist (the default week, the
// rules, the lock row); rows already there are left as they are.
void MigrateWeekTables(lib::sql::Connection& c);

// Drops the tables; failures are ignored.
void DropWeekTables(lib::sql::Connection& c);

}  // namespace orm
