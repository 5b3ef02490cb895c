/*
 * Pins the exact text that name cleaning, username building, password salting and teacher
 * credentials produce, comparing fixed inputs with expected outputs. The cases build on one
 * another: sanitized names form the username, and a teacher's password and mail address are
 * derived from that username.
 */
#include <gtest/gtest.h>

#include <array>

#include "orm/records.h"

using orm::Credential;

TEST(Credential, SanitizeRemovesOnlyApostrophesHyphensAndSpacesAndLowersEveryScript) {
  const std::pair<const char*, const char*> cases[] = {
      {"O' Neil-Smith", "oneilsmith"},
      {"Anne\u2011Marie", "anne\u2011marie"},    // a non-breaking hyphen stays
      {"D\u2019Arcy\tJr.", "d\u2019arcy\tjr."},  // typographic apostrophe, tab, dot stay
      {"\u00C7A\u011ELAR \u00D6ZT\u00DCRK", "\u00E7a\u011Flar\u00F6zt\u00FCrk"},
      {"\u039F\u0394\u03A5\u03A3\u03A3\u0395\u03A5\u03A3",
       "\u03BF\u03B4\u03C5\u03C3\u03C3\u03B5\u03C5\u03C3"},
      {"\u0414\u041C\u0418\u0422\u0420\u0418\u0419", "\u0434\u043C\u0438\u0442\u0440\u0438\u0439"},
      {"\u0130stanbul", "istanbul"},                 // simple mapping: one character for one
      {"\u0100\u0101\u0102", "\u0101\u0101\u0103"},  // alternating upper/lower pairs
      {"\u1C90", "\u10D0"},                          // Georgian Mtavruli
      {"\U00010400x", "\U00010428x"},                // outside the basic plane
      {"\u00DF\u1E9E", "\u00DF\u00DF"},              // sharp s, capital sharp s
      {"A\xFF"
       "B\xC3",
       "a\uFFFDb\uFFFD"},                      // bytes that are not UTF-8
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(Credential::sanitize(in), out) << in;
}

TEST(Credential, UsernameJoinsTheSanitizedNamesWithOneDot) {
  // In the fourth case the name consists of removed characters alone, so it counts as empty and
  // the surname stands by itself. Dots within a name stay, which is how "J. R." and "Doe" come to
  // have two dots in a row.
  const std::array<std::array<const char*, 3>, 6> cases = {{
      {"Mary Ann", "D'Arcy-Lopez", "maryann.darcylopez"},
      {"\u00C9lodie", "", "\u00E9lodie."},
      {"", "Aldighieri", "aldighieri"},
      {" -'", "O'Neil", "oneil"},
      {"J. R.", "Doe", "j.r..doe"},
      {"", "", "."},
  }};
  for (auto [name, surname, username] : cases) {
    Credential c;
    c.Name = name;
    c.Surname = surname;
    EXPECT_EQ(c.GenerateUsername(), username);
  }
}

TEST(Credential, SaltedPasswordIsSha1OfTextAndSaltThenSaltInBase64) {
  // Reference values computed independently (Python hashlib and base64).
  EXPECT_EQ(Credential::GenerateSaltedPassword("maryann.darcylopez"),
            "GOT44d0HCcFLJAnMgjQHyWDzUBAsYTO2");
  EXPECT_EQ(Credential::GenerateSaltedPassword(""), "Ud0plI3shIDrJqQW1vpb303QwzBtGDN1");
  // A SHA-1 digest is 20 bytes and the salt adds 4; these 24 bytes encode to 32 Base64 characters
  // without padding, however long the password is.
  EXPECT_EQ(Credential::GenerateSaltedPassword(std::string(1000, 'x')).size(), 32u);
}

TEST(Credential, TeacherCredentialFollowsTheNamesAndTheDomainSetting) {
  // The domain is a process-wide setting, so it stays in force for tests that run later in the
  // same process.
  orm::SetMailDomain("school.example");
  orm::Teacher t;
  t.Name = "Mary Ann";
  t.Surname = "D'Arcy-Lopez";
  // Filled in beforehand to show that generation replaces existing login fields.
  t.Username = "typed";
  t.Password = "typed";
  t.Email = "typed";
  t.generateCredential();
  EXPECT_EQ(t.Username, "maryann.darcylopez");
  EXPECT_EQ(t.Password, "GOT44d0HCcFLJAnMgjQHyWDzUBAsYTO2");
  EXPECT_EQ(t.Email, "maryann.darcylopez@school.example");

  orm::Teacher nameless;
  nameless.generateCredential();
  EXPECT_EQ(nameless.Email, ".@school.example");
}
