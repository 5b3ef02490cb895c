/*
 * Checks how URL-encoded form bodies fill the described records from form_test_records.h, and
 * which failure text comes back. Most tests are tables: each row is parsed and bound by BindText
 * onto a record of its own, then the failure text is compared and the record inspected. The
 * BindBody tests take the longer way through the content type and the size limit, where a failure
 * arrives as a thrown lib::Error instead of a returned text. The last test looks at the parser
 * alone. Expected messages are mostly compared whole, so a change of wording in the library has to
 * be repeated here.
 */
#include "lib/form/form.h"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/error.h"
#include "lib/form/testing/form_test_records.h"

namespace {

using formtest::Class;
using formtest::Intl;
using formtest::Lesson;
using formtest::Student;
using formtest::Teacher;
using formtest::Time;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Goes straight to the parser, so neither a content type nor the body limit plays a part. A bad
// %-escape still throws lib::Error out of here; only binding failures are returned. The parsed
// values are a temporary that lives until Bind has returned, which is long enough because the
// failure text is a string of its own.
template <class T>
std::optional<std::string> BindText(std::string_view body, T& record) {
  return lib::form::Bind(lib::form::ParseUrlEncoded(body), record);
}

// Builds the expected time in UTC, so a row with an offset must be converted by hand before it is
// written here.
Time At(int y, unsigned mo, unsigned d, int h, int mi, int s, std::int64_t ns = 0) {
  using namespace std::chrono;
  return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s) +
         nanoseconds(ns);
}

// One table row: a form body, the expected failure text and an optional look at the record
// afterwards. Rows that write {} for the failure pass a null pointer, which means success just as
// nullptr does.
template <class T>
struct Case {
  // The default nullptr makes an empty std::function, so a row without a check can leave it out.
  // In the initializers the inner names mean the parameters, not the fields.
  Case(const char* body, const char* failure, std::function<void(const T&)> check = nullptr)
      : body(body), failure(failure), check(std::move(check)) {}

  // Not owned: the rows pass string literals. The text ends at its first zero byte, so a zero byte
  // inside a form has to be written as %00.
  const char* body;
  const char* failure;  // the exact text; null for success
  std::function<void(const T&)> check;
};

// Calls make anew for every row, so nothing one row binds can reach the next unless make hands out
// a shared pointer to the same record.
template <class T>
void RunCases(const std::vector<Case<T>>& cases, const std::function<T()>& make) {
  for (const Case<T>& c : cases) {
    SCOPED_TRACE(c.body);
    T record = make();
    std::optional<std::string> failure = BindText(c.body, record);
    // The null case needs its own branch, because comparing a std::string with a null character
    // pointer is undefined.
    if (c.failure) {
      EXPECT_EQ(failure, c.failure);
    } else {
      EXPECT_EQ(failure, std::nullopt);
    }
    // Runs after an expected failure too, which is how rows show that a failing key changed
    // nothing. An ASSERT inside a check leaves only that check; the remaining rows still run.
    if (c.check) c.check(record);
  }
}

template <class T>
void RunCases(const std::vector<Case<T>>& cases) {
  // T is spelled out because it cannot be deduced from a lambda passed for a std::function.
  // Callers name it as well, since a braced list of rows gives nothing to deduce from.
  RunCases<T>(cases, [] { return T{}; });
}

TEST(Bind, TeacherFieldsAndConversions) {
  // Every row starts from a copy of this record. The values differ from those of a new one, so a
  // field that was wrongly reset would show.
  Teacher stored;
  stored.ID = 9;
  stored.Name = "Old";
  stored.Hours = 18;
  stored.TheBossId = 4;
  const auto unchanged = [](const Teacher& t) {
    EXPECT_EQ(t.ID, 9u);
    EXPECT_EQ(t.Name, "Old");
    EXPECT_EQ(t.Hours, 18);
    EXPECT_EQ(t.TheBossId, 4u);
  };
  RunCases<Teacher>(
      {
          // Keys match whatever their letter case; fields of both bases are the record's own.
          {"NAME=Ada", nullptr, [](const Teacher& t) { EXPECT_EQ(t.Name, "Ada"); }},
          {"surName=L", nullptr, [](const Teacher& t) { EXPECT_EQ(t.Surname, "L"); }},
          {"id=5", nullptr, [](const Teacher& t) { EXPECT_EQ(t.ID, 5u); }},
          {"iD=5", nullptr, [](const Teacher& t) { EXPECT_EQ(t.ID, 5u); }},
          // Text is taken verbatim.
          {"Name=+%20a%20+", nullptr, [](const Teacher& t) { EXPECT_EQ(t.Name, "  a  "); }},
          // Empty values and absent keys keep what the record had.
          {"Name=&Hours=&ID=&CreatedAt=&TheBossId", {}, unchanged},
          {"", {}, unchanged},
          // The last of repeated values counts.
          {"Name=a&Hours=1&Name=b", nullptr, [](const Teacher& t) { EXPECT_EQ(t.Name, "b"); }},
          {"Name=a&Name=", {}, unchanged},
          // Signed numbers.
          {"Hours=-3", nullptr, [](const Teacher& t) { EXPECT_EQ(t.Hours, -3); }},
          {"Hours=%2B5", nullptr, [](const Teacher& t) { EXPECT_EQ(t.Hours, 5); }},
          {"Hours=007", nullptr, [](const Teacher& t) { EXPECT_EQ(t.Hours, 7); }},
          {"Hours=-9223372036854775808",
           {},
           [](const Teacher& t) { EXPECT_EQ(t.Hours, INT64_MIN); }},
          {"Hours=9223372036854775807",
           {},
           [](const Teacher& t) { EXPECT_EQ(t.Hours, INT64_MAX); }},
          {"Hours=abc", "schema: error converting value for \"Hours\"", unchanged},
          {"Hours=9223372036854775808", "schema: error converting value for \"Hours\"", unchanged},
          {"Hours=-9223372036854775809", "schema: error converting value for \"Hours\"", unchanged},
          {"Hours=%2B", "schema: error converting value for \"Hours\"", unchanged},
          {"Hours=%201", "schema: error converting value for \"Hours\"", unchanged},
          {"Hours=1.5", "schema: error converting value for \"Hours\"", unchanged},
          {"Small=-2147483648", nullptr, [](const Teacher& t) { EXPECT_EQ(t.Small, INT32_MIN); }},
          {"Small=2147483648", "schema: error converting value for \"Small\"", unchanged},
          // Unsigned numbers: digits only.
          {"TheBossId=18446744073709551615",
           {},
           [](const Teacher& t) { EXPECT_EQ(t.TheBossId, UINT64_MAX); }},
          {"TheBossId=18446744073709551616", "schema: error converting value for \"TheBossId\"",
           unchanged},
          {"TheBossId=-3", "schema: error converting value for \"TheBossId\"", unchanged},
          {"TheBossId=%2B3", "schema: error converting value for \"TheBossId\"", unchanged},
          {"Tiny=255", nullptr, [](const Teacher& t) { EXPECT_EQ(t.Tiny, 255); }},
          {"Tiny=256", "schema: error converting value for \"Tiny\"", unchanged},
          // Flags.
          {"Active=on", nullptr, [](const Teacher& t) { EXPECT_TRUE(t.Active); }},
          {"Active=true", nullptr, [](const Teacher& t) { EXPECT_TRUE(t.Active); }},
          {"Active=yes", "schema: error converting value for \"Active\"", unchanged},
          // Times.
          {"CreatedAt=2024-02-29T13:05:00Z",
           {},
           [](const Teacher& t) { EXPECT_EQ(t.CreatedAt, At(2024, 2, 29, 13, 5, 0)); }},
          {"UpdatedAt=2024-01-01T00:30:00.25%2B01:00",
           {},
           [](const Teacher& t) {
             // 00:30 at +01:00 is 23:30 UTC on the day before, which here is also the year before;
             // .25 s is 250,000,000 ns. The next row goes the other way: 07:08:09 at -02:30
             // becomes 09:38:09, and fraction digits after the ninth are dropped.
             EXPECT_EQ(t.UpdatedAt, At(2023, 12, 31, 23, 30, 0, 250'000'000));
           }},
          {"DeletedAt=2024-05-06t07:08:09.123456789123-02:30",
           {},
           [](const Teacher& t) { EXPECT_EQ(t.DeletedAt, At(2024, 5, 6, 9, 38, 9, 123'456'789)); }},
          {"CreatedAt=yesterday",
           "schema: error converting value for \"CreatedAt\". Details: parsing time "
           "\"yesterday\" as RFC 3339: want a date as YYYY-MM-DD",
           unchanged},
          {"DeletedAt=2023-02-29T00:00:00Z",
           "schema: error converting value for \"DeletedAt\". Details: parsing time "
           "\"2023-02-29T00:00:00Z\" as RFC 3339: day out of range",
           [](const Teacher& t) { EXPECT_FALSE(t.DeletedAt); }},
          {"CreatedAt=1000-01-01T00:00:00Z",
           "schema: error converting value for \"CreatedAt\". Details: parsing time "
           "\"1000-01-01T00:00:00Z\": out of the range a time can hold",
           unchanged},
          // Keys that lead nowhere.
          {"foo=1", "schema: invalid path \"foo\"", unchanged},
          {"foo", "schema: invalid path \"foo\"", unchanged},
          {"=x", "schema: invalid path \"\"", unchanged},
          {"Name.First=x", "schema: invalid path \"Name.First\"", unchanged},
          {"Name.=x", "schema: invalid path \"Name.\"", unchanged},
          {"hidden=1", "schema: invalid path \"hidden\"", unchanged},
          // The base records are not fields of their own.
          {"Model.ID=1", "schema: invalid path \"Model.ID\"", unchanged},
          // A field of a type without a converter.
          {"Ratio=0.5", "schema: converter not found for double", unchanged},
          {"Ratio=", {}, unchanged},
          // A failing key changes nothing, the others still bind.
          {"foo=1&Name=Ada&Hours=x", "schema: invalid path \"foo\" (and 1 other error)",
           [](const Teacher& t) {
             EXPECT_EQ(t.Name, "Ada");
             // "x" already fails in the pass that only finds out, so the stored 18 is never
             // touched, while Name, standing between the two failing keys, binds.
             EXPECT_EQ(t.Hours, 18);
           }},
      },
      [&] { return stored; });
}

// Which failure leads is not promised, so only the start and the end of the text are compared. In
// the last row Hours comes twice but is one key: foo, bar, baz, Hours and Tiny make five failures,
// one leads and 4 are counted as others.
TEST(Bind, CountsTheOtherFailures) {
  struct {
    const char* body;
    const char* suffix;
  } cases[] = {
      {"foo=1&bar=2", "\" (and 1 other error)"},
      {"foo=1&bar=2&Hours=x", "\" (and 2 other errors)"},
      {"foo=1&bar=2&baz=3&Hours=x&Hours=y&Tiny=-1", "\" (and 4 other errors)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Teacher t;
    std::optional<std::string> failure = BindText(c.body, t);
    // Stops the test before the empty optional would be dereferenced below.
    ASSERT_TRUE(failure);
    EXPECT_THAT(*failure, StartsWith("schema: "));
    EXPECT_THAT(*failure, EndsWith(c.suffix));
  }
}

// The two messages for lists differ on purpose: "Teachers=x" lacks an index and is an invalid
// path, while "Teachers.0=x" names a whole record, for which there is no converter. "Name" and
// "-1" are not decimal indexes, so they end as invalid paths too.
TEST(Bind, NestedRecordsAndLists) {
  RunCases<Class>({
      // A key of its own replaces the field's name.
      {"coordinator_id=7", nullptr, [](const Class& c) { EXPECT_EQ(c.CoordinatorID, 7u); }},
      {"Coordinator_ID=7", nullptr, [](const Class& c) { EXPECT_EQ(c.CoordinatorID, 7u); }},
      {"CoordinatorID=7", "schema: invalid path \"CoordinatorID\""},
      // Nested records.
      {"Coordinator.Name=Ada&coordinator.HOURS=3",
       {},
       [](const Class& c) {
         EXPECT_EQ(c.Coordinator.Name, "Ada");
         EXPECT_EQ(c.Coordinator.Hours, 3);
       }},
      {"Coordinator=x", "schema: converter not found for formtest.Teacher"},
      {"Coordinator=", nullptr},
      {"Coordinator.Nope=x", "schema: invalid path \"Coordinator.Nope\""},
      // Lists take an index and grow up to it.
      {"Teachers.2.Name=Ada",
       {},
       [](const Class& c) {
         // Index 2 in an empty list adds 2 - 0 + 1 = 3 records. The ASSERT keeps the lines below
         // from reading past the end if the list came out shorter.
         ASSERT_EQ(c.Teachers.size(), 3u);
         EXPECT_EQ(c.Teachers[0].Name, "");
         EXPECT_EQ(c.Teachers[2].Name, "Ada");
       }},
      {"Teachers.1.Name=a&Teachers.0.Hours=2&Teachers.1.Hours=3",
       {},
       [](const Class& c) {
         // The first key already lengthens the list to two, so the later keys find their elements
         // and the name set before stays.
         ASSERT_EQ(c.Teachers.size(), 2u);
         EXPECT_EQ(c.Teachers[0].Hours, 2);
         EXPECT_EQ(c.Teachers[1].Name, "a");
         EXPECT_EQ(c.Teachers[1].Hours, 3);
       }},
      {"Teachers.0.Classes.1.coordinator_id=4",
       {},
       [](const Class& c) {
         // Both lists grow for one key: one teacher plus two classes, three records of the budget.
         // While finding out, the teacher does not exist yet, so its inner list counts as empty.
         ASSERT_EQ(c.Teachers.size(), 1u);
         ASSERT_EQ(c.Teachers[0].Classes.size(), 2u);
         EXPECT_EQ(c.Teachers[0].Classes[1].CoordinatorID, 4u);
       }},
      {"Teachers.Name=x", "schema: invalid path \"Teachers.Name\""},
      {"Teachers=x", "schema: invalid path \"Teachers\""},
      {"Teachers.-1.Name=x", "schema: invalid path \"Teachers.-1.Name\""},
      {"Teachers.0=x", "schema: converter not found for formtest.Teacher"},
      // Nothing to set, so nothing grows.
      {"Teachers.3.Name=", nullptr, [](const Class& c) { EXPECT_TRUE(c.Teachers.empty()); }},
      {"Teachers.3.Hours=x", "schema: error converting value for \"Teachers.3.Hours\"",
       [](const Class& c) { EXPECT_TRUE(c.Teachers.empty()); }},
      {"Teachers.3.Nope=x", "schema: invalid path \"Teachers.3.Nope\"",
       [](const Class& c) { EXPECT_TRUE(c.Teachers.empty()); }},
  });
}

// Index 999 needs 1000 records and just fits; index 1000 needs 1001 and is refused. The 23-digit
// index saturates and is then capped, so it also asks for 1001 instead of wrapping around.
TEST(Bind, GrowsListsOnlySoFar) {
  RunCases<Class>({
      {"Teachers.999.Name=x", nullptr, [](const Class& c) { EXPECT_EQ(c.Teachers.size(), 1000u); }},
      {"Teachers.1000.Name=x",
       "schema: list index too large in \"Teachers.1000.Name\" (a form may add at most 1000 "
       "records)",
       [](const Class& c) { EXPECT_TRUE(c.Teachers.empty()); }},
      {"Teachers.99999999999999999999999.Name=x",
       "schema: list index too large in \"Teachers.99999999999999999999999.Name\" (a form may "
       "add at most 1000 records)"},
      // The cap counts over the whole form.
      {"Teachers.499.Name=x&Coordinator.Classes.500.Name=y",
       "schema: list index too large in \"Coordinator.Classes.500.Name\" (a form may add at "
       "most 1000 records)",
       [](const Class& c) {
         // The first key uses 500 of the 1000 records. Index 500 in the other list needs 501, one
         // more than is left, so that list stays empty while the first keeps its growth.
         EXPECT_EQ(c.Teachers.size(), 500u);
         EXPECT_TRUE(c.Coordinator.Classes.empty());
       }},
  });
  // Elements that are already there cost nothing.
  RunCases<Class>({{"Teachers.1500.Name=x&Teachers.2000.Name=y",
                    {},
                    [](const Class& c) {
                      ASSERT_EQ(c.Teachers.size(), 2001u);
                      EXPECT_EQ(c.Teachers[1500].Name, "x");
                    }}},
                  [] {
                    Class c;
                    // Makes 2000 the last index that exists, so both keys stay inside the list
                    // although they lie beyond the cap.
                    c.Teachers.resize(2001);
                    return c;
                  });
}

TEST(Bind, SharedPointerToRecord) {
  RunCases<Student>({
      {"Class.Name=1A&class.teachers.0.name=Ada",
       {},
       [](const Student& s) {
         // The first key allocates the Class, the second finds it and only adds a teacher. The
         // rows that fail or carry an empty value never reach the applying pass, so their pointer
         // stays null.
         ASSERT_TRUE(s.Class);
         EXPECT_EQ(s.Class->Name, "1A");
         ASSERT_EQ(s.Class->Teachers.size(), 1u);
         EXPECT_EQ(s.Class->Teachers[0].Name, "Ada");
       }},
      {"Class=x", "schema: converter not found for formtest.Class",
       [](const Student& s) { EXPECT_FALSE(s.Class); }},
      {"Class.Nope=x", "schema: invalid path \"Class.Nope\"",
       [](const Student& s) { EXPECT_FALSE(s.Class); }},
      {"Class.Name=", nullptr, [](const Student& s) { EXPECT_FALSE(s.Class); }},
      // Student has no table of keys of its own, so its nested Class keeps them.
      {"Class.coordinator_id=3",
       {},
       [](const Student& s) { EXPECT_EQ(s.Class->CoordinatorID, 3u); }},
  });
  // A record that is there already is filled, not replaced.
  auto existing = std::make_shared<Class>();
  // No key in the form names ID, so finding 4 afterwards shows that the record was kept and not
  // built anew.
  existing->ID = 4;
  RunCases<Student>({{"Class.Name=2B",
                      {},
                      [&](const Student& s) {
                        // Compares the pointers, not the contents: it must still be the same
                        // object.
                        EXPECT_EQ(s.Class, existing);
                        EXPECT_EQ(s.Class->Name, "2B");
                        EXPECT_EQ(s.Class->ID, 4u);
                      }}},
                    [&] {
                      Student s;
                      s.Class = existing;
                      return s;
                    });
}

TEST(Bind, SharedReadOnlyRecordIsCopiedBeforeItIsSet) {
  auto shared = std::make_shared<Class>();
  shared->ID = 4;
  shared->Name = "1A";
  // Points to the same object as shared, only read-only, so a write that went past the copy would
  // show up through given.
  const std::shared_ptr<const Class> given = shared;
  auto lesson = [&] {
    Lesson l;
    l.Class = given;
    return l;
  };
  RunCases<Lesson>({{"Class.Name=2B",
                     {},
                     [&](const Lesson& l) {
                       // The field now points to a copy, which carries the ID of 4 along with the
                       // new name. The failing row below must keep the original pointer, since the
                       // copy is made only when a value is really set.
                       EXPECT_NE(l.Class, given);
                       EXPECT_EQ(l.Class->Name, "2B");
                       EXPECT_EQ(l.Class->ID, 4u);
                     }},
                    {"Class.Nope=x", "schema: invalid path \"Class.Nope\"",
                     [&](const Lesson& l) { EXPECT_EQ(l.Class, given); }}},
                   lesson);
  // Checked after both rows, because they all started from this one object.
  EXPECT_EQ(given->Name, "1A");
  // These lessons start as Lesson{} without the shared record, so there is nothing to copy from.
  RunCases<Lesson>(
      {{"class.name=3C", {}, [](const Lesson& l) { EXPECT_EQ(l.Class->Name, "3C"); }}});
}

// Keys come both as %XX and as raw bytes, which the parser passes through alike. Some literals are
// cut in two because a \x escape takes in every hex digit that follows: without the cut, the "E"
// or "d" behind it would become part of the escape.
TEST(Bind, UnicodeCaseFolding) {
  RunCases<Intl>({
      // Greek and Cyrillic capitals against keys in lower case; final sigma folds like sigma.
      {"%CE%8C%CE%9D%CE%9F%CE%9C%CE%91=1", nullptr, [](const Intl& r) { EXPECT_EQ(r.Onoma, "1"); }},
      {"\xce\x9a\xce\x8c\xce\xa3\xce\x9c\xce\x9f\xce\xa3=2",
       {},
       [](const Intl& r) { EXPECT_EQ(r.Kosmos, "2"); }},
      {"\xd0\x98\xd0\x9c\xd0\xaf=3", nullptr, [](const Intl& r) { EXPECT_EQ(r.Imya, "3"); }},
      // Capital sharp s folds to the sharp s, not to "ss".
      {"STRA\xe1\xba\x9e"
       "E=4",
       {},
       [](const Intl& r) { EXPECT_EQ(r.Strasse, "4"); }},
      {"STRASSE=4", "schema: invalid path \"STRASSE\""},
      // The Kelvin sign folds to k, the long s to s.
      {"\xe2\x84\xaaind=5", nullptr, [](const Intl& r) { EXPECT_EQ(r.Kind, "5"); }},
      {"STRA\xc3\x9f"
       "E=6",
       {},
       [](const Intl& r) { EXPECT_EQ(r.Strasse, "6"); }},
      // Dotted and dotless i have no simple folding to i.
      {"\xc4\xb0"
       "d=7",
       "schema: invalid path \"İd\""},
      {"\xc4\xb1"
       "d=7",
       "schema: invalid path \"ıd\""},
      // Bytes that are not UTF-8 match nothing.
      {"I%FF=8", "schema: invalid path \"I\\xff\""},
  });
  // The same folding holds for keys that are plain field names. An accented letter is not folded
  // to its base letter, so the second key finds no field, and the message shows it decoded.
  Teacher t;
  EXPECT_EQ(BindText("\xc5\xbf"
                     "urname=L&NAM%C3%8B=x",
                     t),
            "schema: invalid path \"NAMË\"");
  EXPECT_EQ(t.Surname, "L");
}

// Quotes, backslashes, control characters and invisible code points are escaped, while a printable
// letter such as é stays as it is. Invalid UTF-8 is shown byte by byte: in "%C3%28" only the first
// byte is escaped and the "(" after it is kept. For a number the message names the key but not the
// value.
TEST(Bind, QuotesKeysInMessages) {
  struct {
    const char* body;
    const char* failure;
  } cases[] = {
      {"a%22b%5Cc=1", R"(schema: invalid path "a\"b\\c")"},
      {"%07%08%09%0A%0B%0C%0D=1", R"(schema: invalid path "\a\b\t\n\v\f\r")"},
      {"%00%1F%7F=1", R"(schema: invalid path "\x00\x1f\x7f")"},
      {"%C3%A9%E2%80%8B%C2%85%F4%8F%BF%BF=1",
       "schema: invalid path \"\xc3\xa9\\u200b\\u0085\\U0010ffff\""},
      {"%C3%28%ED%A0%80=1", R"(schema: invalid path "\xc3(\xed\xa0\x80")"},
      {"Hours.%0A=1", R"(schema: invalid path "Hours.\n")"},
      {"Hours=%0A", R"(schema: error converting value for "Hours")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Teacher t;
    EXPECT_EQ(BindText(c.body, t), c.failure);
  }
}

// A body of another type is no failure: it yields no values, so BindBody returns normally and the
// record keeps its empty name and zero hours. The last row guards against comparing only the
// beginning of the type.
TEST(BindBody, OnlyUrlEncodedBodiesBind) {
  struct {
    const char* content_type;
    bool binds;
  } cases[] = {
      {"application/x-www-form-urlencoded", true},
      {"Application/X-WWW-Form-URLEncoded; charset=UTF-8", true},
      {" application/x-www-form-urlencoded ;charset=utf-8", true},
      {"multipart/form-data; boundary=xyz", false},
      {"application/json", false},
      {"text/plain", false},
      {"", false},
      {"application/x-www-form-urlencodedx", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content_type);
    Teacher t;
    lib::form::BindBody(c.content_type, "Name=Ada&Hours=3", t);
    EXPECT_EQ(t.Name, c.binds ? "Ada" : "");
    EXPECT_EQ(t.Hours, c.binds ? 3 : 0);
  }
}

TEST(BindBody, FailuresThrow) {
  const std::string_view form = "application/x-www-form-urlencoded";
  // Turns the exception into its text, copied before the exception is gone. An exception of
  // another type is not caught and fails the test.
  auto failure = [&](const std::string& body) -> std::string {
    Teacher t;
    try {
      lib::form::BindBody(form, body, t);
    } catch (const lib::Error& e) {
      return e.what();
    }
    // Matches none of the expected texts, so a call that does not throw fails the comparison.
    return "no failure";
  };
  EXPECT_EQ(failure("foo=1"), "schema: invalid path \"foo\"");
  EXPECT_EQ(failure("Name=%zz"), "invalid URL escape \"%zz\"");
  // Pairs and keys are split off before they are decoded, so the escape ends at the "=" and the
  // message shows just "%4".
  EXPECT_EQ(failure("Name=a&x%4=1"), "invalid URL escape \"%4\"");
  EXPECT_EQ(failure("Name=%"), "invalid URL escape \"%\"");

  std::string body = "Name=";
  // Fills the body to exactly the limit, which is still accepted. "Name=" takes 5 of those bytes,
  // leaving the rest as the value; the one byte added below is what tips it over.
  body.resize(lib::form::kMaxBodyBytes, 'a');
  Teacher t;
  lib::form::BindBody(form, body, t);
  EXPECT_EQ(t.Name.size(), lib::form::kMaxBodyBytes - 5);
  body += 'a';
  EXPECT_THAT(failure(body), HasSubstr("form body too large"));
  // Only form bodies are limited here.
  EXPECT_NO_THROW(lib::form::BindBody("multipart/form-data; boundary=x", body, t));
}

// The parser keeps the order and both values of "a"; picking the last one is left to Bind. "&&"
// holds an empty pair and is skipped, but "=z" stays as a pair with an empty key. "%26" is decoded
// only after splitting, so it ends up inside the key "h&", and "c=x=y" is cut at its first "="
// alone.
TEST(ParseUrlEncoded, SplitsAndDecodes) {
  const lib::form::Values want = {{"a", "1"},  {"b", ""}, {"c", "x=y"}, {"d e", "f g"},
                                  {"h&", "é"}, {"", "z"}, {"a", "2"}};
  EXPECT_EQ(lib::form::ParseUrlEncoded("a=1&b&&c=x=y&d+e=f%20g&h%26=%C3%A9&=z&a=2"), want);
  EXPECT_TRUE(lib::form::ParseUrlEncoded("").empty());
  EXPECT_THROW(lib::form::ParseUrlEncoded("a=%g1"), lib::Error);
}

}  // namespace
