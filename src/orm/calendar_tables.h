#pragma once
// The tables of the school year and what is published and covered from the timetable: the
// year's first and last day with the school's time zone, the holidays, the digests of the
// secret calendar-feed links, the teachers absent on a day and the covers of their lessons.
// Created by the migration, dropped by the reset.
#include "lib/sql/sql.h"

namespace orm {

void MigrateCalendarTables(lib::sql::Connection& c);

// Drops the tables; failures are ignored.
void DropCalendarTables(lib::sql::Connection& c);

}  // namespace orm
