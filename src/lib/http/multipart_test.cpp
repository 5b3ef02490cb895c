/*
 * Exercises ParseMultipart and MultipartBoundary through literal bodies whose expected parts are
 * written out beside them. Well-formed bodies are checked by way of Fields and Files, malformed
 * ones by the lib::Error they must raise. The spooling tests make a folder of their own, so an
 * empty folder afterwards proves that no temporary file was left behind. In-memory parts are views
 * of the body, so each body here is a literal or a constant that outlives its form.
 */
#include "lib/http/multipart.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lib/error.h"

namespace lib::http {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// A body as a browser sends it: the file under "teachers_import", a text field, CRLF line ends.
const std::string kBody =
    "preamble to ignore\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"note\"\r\n"
    "\r\n"
    "first line\r\nsecond line\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"teachers_import\"; "
    "filename=\"C:\\fakepath\\docenti.csv\"\r\n"
    "Content-Type: text/csv\r\n"
    "\r\n"
    "NOME;COGNOME\r\nAnna;Rossi\r\n--XyZx is not a boundary\r\n"
    "--XyZ  \r\n"
    "Content-Disposition: form-data; name=\"empty\"; filename=\"e.txt\"\r\n"
    "\r\n"
    "\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"note\"\r\n"
    "\r\n"
    "again\r\n"
    "--XyZ--\r\n"
    "epilogue\r\n";

// One body covers several rules at once: text before the first boundary is ignored, a repeated
// field keeps both values in order, and blanks after a boundary, as in "--XyZ  ", do not stop it
// from ending a part.
TEST(Multipart, FieldsAndFiles) {
  MultipartForm form = ParseMultipart(kBody, "XyZ");
  // The line break inside the value stays, while the one just before "--XyZ" belongs to the
  // boundary and is dropped.
  EXPECT_EQ(form.Fields().All("note"),
            (std::vector<std::string_view>{"first line\r\nsecond line", "again"}));
  ASSERT_EQ(form.Files().size(), 2u);
  const FilePart* csv = form.File("teachers_import");
  ASSERT_NE(csv, nullptr);
  // The client sent C:\fakepath\docenti.csv, so a backslash has to count as a path separator
  // whatever the server's platform.
  EXPECT_EQ(csv->file_name, "docenti.csv");
  EXPECT_EQ(csv->content_type, "text/csv");
  EXPECT_TRUE(csv->InMemory());
  // "--XyZx" starts like the boundary but goes on with another character, so that line remains
  // file content.
  EXPECT_EQ(csv->bytes, "NOME;COGNOME\r\nAnna;Rossi\r\n--XyZx is not a boundary");
  EXPECT_EQ(csv->size, csv->bytes.size());
  // A file part without content is still a file: File finds it and Read gives an empty string.
  EXPECT_EQ(form.File("empty")->Read(), "");
  EXPECT_EQ(form.File("note"), nullptr);  // a field, not a file
}

// Lines may end in a bare LF, and a parameter value may go unquoted, as in name=a. The sv suffix
// matters: the content holds a NUL byte, at which a plain C string would end and cut the body
// short.
TEST(Multipart, BareLineFeedsAndEmptyForm) {
  MultipartForm form = ParseMultipart(
      "--b\nContent-Disposition: form-data; name=a\n\n1\n--b\n"
      "Content-Disposition: form-data; name=\"f\"; filename=\"x/y.bin\"\n\n\x00\xff\n--b--"sv,
      "b");
  EXPECT_EQ(form.Fields().Get("a"), "1");
  EXPECT_EQ(form.File("f")->file_name, "y.bin");
  // The explicit length 2 keeps the NUL byte in the expected value; the LF before "--b--" is not
  // part of the content.
  EXPECT_EQ(form.File("f")->bytes, std::string("\x00\xff", 2));
  // A closing boundary alone is a valid form with no parts, unlike a body with no boundary at all,
  // which fails.
  EXPECT_TRUE(ParseMultipart("--b--\r\n", "b").Files().empty());
}

// The first three parts are dropped without an error: one is an attachment, one has no name and
// one has no Content-Disposition. Only "ok" with the value 4 remains.
TEST(Multipart, SkipsPartsThatAreNotNamedFormData) {
  MultipartForm form = ParseMultipart(
      "--b\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\n1\r\n"
      "--b\r\nContent-Disposition: form-data\r\n\r\n2\r\n"
      "--b\r\nX-Other: 1\r\n\r\n3\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"ok\"\r\n\r\n4\r\n--b--",
      "b");
  EXPECT_EQ(form.Fields().Entries(), (std::vector<Values::Entry>{{"ok", "4"}}));
}

TEST(Multipart, LargeFilesAreSpooledAndRemovedWithTheForm) {
  // The process id in the folder name keeps test runs going on at the same time out of each
  // other's files.
  fs::path dir =
      fs::temp_directory_path() / ("solvia-multipart-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string big(1000, 'x');
  const std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"small\"; filename=\"s\"\r\n\r\nsmall\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"big\"; filename=\"b\"\r\n\r\n" +
      big + "\r\n--b--";
  // Declared outside the inner block so that the path can still be checked once the form is gone.
  fs::path spooled;
  {
    // With a budget of 100 bytes, the 5-byte file stays in memory and the 1000-byte one goes to a
    // file in dir.
    MultipartForm form = ParseMultipart(body, "b", {.max_memory = 100, .temp_dir = dir});
    EXPECT_TRUE(form.File("small")->InMemory());
    const FilePart* part = form.File("big");
    ASSERT_FALSE(part->InMemory());
    spooled = part->path;
    EXPECT_EQ(spooled.parent_path(), dir);
    EXPECT_TRUE(fs::exists(spooled));
    EXPECT_EQ(part->size, big.size());
    EXPECT_EQ(part->Read(), big);
    // Both forms die at the end of the block, so the moved-from one must no longer count the file
    // as its own; the check below shows that the move itself did not delete it.
    MultipartForm moved = std::move(form);  // the new owner keeps the file
    EXPECT_TRUE(fs::exists(spooled));
  }
  EXPECT_FALSE(fs::exists(spooled));
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

// The 50-byte file exceeds the budget of 10, and the header line without a colon comes after it.
// The exception leaves the caller without a form, so the parser itself has to clean up what it had
// already written.
TEST(Multipart, SpooledFilesAreRemovedWhenALaterPartIsMalformed) {
  fs::path dir = fs::temp_directory_path() / ("solvia-multipart-bad-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f\"\r\n\r\n" +
      std::string(50, 'y') + "\r\n--b\r\nno colon here\r\n\r\nz\r\n--b--";
  EXPECT_THROW(ParseMultipart(body, "b", {.max_memory = 10, .temp_dir = dir}), lib::Error);
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

TEST(Multipart, MalformedBodiesFail) {
  const std::string_view cases[] = {
      "",
      "no boundary at all",
      "--other\r\n\r\nx\r\n--other--",
      "--b\r\nContent-Disposition: form-data; name=a\r\n\r\nno end",         // no closing boundary
      "--b\r\nContent-Disposition: form-data; name=a\r\n",                   // headers never end
      "--b\r\nContent-Disposition: form-data; name=a\r\n\r\n1\r\n--bb\r\n",  // not a boundary
      "--b\r\nbroken header\r\n\r\n1\r\n--b--",
      "--b\r\n: no name\r\n\r\n1\r\n--b--",
      "--b\r\n continuation first\r\n\r\n1\r\n--b--",
  };
  // Streaming the body into the assertion shows which case failed.
  for (std::string_view body : cases) EXPECT_THROW(ParseMultipart(body, "b"), lib::Error) << body;
}

TEST(MultipartBoundary, FromContentType) {
  // The dashes at the front are part of the boundary value and must be kept; the "--" that marks a
  // delimiter line comes on top of them.
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=----WebKitFormBoundary7MA4"),
            "----WebKitFormBoundary7MA4");
  // The media type matches in any letter case, and the quotes are removed while the space inside
  // them stays.
  EXPECT_EQ(MultipartBoundary("Multipart/Form-Data;boundary=\"a b\""), "a b");
  struct Case {
    std::string_view type, message;
  };
  // An unterminated quote spoils the whole header, so it gets the same message as a wrong type; an
  // empty boundary counts as a missing one.
  const Case cases[] = {
      {"", "request Content-Type isn't multipart/form-data"},
      {"application/x-www-form-urlencoded", "request Content-Type isn't multipart/form-data"},
      {"multipart/form-data; boundary=\"unterminated",
       "request Content-Type isn't multipart/form-data"},
      {"multipart/form-data", "no multipart boundary param in Content-Type"},
      {"multipart/form-data; boundary=\"\"", "no multipart boundary param in Content-Type"},
  };
  for (const Case& c : cases) {
    try {
      MultipartBoundary(c.type);
      // Reached only when nothing was thrown; without it such a case would pass unnoticed.
      ADD_FAILURE() << c.type;
    } catch (const lib::Error& e) {
      EXPECT_EQ(e.what(), c.message) << c.type;
    }
  }
}

}  // namespace
}  // namespace lib::http
