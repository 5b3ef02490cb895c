// Creating entities from import records, kind by kind, and the import loop, on the real database.
#include <gtest/gtest.h>

#include "support/database.h"
#include "support/model.h"

#include <functional>

#include <fmt/format.h>

#include "datasource/edt/edt.h"
#include "orm/import.h"
#include "orm/migrate.h"

using datasource::ImportRecord;
using Strings = std::vector<std::string>;

namespace {

// Each test starts from the state SetUp builds, so expected ids, counts and joined lists hold no
// rows of another test. Query results are compared as one text with the rows joined by ";", as in
// "Ada;Alan", and no rows give an empty text.
class ImportTest : public ::testing::Test {
 protected:
  // The mail domain outlives a test and one test below changes it, so it is set again here;
  // otherwise the expected e-mail addresses would depend on the order the tests run in.
  void SetUp() override {
    REQUIRE_TEST_DB();
    test_support::UseFreshModel("orm_import");
    orm::SetMailDomain("school.example");
  }

  static void Sql(const std::string& sql) { orm::currDB.Exec(sql); }

  static std::string Text(const std::string& sql) { return test_support::Column(sql); }

  // Every row of every table the import can write, so a refused record can be seen to leave it.
  static std::string Everything() {
    // The snapshot holds a row count per table, as in "classes=0 subjects=0 ", so two equal
    // snapshots mean that no row was added or removed, not that the values inside the rows are
    // unchanged.
    std::string out;
    for (const char* table : {"classes", "subjects", "teachers", "students", "departments",
                              "the_bosses", "administratives", "directors", "department_teachers"})
      out += std::string(table) + "=" + Text(std::string("SELECT COUNT(*) FROM ") + table) + " ";
    return out;
  }

  // Flattens the outcome of one record to its message: nullopt means it was stored. The failure's
  // count of created rows is dropped here; the tests that need it call orm::Import instead.
  template <typename T>
  static std::optional<std::string> Create(const ImportRecord& record) {
    auto failure = orm::Kind<T>().Create(orm::currDB, record);
    if (!failure) return std::nullopt;
    return failure->message;
  }

  // Stores through currDB directly, so the setup does not depend on the import under test. Create
  // fills in the ID, which the callers use for links.
  static std::uint64_t NewSubject(const std::string& name) {
    orm::Subject s;
    s.Name = name;
    orm::currDB.Create(s);
    return s.ID;
  }

  // Only name and surname are set; the username that the head test searches for comes from storing
  // the record. The subject links are written afterwards in plain SQL because they need the new
  // teacher's ID.
  static std::uint64_t NewTeacher(const std::string& name, const std::string& surname,
                                  const std::vector<std::uint64_t>& subjects = {}) {
    orm::Teacher t;
    t.Name = name;
    t.Surname = surname;
    orm::currDB.Create(t);
    for (std::uint64_t s : subjects)
      Sql(fmt::format("INSERT INTO teacher_subjects (teacher_id, subject_id) VALUES ({}, {})", t.ID,
                      s));
    return t.ID;
  }
};

TEST_F(ImportTest, MissingKeysAreRefusedWithTheKindsMessageBeforeAnythingIsStored) {
  const std::string empty = Everything();
  const ImportRecord name{{"name", "Ada"}};
  const ImportRecord surname{{"surname", "Byron"}};
  // Keys count only under their exact names, so these two leave both name and surname missing. For
  // a teacher that also shows the order of the checks: name is reported first.
  const ImportRecord neither{{"NOME", "Ada"}, {"COGNOME", "Byron"}};
  struct Case {
    const char* what;
    // Each attempt is held back in a function so that it runs inside the loop, directly before its
    // own snapshot. Calling Create while the array is built would run them all first, and a stray
    // row could not be tied to its case.
    std::function<std::optional<std::string>()> create;
    const char* message;  // nullptr: any failure with a message
  };
  const Case cases[] = {
      {"class", [&] { return Create<orm::Class>(neither); },
       "Error in creating class: field name is empty"},
      {"subject", [&] { return Create<orm::Subject>(neither); },
       "Error in updating subject: field name is empty"},
      {"teacher without both", [&] { return Create<orm::Teacher>(neither); },
       "Error in creating teacher: field name is empty"},
      {"teacher without name", [&] { return Create<orm::Teacher>(surname); },
       "Error in creating teacher: field name is empty"},
      {"teacher without surname", [&] { return Create<orm::Teacher>(name); },
       "Error in creating teacher: field surname is empty"},
      {"student without name", [&] { return Create<orm::Student>(surname); },
       "Error in creating student: field name is empty"},
      {"student without surname", [&] { return Create<orm::Student>(name); },
       "Error in creating student: field surname is empty"},
      {"director without name", [&] { return Create<orm::Director>(surname); },
       "Error in creating director: field name is empty"},
      {"director without surname", [&] { return Create<orm::Director>(name); },
       "Error in creating director: field surname is empty"},
      {"department without name", [&] { return Create<orm::Department>(neither); },
       "Error in updating subject: field name is empty"},
      {"administrative without surname", [&] { return Create<orm::Administrative>(name); },
       nullptr},
      {"administrative without name", [&] { return Create<orm::Administrative>(surname); },
       nullptr},
      {"head without surname",
       [&] {
         return Create<orm::TheBoss>({{"role", "boss"}, {"name", "Ada"}});
       },
       nullptr},
      {"head without name",
       [&] {
         return Create<orm::TheBoss>({{"role", "boss"}, {"surname", "Byron"}});
       },
       nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> failure = c.create();
    // Asserted rather than expected, because the lines below dereference the optional.
    ASSERT_TRUE(failure) << c.what;
    if (c.message) {
      EXPECT_EQ(*failure, c.message) << c.what;
    } else {
      EXPECT_FALSE(failure->empty()) << c.what;
    }
    // Compared after each case, so that a kind which stores a row before refusing is named in the
    // output.
    EXPECT_EQ(Everything(), empty) << c.what;
  }
}

TEST_F(ImportTest, APresentValueThatIsNoTextIsRefusedAndTheEmptyTextIsPresent) {
  const std::string empty = Everything();
  // The key is there but holds a list, which must be refused just as a missing key is, for every
  // kind that reads it.
  const ImportRecord list_name{{"name", Strings{"Ada"}}, {"surname", "Byron"}};
  // The braces are evaluated in full before the first pass, so all eight attempts have already run
  // when the loop starts checking. Seven of them fail on the name, the last on the surname.
  for (auto failure :
       {Create<orm::Class>(list_name), Create<orm::Subject>(list_name),
        Create<orm::Teacher>(list_name), Create<orm::Student>(list_name),
        Create<orm::Director>(list_name), Create<orm::Administrative>(list_name),
        Create<orm::Department>(list_name),
        Create<orm::TheBoss>({{"role", "boss"}, {"name", "Ada"}, {"surname", Strings{"Byron"}}})}) {
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
  }
  // This has to come before the accepted records below, which do add rows.
  EXPECT_EQ(Everything(), empty);

  EXPECT_EQ(Create<orm::Class>({{"name", ""}}), std::nullopt);
  EXPECT_EQ(Create<orm::Teacher>({{"name", ""}, {"surname", ""}}), std::nullopt);
  EXPECT_EQ(Text("SELECT CONCAT('[', name, ']') FROM classes"), "[]");
  EXPECT_EQ(Text("SELECT CONCAT_WS(' ', username, email) FROM teachers"), ". .@school.example");
}

TEST_F(ImportTest, EachKindStoresItsFieldsAndItsDerivedCredential) {
  // Holds a leading space, an inner space, an apostrophe and an unknown key at once: the first
  // three must survive in the stored names but not in the username, and the last must not cause a
  // refusal.
  const ImportRecord person{{"name", " Mary Ann"}, {"surname", "D'Arcy"}, {"extra", "ignored"}};
  const std::string username = "maryann.darcy";
  // Comparing with a freshly generated password works only while the same username gives the same
  // result on every call.
  const std::string password = orm::Credential::GenerateSaltedPassword(username);
  ASSERT_EQ(Create<orm::Class>({{"name", " 1A "}, {"extra", "x"}}), std::nullopt);
  ASSERT_EQ(Create<orm::Subject>({{"name", "Math "}}), std::nullopt);
  ASSERT_EQ(Create<orm::Teacher>(person), std::nullopt);
  ASSERT_EQ(Create<orm::Student>(person), std::nullopt);
  ASSERT_EQ(Create<orm::Director>(person), std::nullopt);
  ASSERT_EQ(Create<orm::Administrative>(person), std::nullopt);
  ASSERT_EQ(Create<orm::TheBoss>({{"role", "boss"}, {"name", " Mary Ann"}, {"surname", "D'Arcy"}}),
            std::nullopt);

  // Texts are stored as they stand, untrimmed.
  EXPECT_EQ(Text("SELECT CONCAT('[', name, ']', coordinator_id, minuter_id) FROM classes"),
            "[ 1A ]00");
  // A reference that was not given is stored as 0, not NULL; with a NULL argument CONCAT would
  // give NULL instead of "[Math ]0".
  EXPECT_EQ(Text("SELECT CONCAT('[', name, ']', department_id) FROM subjects"), "[Math ]0");
  // A teacher is the one kind here that gets an e-mail address derived from its username; the four
  // tables checked next keep that column empty.
  EXPECT_EQ(
      Text("SELECT CONCAT_WS('|', name, surname, username, password, email, hours, "
           "the_boss_id) FROM teachers"),
      " Mary Ann|D'Arcy|" + username + "|" + password + "|" + username + "@school.example|0|0");
  // The inner CONCAT matters: CONCAT_WS silently skips a NULL, and CONCAT turns NULL if either
  // argument is. The "[]" therefore shows that e-mail and telephone number are empty texts rather
  // than NULL.
  for (const char* table : {"students", "directors", "the_bosses", "administratives"}) {
    EXPECT_EQ(Text(std::string("SELECT CONCAT_WS('|', name, surname, username, password, "
                               "CONCAT('[', email, telephone_number, ']'), created_at IS NOT NULL) "
                               "FROM ") +
                   table),
              " Mary Ann|D'Arcy|" + username + "|" + password + "|[]|1")
        << table;
  }
}

TEST_F(ImportTest, TeacherContractHoursAreOptionalWholeNumbers) {
  // Blanks around the number are accepted, and an empty text counts as no hours given, so the
  // three rows hold 18, 6 and 0.
  for (const char* hours : {"18", " 6 ", ""})
    ASSERT_EQ(Create<orm::Teacher>({{"name", "A"}, {"surname", hours}, {"hours", hours}}),
              std::nullopt)
        << hours;
  // GROUP_CONCAT builds a single row with its own separator, hence commas here and not the ";"
  // between rows.
  EXPECT_EQ(Text("SELECT GROUP_CONCAT(hours ORDER BY id) FROM teachers"), "18,6,0");
  // The refused texts cover a sign, an exponent, a word, a fraction and a size: "1000" is a whole
  // number, so there is an upper limit too.
  for (const char* bad : {"-5", "1e3", "six", "4.5", "1000"}) {
    auto failure = Create<orm::Teacher>({{"name", "B"}, {"surname", "C"}, {"hours", bad}});
    ASSERT_TRUE(failure) << bad;
    // The message quotes the text as it was given, so the faulty record can be found in the
    // source.
    EXPECT_EQ(*failure, std::string("Error in creating teacher: the contract hours \"") + bad +
                            "\" are not a whole number of hours");
  }
  // The three accepted teachers are still the only ones, so none of the five refusals left a row.
  EXPECT_EQ(Text("SELECT COUNT(*) FROM teachers"), "3");
}

TEST_F(ImportTest, AdministrativeRoleComesFromTheTableOfRoleTextsComparedExactly) {
  struct Case {
    // Optional, so that a record without the key can be told from one whose role is empty; both
    // end up with code 6.
    std::optional<datasource::ImportValue> role;
    int code;
  };
  // Codes 0 to 5 need the exact text. A capital, a leading space, an empty text, a list or no role
  // at all is not refused but falls back to 6.
  const Case cases[] = {
      {"personal_administrator", 0},
      {"teaching_administrator", 1},
      {"dsga", 2},
      {"school_caretaker", 3},
      {"technical_assistant", 4},
      {"librarian", 5},
      {"Librarian", 6},
      {" librarian", 6},
      {"", 6},
      {Strings{"librarian"}, 6},
      {std::nullopt, 6},
  };
  // Grows in the order the records are created, which is also id order, so it ends as
  // "0;1;2;3;4;5;6;6;6;6;6" and one query can check all the rows.
  std::string expected;
  for (const Case& c : cases) {
    ImportRecord record{{"name", "A"}, {"surname", "B"}};
    if (c.role) record.emplace("role", *c.role);
    ASSERT_EQ(Create<orm::Administrative>(record), std::nullopt);
    expected += (expected.empty() ? "" : ";") + std::to_string(c.code);
  }
  EXPECT_EQ(Text("SELECT role FROM administratives ORDER BY id"), expected);
}

TEST_F(ImportTest, ImportCreatesEveryRecordInOrderAndImportingTwiceDoubles) {
  edt::EDT source(
      {{{"name", "Ada"}, {"surname", "Byron"}}, {{"name", "Alan"}, {"surname", "Turing"}}});
  ASSERT_EQ(orm::Import(orm::Kind<orm::Teacher>(), source), std::nullopt);
  // The same source object is read again, so an import must not use up its records. The second
  // pass also shows that equal usernames are allowed in the table.
  ASSERT_EQ(orm::Import(orm::Kind<orm::Teacher>(), source), std::nullopt);
  EXPECT_EQ(Text("SELECT username FROM teachers ORDER BY id"),
            "ada.byron;alan.turing;ada.byron;alan.turing");

  // A source without records is a success that stores nothing, not a failure.
  edt::EDT nothing(std::vector<ImportRecord>{});
  EXPECT_EQ(orm::Import(orm::Kind<orm::Class>(), nothing), std::nullopt);
  EXPECT_EQ(Text("SELECT COUNT(*) FROM classes"), "0");
}

TEST_F(ImportTest, ImportStopsAtTheFirstRefusalAndKeepsTheRowsBeforeIt) {
  // The third record lacks a surname and the fourth is complete, so the fourth would be stored if
  // the loop carried on after a refusal.
  edt::EDT source({{{"name", "Ada"}, {"surname", "Byron"}},
                   {{"name", "Alan"}, {"surname", "Turing"}},
                   {{"name", "Grace"}},
                   {{"name", "Edsger"}, {"surname", "Dijkstra"}}});
  auto failure = orm::Import(orm::Kind<orm::Teacher>(), source);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "Error in creating teacher: field surname is empty");
  // Counts the rows stored before the refusal, here Ada and Alan. They stay in the table, so
  // running the corrected source again from the start would store them twice.
  EXPECT_EQ(failure->created, 2u);
  EXPECT_EQ(Text("SELECT name FROM teachers ORDER BY id"), "Ada;Alan");
}

TEST_F(ImportTest, AFailedStoreEndsCreateWithTheDatabasesError) {
  // Strict mode refuses a value longer than its column: that must not pass for success.
  edt::EDT source({{{"name", "1A"}}, {{"name", std::string(300, 'x')}}, {{"name", "1B"}}});
  // The name of 300 characters does not fit the varchar(255) that text fields get. The first class
  // is stored, the second is refused by the database and "1B" is not tried.
  auto failure = orm::Import(orm::Kind<orm::Class>(), source);
  ASSERT_TRUE(failure);
  // Only a fragment is matched, since the rest of the wording belongs to the database server.
  EXPECT_NE(failure->message.find("too long"), std::string::npos) << failure->message;
  EXPECT_EQ(failure->created, 1u);
  EXPECT_EQ(Text("SELECT name FROM classes"), "1A");
}

TEST_F(ImportTest, DepartmentLinksItsTrimmedSubjectsAndEachTeacherOfThemOnce) {
  const std::uint64_t math = NewSubject("Math");
  const std::uint64_t physics = NewSubject("Physics");
  const std::uint64_t art = NewSubject("Art");
  // Reached through both subjects of the department, this teacher would be linked twice if links
  // were made per subject without removing duplicates.
  const std::uint64_t both = NewTeacher("Ada", "Byron", {math, physics});
  const std::uint64_t physicist = NewTeacher("Alan", "Turing", {physics});
  NewTeacher("Frida", "Kahlo", {art});
  NewTeacher("Nobody", "Atall");
  // Teaches Math but is marked as deleted by the update below, so it must be left out of the
  // links.
  const std::uint64_t gone = NewTeacher("Gone", "Away", {math});
  Sql(fmt::format("UPDATE teachers SET deleted_at = NOW() WHERE id = {}", gone));

  // The blanks around the names include a tab and a line feed, and both names must still find
  // their subjects.
  ASSERT_EQ(Create<orm::Department>(
                {{"name", "Science"}, {"subjects", Strings{"  Math ", "\tPhysics\n"}}}),
            std::nullopt);
  const std::string department = Text("SELECT id FROM departments WHERE name = 'Science'");
  ASSERT_FALSE(department.empty());
  EXPECT_EQ(Text("SELECT CONCAT(name, '=', department_id) FROM subjects ORDER BY id"),
            "Math=" + department + ";Physics=" + department + ";Art=0");
  // Two rows are expected: the teacher of both subjects once and the physicist once. The art
  // teacher, the one without subjects and the deleted one are absent.
  EXPECT_EQ(
      Text("SELECT CONCAT(department_id, ':', teacher_id) FROM department_teachers ORDER BY "
           "teacher_id"),
      department + ":" + std::to_string(both) + ";" + department + ":" + std::to_string(physicist));
}

TEST_F(ImportTest, DepartmentWithAnUnknownSubjectOrNoListFailsAndKeepsWhatItStored) {
  const std::uint64_t math = NewSubject("Math");
  NewTeacher("Ada", "Byron", {math});

  // Math is listed first, so it is already linked when the second name fails. This order is what
  // makes the partial result below visible.
  auto failure =
      Create<orm::Department>({{"name", "Science"}, {"subjects", Strings{"Math", " Alchemy "}}});
  ASSERT_TRUE(failure);
  // The message quotes the name after trimming, without the blanks of the record.
  EXPECT_NE(failure->find("\"Alchemy\""), std::string::npos) << *failure;
  // The department and the link made before the unknown name stay; no teacher is linked.
  const std::string department = Text("SELECT id FROM departments WHERE name = 'Science'");
  ASSERT_FALSE(department.empty());
  EXPECT_EQ(Text("SELECT department_id FROM subjects"), department);
  // Ada teaches Math, which was linked, and yet has no row here: teachers are linked only after
  // every subject name has been found.
  EXPECT_EQ(Text("SELECT COUNT(*) FROM department_teachers"), "0");

  // A missing list and a plain text in place of one both fail, but only after the department
  // itself has been stored, hence the two rows named Letters below.
  for (const ImportRecord& record : {ImportRecord{{"name", "Letters"}},
                                     ImportRecord{{"name", "Letters"}, {"subjects", "Math"}}}) {
    failure = Create<orm::Department>(record);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
  }
  EXPECT_EQ(Text("SELECT name FROM departments ORDER BY id"), "Science;Letters;Letters");
  // The plain text "Math" was not taken as a list of one, so the subject still belongs to the
  // first department.
  EXPECT_EQ(Text("SELECT department_id FROM subjects"), department);
}

TEST_F(ImportTest, HeadRecordOrATeacherPlacedUnderTheFirstHead) {
  // Without a head, the teacher branch fails naming what it missed.
  const std::uint64_t first = NewTeacher("Mario", "Bianchi");
  // Shares the username mario.bianchi with the teacher before it, to show which of the two a
  // lookup by username picks.
  const std::uint64_t namesake = NewTeacher("Mario", "Bianchi");
  auto failure = Create<orm::TheBoss>({{"role", "teacher"}, {"username", "mario.bianchi"}});
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("head"), std::string::npos) << *failure;

  ASSERT_EQ(Create<orm::TheBoss>({{"role", "boss"}, {"name", "Anna"}, {"surname", "Rossi"}}),
            std::nullopt);
  ASSERT_EQ(Create<orm::TheBoss>({{"role", "boss"}, {"name", "Bea"}, {"surname", "Verdi"}}),
            std::nullopt);
  EXPECT_EQ(Text("SELECT username FROM the_bosses ORDER BY id"), "anna.rossi;bea.verdi");
  const std::string head = Text("SELECT MIN(id) FROM the_bosses");
  // Taken before any teacher is placed and compared at the end, to show that placing neither
  // touches a head nor adds one.
  const std::string head_row = Text("SELECT CONCAT_WS('|', updated_at, name) FROM the_bosses");

  // A record without a role takes the teacher branch as well. Heads exist by now, so what is
  // missing this time is the teacher, and the message quotes the username.
  failure = Create<orm::TheBoss>({{"username", "no.body"}});
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("\"no.body\""), std::string::npos) << *failure;

  // Placing saves the teacher, so its update rules run: the e-mail follows the new domain.
  orm::SetMailDomain("new.example");
  // Only the exact text "boss" creates a head; "Boss" leads to the teacher branch, which puts the
  // teacher under the head with the lowest id.
  ASSERT_EQ(Create<orm::TheBoss>({{"role", "Boss"}, {"username", "mario.bianchi"}}), std::nullopt);
  // The namesake keeps 0 and its old address, so only the teacher with the lower id was found and
  // saved.
  EXPECT_EQ(Text("SELECT CONCAT_WS('|', id, the_boss_id, email) FROM teachers ORDER BY id"),
            std::to_string(first) + "|" + head + "|mario.bianchi@new.example;" +
                std::to_string(namesake) + "|0|mario.bianchi@school.example");
  // A role that is no text takes the same branch.
  Sql(fmt::format("UPDATE teachers SET the_boss_id = 0 WHERE id = {}", first));
  // Name and surname are given, so this record could have made a head had the list been read as
  // the role. It must place the teacher again, which the reset to 0 just before makes visible.
  ASSERT_EQ(Create<orm::TheBoss>({{"role", Strings{"boss"}},
                                  {"username", "mario.bianchi"},
                                  {"name", "X"},
                                  {"surname", "Y"}}),
            std::nullopt);
  EXPECT_EQ(Text(fmt::format("SELECT the_boss_id FROM teachers WHERE id = {}", first)), head);
  EXPECT_EQ(Text("SELECT CONCAT_WS('|', updated_at, name) FROM the_bosses"), head_row);
}

}  // namespace
