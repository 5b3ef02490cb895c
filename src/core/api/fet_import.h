#pragma once
// Storing a school read from a FET file (fet::Plan): the names already there are used as they
// are, everything else is created, all in one transaction.
#include <set>
#include <string>

#include "core/timetable/week.h"
#include "datasource/fet/plan.h"
#include "orm/db.h"

namespace api {

// The plan's names that are stored already: teachers by surname, classes and subjects by name.
struct Existing {
  std::set<std::string> Teachers, Classes, Subjects;
};
Existing FindExisting(const orm::DB& db, const fet::Plan& plan);

// The file's week (its days, period times and rules) in place of the stored one, whose time limit
// it keeps. It may have a Problem: the import then refuses the file.
timetable::Week WeekOf(const fet::Plan& plan, timetable::Week stored);

// Stores the plan in one transaction: a failure anywhere leaves the database as it was.
void ImportPlan(const orm::DB& db, const fet::Plan& plan);

}  // namespace api
