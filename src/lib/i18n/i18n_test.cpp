// Catalogues read from .mo files compiled here with msgfmt, the languages' forms, the choice
// from Accept-Language.
#include "lib/i18n/i18n.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The entry with the empty msgid is the catalogue's header. Its plural rule gives 0 for n = 1,
// choosing msgstr[0], and 1 for other counts, choosing msgstr[1].
constexpr const char* kItalian = R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\n"

msgid "Teachers"
msgstr "Insegnanti"

msgid "{1} teacher"
msgid_plural "{1} teachers"
msgstr[0] "{1} insegnante"
msgstr[1] "{1} insegnanti"
)";

// The catalogue is compiled and loaded once for the suite. The tests can share it because they
// only read it.
class Catalogues : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test runs going on at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("i18n_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_ / "it" / "LC_MESSAGES");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // msgfmt reads it.
    std::ofstream(folder_ / "it.po") << kItalian;
    std::string cmd = "msgfmt -o '" + (folder_ / "it" / "LC_MESSAGES" / "app.mo").string() + "' '" +
                      (folder_ / "it.po").string() + "'";
    // Needs msgfmt on the path. A failure here leaves the function before Load, so catalogs_ stays
    // null.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    catalogs_ = lib::i18n::Catalogs::Load(folder_.string(), "app");
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  static inline fs::path folder_;
  static inline std::shared_ptr<const lib::i18n::Catalogs> catalogs_;
};

TEST_F(Catalogues, TextsAndPluralsInEachLanguage) {
  // "en" is listed without a folder of its own. The it.po file lies beside the "it" folder and is
  // visited by Load too, but gives no tag as there is no catalogue beneath it.
  ASSERT_EQ(catalogs_->Tags(), (std::vector<std::string>{"en", "it"}));
  const lib::i18n::Language& it = *catalogs_->Find("it");
  const lib::i18n::Language& en = catalogs_->Source();
  EXPECT_EQ(it.Text("Teachers"), "Insegnanti");
  EXPECT_EQ(it.Text("Not in the catalogue"), "Not in the catalogue");
  EXPECT_EQ(en.Text("Teachers"), "Teachers");
  EXPECT_EQ(it.Plural("{1} teacher", "{1} teachers", 1), "{1} insegnante");
  EXPECT_EQ(it.Plural("{1} teacher", "{1} teachers", 2), "{1} insegnanti");
  // Without a catalogue the English rule applies: only 1 takes the singular, so 0 is plural.
  EXPECT_EQ(en.Plural("{1} teacher", "{1} teachers", 0), "{1} teachers");
}

TEST_F(Catalogues, DatesNumbersAndOrderInEachLanguage) {
  const lib::i18n::Language& it = *catalogs_->Find("it");
  const lib::i18n::Language& en = catalogs_->Source();
  EXPECT_EQ(it.Weekday(0), "lunedì");
  EXPECT_EQ(en.Weekday(0), "Monday");
  EXPECT_EQ(en.Weekday(6), "Sunday");
  EXPECT_EQ(it.Number(1234567), "1.234.567");
  EXPECT_EQ(en.Number(1234567), "1,234,567");
  // 2026-12-21 23:40 in the local zone, which the test fixes to UTC.
  setenv("TZ", "UTC", 1);
  // 1797811200 is midnight UTC on that day, and 85,200 seconds more make 23:40.
  auto at = std::chrono::system_clock::from_time_t(1797896400);
  EXPECT_EQ(it.DateTime(at), "21 dic 2026, 23:40");
  EXPECT_EQ(en.DateTime(at), "Dec 21, 2026, 23:40");
  using std::chrono::December;
  using std::chrono::year;
  EXPECT_EQ(it.Date(year(2026) / December / 21), "21 dicembre 2026");
  EXPECT_EQ(en.Date(year(2026) / December / 21), "December 21, 2026");
  // Accents and case weigh after the letters: "Élia" between "Elena" and "Ezio".
  EXPECT_LT(it.Compare("Elena", "Élia"), 0);
  EXPECT_LT(it.Compare("Élia", "Ezio"), 0);
  // A byte comparison would give the opposite order, as "E" (0x45) comes before "d" (0x64).
  EXPECT_LT(it.Compare("de Luca", "Esposito"), 0);
  EXPECT_EQ(it.Compare("Rossi", "rossi"), 0);
  EXPECT_LT(it.SortKey("Élia"), it.SortKey("Ezio"));
  // Names that differ only in case share one key, in line with Compare giving 0.
  EXPECT_EQ(it.SortKey("Rossi"), it.SortKey("ROSSI"));
}

TEST_F(Catalogues, AcceptLanguageByQualityThenOrder) {
  // Only "it" has a catalogue and "en" is the source, so "en" is wanted both when asked for and
  // when nothing matches. "IT-ch;q=0.5" wins over the earlier "en;q=0.4" by its q, after being cut
  // to its primary part and lowered. "it;q=0" and "it;q=bad" are dropped while the header is read,
  // so Italian is not chosen although it is loaded.
  const struct {
    const char* header;
    const char* want;
  } cases[] = {
      {"", "en"},
      {"it", "it"},
      {"it-IT,it;q=0.9,en;q=0.8", "it"},
      {"en-GB,it;q=0.9", "en"},
      {"fr, it;q=0.5, en;q=0.4", "it"},
      {"en;q=0.4, IT-ch;q=0.5", "it"},
      {"de, fr", "en"},
      {"it;q=0, en", "en"},
      {"it;q=bad, fr", "en"},
      {"*", "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(catalogs_->Choose(c.header).Tag(), c.want) << c.header;
}

TEST(CataloguesMissing, SourceLanguageAlone) {
  // The folder must not exist: Load is expected to return normally with the source language, not
  // to throw.
  auto catalogs = lib::i18n::Catalogs::Load("/nonexistent-folder", "app");
  EXPECT_EQ(catalogs->Tags(), (std::vector<std::string>{"en"}));
  EXPECT_EQ(catalogs->Choose("it").Tag(), "en");
  EXPECT_EQ(catalogs->Source().Text("Teachers"), "Teachers");
}

TEST(CurrentLanguage, ScopedToTheThread) {
  auto catalogs = lib::i18n::Catalogs::Load("/nonexistent-folder", "app");
  EXPECT_EQ(lib::i18n::Current(), nullptr);
  {
    lib::i18n::Scope scope(catalogs->Source());
    // Compares addresses: Current gives the very Language passed to the Scope, not a copy.
    EXPECT_EQ(lib::i18n::Current(), &catalogs->Source());
  }
  // The inner block has ended the Scope, which restores the null that was there before it.
  EXPECT_EQ(lib::i18n::Current(), nullptr);
}

}  // namespace
