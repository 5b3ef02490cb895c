/*
 * Runs whole texts through CsvReader and compares the records and the fault message with tables of
 * expected results. ReadAll drives a reader until Next returns false and gathers both into a Read,
 * which one suite checks for texts that read cleanly and another for texts that fault. The
 * separate tests at the end look at the reader's state after a fault and at the bound on field
 * length. Expected lines count from one; expected columns count characters, not bytes, from zero.
 */
#include "datasource/edt/csv.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace edt {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Read {
  Rows rows;
  std::string fault;  // the fault's message, empty when the whole text was read
};

// Copies the fields of a record into strings of its own before the next call to Next, so the rows
// outlast the reader. The default bound is so large that it refuses no field.
Read ReadAll(std::string_view text,
             std::size_t max_field = std::numeric_limits<std::size_t>::max()) {
  CsvReader reader(text, max_field);
  Read read;
  while (reader.Next()) read.rows.emplace_back(reader.Fields().begin(), reader.Fields().end());
  // Next returns false both at the end of the text and at a fault, so only Fault tells them apart.
  if (reader.Fault()) read.fault = reader.Fault()->Message();
  return read;
}

// A text that reads without a fault. Since the reader refuses a record whose field count differs
// from the first one's, the rows of a case are all of one length.
struct ReadCase {
  const char* name;
  std::string text;
  Rows rows;
};

// U+FFFD in UTF-8, what the reader puts in place of a bad byte. It has to stay above kReadCases,
// whose initializer uses it, as globals of one file are initialized in the order they are defined.
const std::string kFFFD = "\xEF\xBF\xBD";

// Replacement goes by byte, not by sequence: the two bytes E2 82 cut short by a comma give two
// U+FFFD, and the surrogate ED A0 80 gives three. F4 8F BF BF, the last code point, is kept, while
// F4 90 80 80, just past it, gives four.
const ReadCase kReadCases[] = {
    {"last record without line end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
    {"line feeds", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
    {"crlf is one line end", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
    {"lone carriage returns are characters", "a\rb,\r\nc,d\r", {{"a\rb", ""}, {"c", "d\r"}}},
    {"empty lines skipped", "\n\r\na,b\n\n\r\n\nc,d\n\n", {{"a", "b"}, {"c", "d"}}},
    {"space-only line is one field", "a\n  \n", {{"a"}, {"  "}}},
    {"spaces belong to fields", " a , b \n", {{" a ", " b "}}},
    {"empty fields", ",\na,\n,b", {{"", ""}, {"a", ""}, {"", "b"}}},
    {"comma at end of text", "a,b\nc,", {{"a", "b"}, {"c", ""}}},
    {"quoted comma",
     "NOME,COGNOME\n\"Rossi, Maria\",x",
     {{"NOME", "COGNOME"}, {"Rossi, Maria", "x"}}},
    {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"", {{"say \"hi\"", "\""}}},
    {"empty quoted fields", "\"\",\"\"\n\"\",x", {{"", ""}, {"", "x"}}},
    {"quoted line ends",
     "\"l1\nl2\",\"l3\r\nl4\"\r\nx,\"a\rb\"",
     {{"l1\nl2", "l3\nl4"}, {"x", "a\rb"}}},
    {"quoted field ends at end of text", "a,\"b\"", {{"a", "b"}}},
    {"doubled quote closing a field", "\"a\"\"\",b\n", {{"a\"", "b"}}},
    {"byte-order mark kept", "\xEF\xBB\xBFNOME,x", {{"\xEF\xBB\xBFNOME", "x"}}},
    {"valid utf-8 kept",
     "\xC3\xA9,\xE2\x82\xAC,\xF0\x9F\x98\x80,\xF4\x8F\xBF\xBF",
     {{"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"}}},
    {"each bad byte replaced",
     "a\xFF"
     "b,\xE2\x82,\xC0\xAF,\xED\xA0\x80,\xF4\x90\x80\x80,\x80",
     {{"a" + kFFFD + "b", kFFFD + kFFFD, kFFFD + kFFFD, kFFFD + kFFFD + kFFFD,
       kFFFD + kFFFD + kFFFD + kFFFD, kFFFD}}},
    {"bad bytes replaced in quoted fields", "\"\xFE,\xC3\"", {{kFFFD + "," + kFFFD}}},
    {"truncated sequence at end of text", "x\xF0\x9F\x98", {{"x" + kFFFD + kFFFD + kFFFD}}},
    {"empty text", "", {}},
    {"only line ends", "\n\r\n\n", {}},
};

// Failures show the text escaped rather than as the bytes of the case.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text);
}

class ReadTest : public testing::TestWithParam<ReadCase> {};

// The empty fault matters as much as the rows: without it, a reader that stopped early after the
// right rows would pass.
TEST_P(ReadTest, Fields) {
  const Read read = ReadAll(GetParam().text);
  EXPECT_EQ(read.fault, "");
  EXPECT_EQ(read.rows, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Csv, ReadTest, testing::ValuesIn(kReadCases), [](const auto& info) {
  std::string name = info.param.name;
  // Googletest takes only letters, digits and underscores in a test name, so two case names that
  // differ in punctuation alone would collide. The cast keeps a negative char away from isalnum,
  // where it is undefined.
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

// Also used by the test of the field bound, which runs a list of its own through ReadAll with a
// limit.
struct FaultCase {
  std::string text;
  std::string message;
};

// In the case of a two-byte character, a bad byte and a three-byte character before the quote,
// these take columns 0, 1 and 2, so the quote is at column 3 although six bytes precede it. A
// record that spans lines is reported at the line it starts on.
const FaultCase kFaultCases[] = {
    // Bare quotes point at the quote.
    {"a,b\"c", "line 1, column 3: bare \" in non-quoted-field"},
    {"x\n \"b\"", "line 2, column 1: bare \" in non-quoted-field"},
    {"a\r\nb\"", "line 2, column 1: bare \" in non-quoted-field"},
    {"a\rb\"", "line 1, column 3: bare \" in non-quoted-field"},
    {"\xEF\xBB\xBF\"NOME\",x", "line 1, column 1: bare \" in non-quoted-field"},
    {"\xC3\xA9\xFF\xE2\x82\xAC\"", "line 1, column 3: bare \" in non-quoted-field"},
    // Extraneous quotes point at the closing quote that something other than a field end follows.
    {"\"ab\"c,d", "line 1, column 3: extraneous \" in field"},
    {"x,\"ab\" ", "line 1, column 5: extraneous \" in field"},
    {"\"a\"\r,b", "line 1, column 2: extraneous \" in field"},
    {"h\n\"a\nb\"c", "line 3, column 1: extraneous \" in field"},
    {"\"\xC3\xA9\"\"\"x", "line 1, column 4: extraneous \" in field"},
    // A quoted field left open points at its opening quote.
    {"\"abc", "line 1, column 0: extraneous \" in field"},
    {"h,i\nx,\"ab\ncd\n", "line 2, column 2: extraneous \" in field"},
    {"\"ab\"\"", "line 1, column 0: extraneous \" in field"},
    // Wrong field counts point at the start of the record; empty lines still count as lines.
    {"a,b\nc\n", "line 2, column 0: wrong number of fields in line"},
    {"a,b\nc,d\ne,f,g", "line 3, column 0: wrong number of fields in line"},
    {"a,b\n\n\r\nc", "line 4, column 0: wrong number of fields in line"},
    {"a,b\n  \n", "line 2, column 0: wrong number of fields in line"},
    {"a,b\n\"x\ny\",z,w\n", "line 2, column 0: wrong number of fields in line"},
    {"a\n\"x\ny\"\nz,w\n", "line 4, column 0: wrong number of fields in line"},
    // The first fault stops reading, even inside a record with a wrong count.
    {"a,b\nc,d,e\"", "line 2, column 5: bare \" in non-quoted-field"},
    {"a,b\nc\nd\"", "line 2, column 0: wrong number of fields in line"},
};

// Googletest finds this overload through the argument's type, so it has to stay in the namespace
// of FaultCase.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text);
}

class FaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, Message) {
  const Read read = ReadAll(GetParam().text);
  EXPECT_EQ(read.fault, GetParam().message);
}

// Without a name generator the cases are named by their position, so one inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Csv, FaultTest, testing::ValuesIn(kFaultCases));

TEST(CsvReader, RecordsBeforeAFaultAreReadThenReadingStops) {
  CsvReader reader("a,b\nc,d\ne\"\nf,g\n");
  ASSERT_TRUE(reader.Next());
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.Fields()[1], "d");
  EXPECT_FALSE(reader.Next());
  // The failed call leaves no fields, so the record before the fault can't be taken for a new one.
  EXPECT_TRUE(reader.Fields().empty());
  ASSERT_TRUE(reader.Fault());
  EXPECT_EQ(reader.Fault()->line, 3u);
  // A fault is final: the well-formed record f,g after it is not read.
  EXPECT_FALSE(reader.Next());
}

// A field is measured as unquoted (line ends in quotes as one byte, U+FFFD for a bad byte as
// three) and refused at its start, before anything after its first byte too many is looked at.
TEST(CsvReader, AFieldLongerThanTheBoundIsRefusedWhereItStarts) {
  const std::string kTooLong = "field longer than 4 bytes";
  // With a bound of four, "ab""cd" unquotes to five bytes and two bad bytes become six. In abcde"
  // the fifth byte already breaks the bound, so the bare quote after it is not what gets reported.
  const FaultCase cases[] = {
      {"h,i\nx,abcde", "line 2, column 2: " + kTooLong},
      {"abcde\"", "line 1, column 0: " + kTooLong},
      {"ab\rcd", "line 1, column 0: " + kTooLong},
      {"h\n\"ab\"\"cd\"", "line 2, column 0: " + kTooLong},
      {"h\n\"a\r\nb,c\"", "line 2, column 0: " + kTooLong},
      {"h\n\"a\nb\nc\nd\ne\"", "line 2, column 0: " + kTooLong},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", "line 1, column 0: " + kTooLong},
      {"x,\xFF\xFF", "line 1, column 2: " + kTooLong},
  };
  for (const FaultCase& c : cases) EXPECT_EQ(ReadAll(c.text, 4).fault, c.message) << c.text;

  // Fields of exactly four bytes pass: the second takes eight bytes in the text, but unquoted it
  // is a, a line feed, b and a quote.
  const Read fits = ReadAll("abcd,\"a\r\nb\"\"\",\xC3\xA9\xC3\xA9\n,\xFF,", 4);
  EXPECT_EQ(fits.fault, "");
  EXPECT_EQ(fits.rows, (Rows{{"abcd", "a\nb\"", "\xC3\xA9\xC3\xA9"}, {"", kFFFD, ""}}));
}

}  // namespace
}  // namespace edt
