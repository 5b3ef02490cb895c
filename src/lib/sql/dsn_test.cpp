/*
 * Checks ParseDSN on whole addresses: the fields read from good ones, and lib::Error for bad ones.
 */
#include "lib/sql/dsn.h"

#include <gtest/gtest.h>

#include "lib/error.h"

using lib::sql::ParseDSN;
using lib::sql::TimeZone;

TEST(ParseDSN, ReadsTheAddressAndTheOptions) {
  // Each option here differs from its default or is spelled another way than the stored value,
  // except parseTime, which is true by default.
  auto o = ParseDSN("mysql://root@127.0.0.1:3306/solvia_dev?charset=utf8&parseTime=True&loc=Local");
  EXPECT_EQ(o.user, "root");
  EXPECT_EQ(o.host, "127.0.0.1");
  EXPECT_EQ(o.port, 3306u);
  EXPECT_EQ(o.database, "solvia_dev");
  EXPECT_EQ(o.charset, "utf8mb4");  // utf8 cannot hold every character
  EXPECT_TRUE(o.parse_time);
  EXPECT_EQ(o.loc, TimeZone::Local);

  // Without a port or options the defaults of Options must show through.
  auto bare = ParseDSN("mysql://app@db.school.example/other");
  EXPECT_EQ(bare.port, 3306u);
  EXPECT_EQ(bare.loc, TimeZone::UTC);
  EXPECT_EQ(ParseDSN("mysql://a@h:1/d?charset=latin1").charset, "latin1");
}

TEST(ParseDSN, RefusesMalformedAddresses) {
  // Each entry breaks one rule, so a failure, printed with its address, points at that rule.
  for (const char* bad : {"", "root@h:1/d", "mysql://h:1/d", "mysql://root@:1/d",
                          "mysql://root@h:0/d", "mysql://root@h:99999/d", "mysql://root@h:x/d",
                          "mysql://root@h:1/", "mysql://root:secret@h:1/d",
                          "mysql://root@h:1/d?loc=Mars", "mysql://root@h:1/d?parseTime=maybe",
                          "mysql://root@h:1/d?charset", "mysql://root@h:1/d?colour=red"}) {
    EXPECT_THROW(ParseDSN(bad), lib::Error) << bad;
  }
}
