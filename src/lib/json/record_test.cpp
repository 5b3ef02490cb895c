/*
 * Compares the JSON form of small described records with literal text, so member order and null
 * handling are checked along with the values. Group and Member refer to each other and share the
 * base Stamp, which exercises flattened bases, nesting, lists and pointers together. Tagged covers
 * hidden fields. The local-time test runs under a fixture that changes the TZ variable of the
 * whole process and restores it afterwards.
 */
#include "lib/json/record.h"

#include <gtest/gtest.h>

#include <boost/describe.hpp>
#include <boost/json/serialize.hpp>

#include <cstdlib>
#include <ctime>

namespace record_test {
// The hidden field stands between two shown ones, so the test also sees that its neighbours stay.
struct Tagged {
  int Shown = 1;
  int Added = 2;
  int Last = 3;
};
BOOST_DESCRIBE_STRUCT(Tagged, (), (Shown, Added, Last))
}  // namespace record_test

// This must come before the first FromRecord of a Tagged, which would otherwise instantiate the
// default Hidden.
template <>
struct lib::json::Hidden<record_test::Tagged> {
  static constexpr bool Of(std::string_view field) { return field == "Added"; }
};

namespace {

using lib::json::FromRecord;
using lib::json::Time;
using lib::json::Zone;
using namespace std::chrono;

struct Stamp {
  std::uint64_t ID = 0;
  Time CreatedAt{};
  std::optional<Time> DeletedAt;
};
BOOST_DESCRIBE_STRUCT(Stamp, (), (ID, CreatedAt, DeletedAt))

struct Person {
  std::string Name;
  std::string Surname;
};
BOOST_DESCRIBE_STRUCT(Person, (), (Name, Surname))

struct Group;

// Group holds a Member by value, so Member must be complete first. It can still list Groups,
// because std::vector accepts an incomplete element type that is completed before the vector's
// members are used.
struct Member : Stamp, Person {
  std::vector<Group> Groups;
  std::int64_t Hours = 0;
  bool Active = false;
};
BOOST_DESCRIBE_STRUCT(Member, (Stamp, Person), (Groups, Hours, Active))

struct Group : Stamp {
  std::string Name;
  Member Leader;
  std::vector<Member> Members;
  std::shared_ptr<Group> Parent;
};
BOOST_DESCRIBE_STRUCT(Group, (Stamp), (Name, Leader, Members, Parent))

std::string Text(const boost::json::value& v) {
  return boost::json::serialize(v);
}

// The cast is needed because the clock's tick may be coarser than a nanosecond, and then the
// conversion is not implicit.
Time At(sys_days day, nanoseconds since_midnight = {}) {
  return Time(duration_cast<Time::duration>(day.time_since_epoch() + since_midnight));
}

class LocalZone : public ::testing::Test {
 protected:
  // Central European time with its summer rule, spelled out so no zone database is needed.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // The value is copied because the pointer from getenv may not survive the setenv below.
    saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library read TZ again; changing the variable alone need not take effect.
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // Without this second call the tests that follow could still run in the zone set above.
    tzset();
  }
  std::optional<std::string> saved_;
};

TEST(RecordJSON, BasesAreFlattenedInPlaceAndZeroRecordsKeepEveryMember) {
  Group g;
  g.ID = 3;
  g.CreatedAt = At(2024y / 2 / 29, 13h + 5min);
  g.Name = "1A <b>";
  // The fields of Stamp come first, then Group's own. Inside Leader, Name and Surname come from
  // the second base. The "<" in the name stays as it is.
  EXPECT_EQ(
      Text(FromRecord(g, Zone::UTC)),
      R"({"ID":3,"CreatedAt":"2024-02-29T13:05:00Z","DeletedAt":null,"Name":"1A <b>",)"
      R"("Leader":{"ID":0,"CreatedAt":"0001-01-01T00:00:00Z","DeletedAt":null,"Name":"",)"
      R"("Surname":"","Groups":null,"Hours":0,"Active":false},"Members":null,"Parent":null})");
}

TEST(RecordJSON, FilledListsPointersAndOptionalsAreWrittenThrough) {
  Group g;
  g.Members.resize(2);
  g.Members[0].Name = "Ada";
  g.Members[0].Hours = -3;
  g.Members[1].Active = true;
  g.Members[1].DeletedAt = At(2000y / 1 / 1);
  g.Parent = std::make_shared<Group>();
  // The largest unsigned 64-bit value would come out as -1 if it went through a signed number.
  g.Parent->ID = 18446744073709551615u;
  boost::json::value v = FromRecord(g, Zone::UTC);
  EXPECT_EQ(Text(v.at("Members")),
            R"([{"ID":0,"CreatedAt":"0001-01-01T00:00:00Z","DeletedAt":null,"Name":"Ada",)"
            R"("Surname":"","Groups":null,"Hours":-3,"Active":false},)"
            R"({"ID":0,"CreatedAt":"0001-01-01T00:00:00Z","DeletedAt":"2000-01-01T00:00:00Z",)"
            R"("Name":"","Surname":"","Groups":null,"Hours":0,"Active":true}])");
  EXPECT_EQ(Text(v.at("Parent").at("ID")), "18446744073709551615");
}

TEST(RecordJSON, FractionsOnlyWhenNotZeroWithoutTrailingZeros) {
  // 120us is 0.000120000 s and is written ".00012". The last row needs a clock that ticks in
  // nanoseconds, since At cuts finer parts.
  const struct {
    nanoseconds fraction;
    const char* text;
  } cases[] = {
      {0ns, "2024-02-29T13:05:00Z"},
      {500ms, "2024-02-29T13:05:00.5Z"},
      {120us, "2024-02-29T13:05:00.00012Z"},
      {999999999ns, "2024-02-29T13:05:00.999999999Z"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lib::json::RFC3339(At(2024y / 2 / 29, 13h + 5min + c.fraction), Zone::UTC), c.text);
  // Only the unset time is the zero time; a second after it is a time like any other.
  EXPECT_EQ(lib::json::RFC3339(Time{} + 1s, Zone::UTC), "1970-01-01T00:00:01Z");
}

TEST_F(LocalZone, TimesTakeTheOffsetOfTheirDateButTheZeroTimeStaysUTC) {
  EXPECT_EQ(lib::json::RFC3339(At(2024y / 1 / 15, 12h), Zone::Local), "2024-01-15T13:00:00+01:00");
  EXPECT_EQ(lib::json::RFC3339(At(2024y / 7 / 15, 12h + 250ms), Zone::Local),
            "2024-07-15T14:00:00.25+02:00");
  EXPECT_EQ(lib::json::RFC3339(At(2024y / 7 / 15, 12h), Zone::UTC), "2024-07-15T12:00:00Z");
  // As an ordinary time this would be 01:00 on 1 January 1970 at +01:00.
  EXPECT_EQ(lib::json::RFC3339(Time{}, Zone::Local), "0001-01-01T00:00:00Z");
}

TEST(RecordJSON, AFieldItsKindHidesIsLeftOut) {
  EXPECT_EQ(Text(FromRecord(record_test::Tagged{}, Zone::UTC)), R"({"Shown":1,"Last":3})");
}

}  // namespace
