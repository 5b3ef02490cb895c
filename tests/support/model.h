#pragma once
// For tests of the model: a fresh, migrated database of the running test's own, installed as the
// current handle, and a quick look at what the tables hold.
#include <string>

namespace test_support {

// Installs orm::currDB on a new database named after `prefix` and the test, migrated.
void UseFreshModel(const std::string& prefix);

// The rows of a one-column query on the current handle, joined by ";"; NULL reads "NULL" and
// numbers are written in decimal.
std::string Column(const std::string& sql);

}  // namespace test_support
