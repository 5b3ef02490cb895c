/*
 * Points the shared handle orm::currDB at a new, migrated database and reads single columns back
 * through it as text, so UseFreshModel has to come before Column.
 */
#include "support/model.h"

#include "orm/db.h"
#include "orm/migrate.h"
#include "support/database.h"

namespace test_support {

void UseFreshModel(const std::string& prefix) {
  orm::currDB = orm::DB(std::make_shared<lib::sql::Pool>(DatabaseForThisTest(prefix), 4));
  orm::Migrate(orm::currDB);
}

std::string Column(const std::string& sql) {
  std::string out;
  orm::currDB.WithConnection([&](lib::sql::Connection& c) {
    c.Query(sql, {}, [&](const lib::sql::Row& r) {
      std::string value;
      if (r.IsNull(0)) {
        value = "NULL";
      } else {
        // Text throws on a number, which is then read as a signed integer.
        try {
          value = r.Text(0);
        } catch (const lib::Error&) {  // a number column
          value = std::to_string(r.Signed(0));
        }
      }
      if (!out.empty()) out += ';';
      out += value;
    });
  });
  return out;
}

}  // namespace test_support
