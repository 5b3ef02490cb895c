// Values of C++ records as templates see them, and sets shared between threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "lib/tmpl/testing/testdata.h"

namespace valuetest {

// Gives Derived one field to hide and one to promote, with texts that differ, so a rendered value
// shows which of the two members was read.
struct Base {
  std::string Name = "base";
  std::string Only = "only in base";
};
BOOST_DESCRIBE_STRUCT(Base, (), (Name, Only))

struct Other {
  int Shared = 1;
};
BOOST_DESCRIBE_STRUCT(Other, (), (Shared))

struct Another {
  int Shared = 2;
};
BOOST_DESCRIBE_STRUCT(Another, (), (Shared))

// Its own Name hides the base's; Shared, at the same depth in two bases, is nobody's.
struct Derived : Base, Other, Another {
  std::string Name = "derived";
};
BOOST_DESCRIBE_STRUCT(Derived, (Base, Other, Another), (Name))

struct Counter {
  std::int64_t N = 0;
  std::int64_t Bump() { return ++N; }  // not const: runs on a copy
};
BOOST_DESCRIBE_STRUCT(Counter, (), (N))

std::string Greet(const Counter& c, std::string who, std::uint64_t times) {
  std::string out;
  // A count of zero gives an empty string. With N = 4, "Ada" and 2 the result is "hi Ada4;hi
  // Ada4;".
  for (std::uint64_t i = 0; i < times; ++i) out += "hi " + who + std::to_string(c.N) + ";";
  return out;
}

// The order in which these fields are described is also the key order of the JSON object expected
// in TimesNullsAndCollections.
struct Stamped {
  tmpltest::Time At;
  std::optional<tmpltest::Time> Deleted;
  std::optional<tmpltest::Time> Set;
  // std::vector<bool> hands out proxy objects instead of bool references, so it needs care that
  // the other lists do not.
  std::vector<bool> Flags;
  std::map<std::string, std::vector<int>> Groups;
  double Ratio = 0.25;
};
BOOST_DESCRIBE_STRUCT(Stamped, (), (At, Deleted, Set, Flags, Groups, Ratio))

// Two records that name the same things in another order; Twice is a method of Counter.
struct First {
  std::string Name = "one";
  std::int64_t N = 1;
};
BOOST_DESCRIBE_STRUCT(First, (), (Name, N))

struct Second {
  std::int64_t N = 2;
  std::string Twice = "field";
  std::string Name = "two";
};
BOOST_DESCRIBE_STRUCT(Second, (), (N, Twice, Name))

}  // namespace valuetest

// A template of lib::tmpl can't be specialised from inside valuetest, so that namespace is closed
// before this and reopened after. It must also stand before any use that would instantiate
// Methods<Counter> implicitly.
template <>
struct lib::tmpl::Methods<valuetest::Counter> {
  static void Register(MethodTable<valuetest::Counter>& m) {
    // Three kinds of callable: a member function, a free function and a lambda. The latter two
    // take the record as their first parameter, so a template passes just what follows it: who and
    // times for Greet.
    m.Add("Bump", &valuetest::Counter::Bump)
        .Add("Greet", &valuetest::Greet)
        .Add("Twice", [](const valuetest::Counter& c) {
          valuetest::Counter copy = c;
          copy.N *= 2;
          return copy;  // a record made by the method
        });
  }
};

namespace valuetest {
namespace {

using lib::tmpl::Value;
using lib::tmpl::ValueOf;
using tmpltest::Render;
using tmpltest::RenderError;

TEST(Values, BaseFieldsArePromoted) {
  Derived d;
  EXPECT_EQ(Render("{{.Name}} {{.Only}}", ValueOf(d)), "derived only in base");
  // Printing the whole record shows the bases first, then its own field. The hidden Name and both
  // Shared values appear here although a lookup by name can't reach them.
  EXPECT_EQ(Render("{{.}}", ValueOf(d)), "{{base only in base} {1} {2} derived}");
  // The two candidates hold 1 and 2, so silently choosing either base would render a number
  // instead of this error.
  EXPECT_EQ(RenderError("{{.Shared}}", ValueOf(d)),
            "template: t.tpl:1:2: executing \"t.tpl\" at <.Shared>: can't evaluate field Shared in "
            "type valuetest.Derived");
  // A view: the template reads the record where it is.
  d.Name = "changed";
  EXPECT_EQ(Render("{{.Name}}", ValueOf(d)), "changed");
}

// A name read from rows of different record types reaches each type's own member.
TEST(Values, OneNameInRecordsOfManyTypes) {
  First first;
  Second second;
  Counter counter{3};
  // N is the second field of First but the first of Second, and the types change from row to row.
  // A member position remembered from the row before would therefore read the wrong field.
  Value rows = Value::OwnedList(
      {ValueOf(first), ValueOf(second), ValueOf(counter), ValueOf(first), ValueOf(second)});
  EXPECT_EQ(Render("{{range .}}{{.N}}{{end}}", rows), "12312");
  Value named = Value::OwnedList({ValueOf(first), ValueOf(second), ValueOf(first)});
  EXPECT_EQ(Render("{{range .}}{{.Name}}{{.N}};{{end}}", named), "one1;two2;one1;");
  // The first row does have a Name, so the error must come from the second row and name that row's
  // type.
  Value no_name = Value::OwnedList({ValueOf(first), ValueOf(counter)});
  EXPECT_EQ(RenderError("{{range .}}{{.Name}}{{end}}", no_name),
            "template: t.tpl:1:13: executing \"t.tpl\" at <.Name>: can't evaluate field Name in "
            "type valuetest.Counter");
  // For Counter the name is a method returning a whole record, 3 * 2 = 6, printed as {6}; for
  // Second it is a plain string field.
  Value twice = Value::OwnedList({ValueOf(counter), ValueOf(second), ValueOf(counter)});
  EXPECT_EQ(Render("{{range .}}{{.Twice}};{{end}}", twice), "{6};field;{6};");
}

TEST(Values, MethodsOfEachKind) {
  Counter c{4};
  // Each call increments a fresh copy of 4, so both give 5 and N is still 4 afterwards.
  EXPECT_EQ(Render("{{.Bump}} {{.Bump}} {{.N}}", ValueOf(c)), "5 5 4");
  EXPECT_EQ(Render("{{.Greet \"Ada\" 2}}", ValueOf(c)), "hi Ada4;hi Ada4;");
  // The returned record has methods of its own: 4 becomes 8, and calling Twice on that gives 16.
  EXPECT_EQ(Render("{{.Twice.N}} {{.Twice.Twice.N}}", ValueOf(c)), "8 16");
  // A negative literal is refused, not wrapped round to a huge unsigned count.
  EXPECT_EQ(RenderError("{{.Greet \"Ada\" -1}}", ValueOf(c)),
            "template: t.tpl:1:2: executing \"t.tpl\" at <.Greet>: wrong type for value; expected "
            "uint64; got int");
  EXPECT_EQ(RenderError("{{.Greet nil 1}}", ValueOf(c)),
            "template: t.tpl:1:2: executing \"t.tpl\" at <.Greet>: invalid value; expected string");
}

TEST(Values, TimesNullsAndCollections) {
  // POSIX gives the offset as what is added to local time to reach UTC, hence the minus sign for a
  // zone to the east.
  setenv("TZ", "CET-1", 1);  // a fixed zone one hour east of UTC
  tzset();
  Stamped s;
  // This is 14:07:09 UTC, which the zone set above shows as 15:07:09 +0100.
  s.At = std::chrono::sys_days(std::chrono::year(2024) / 3 / 5) + std::chrono::hours(14) +
         std::chrono::minutes(7) + std::chrono::seconds(9);
  s.Set = s.At;
  s.Flags = {true, false};
  // Inserted out of order on purpose of the check: std::map sorts by key, so a precedes b in the
  // expected texts.
  s.Groups = {{"b", {2, 3}}, {"a", {1}}};
  EXPECT_EQ(Render("{{.At}}|{{.Deleted}}|{{.Set}}", ValueOf(s)),
            "2024-03-05 15:07:09 +0100||2024-03-05 15:07:09 +0100");
  EXPECT_EQ(Render("{{if .Deleted}}deleted{{else}}live{{end}} {{.Flags}} {{.Groups}} {{.Ratio}}",
                   ValueOf(s)),
            "live [true false] map[a:[1] b:[2 3]] 0.25");
  EXPECT_EQ(Render("{{range $k, $v := .Groups}}{{$k}}{{range $v}}{{.}}{{end}}{{end}}", ValueOf(s)),
            "a1b23");
  // Inside a script the record is written as JSON: the empty optional, blank in plain text,
  // becomes null, and times take the form with a T and a colon in the offset.
  EXPECT_EQ(Render("<script>var s = {{.}};</script>", ValueOf(s)),
            "<script>var s = {\"At\":\"2024-03-05T15:07:09+01:00\",\"Deleted\":null,"
            "\"Set\":\"2024-03-05T15:07:09+01:00\",\"Flags\":[true,false],"
            "\"Groups\":{\"a\":[1],\"b\":[2,3]},\"Ratio\":0.25};</script>");
  // TZ belongs to the whole process, so without this later tests would still render times at
  // +0100.
  setenv("TZ", "UTC", 1);
  tzset();
}

// One set, many threads: executions share nothing but the set.
TEST(Values, ConcurrentExecution) {
  tmpltest::Page page = tmpltest::MakePage();
  std::shared_ptr<const lib::tmpl::File> files[] = {lib::tmpl::Parse(
      "t.tpl",
      "{{range $i, $t := .Teachers}}<a href=\"/t/{{$t.ID}}\" title=\"{{$t.Surname}}\">{{$i}}</a>"
      "{{end}}{{range .Boss.GetSubjectsByClassID 7}}{{.Name}}{{end}}<script>var x = "
      "{{.Text}};</script>")};
  auto set = lib::tmpl::Set::Build(files);
  std::string want;
  // The reference output is made before any thread starts.
  set->Execute(want, "t.tpl", ValueOf(page));
  std::vector<std::thread> threads;
  // Each thread writes its own int, so no lock is needed; the counts are read after the joins.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        std::string out;
        set->Execute(out, "t.tpl", ValueOf(page));
        if (out != want) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace valuetest
