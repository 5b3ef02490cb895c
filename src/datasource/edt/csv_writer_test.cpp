/*
 * Writes each case with CsvWriter, compares the text byte for byte, then reads it with CsvReader
 * and compares the fields, so a change on either side that breaks the round trip shows up. What is
 * read back differs from what went in where the writer adds an apostrophe or the reader turns a
 * quoted carriage return and line feed into a line feed.
 */
#include "datasource/edt/csv_writer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <span>
#include <string>
#include <vector>

#include "datasource/edt/csv.h"

namespace edt {
namespace {

struct WriteCase {
  const char* name;
  std::vector<std::string> fields;
  std::string text;                    // the record as written
  std::vector<std::string> read_back;  // what CsvReader makes of it
};

// +1+1 gets an apostrophe because its second sign is not a digit, while 3-1 begins with a digit
// and stays bare. A tab alone does not call for quotes, but a carriage return does, so only the
// second of the two is quoted.
const WriteCase kWriteCases[] = {
    {"plain fields", {"1A", "Rossi", ""}, "1A,Rossi,\n", {"1A", "Rossi", ""}},
    {"spaces and utf-8 kept bare", {" Nicolò ", "€"}, " Nicolò ,€\n", {" Nicolò ", "€"}},
    {"comma", {"Rossi, Maria", "x"}, "\"Rossi, Maria\",x\n", {"Rossi, Maria", "x"}},
    {"quotes doubled", {"say \"hi\"", "\""}, "\"say \"\"hi\"\"\",\"\"\"\"\n", {"say \"hi\"", "\""}},
    {"line feed", {"l1\nl2"}, "\"l1\nl2\"\n", {"l1\nl2"}},
    {"carriage return", {"a\rb", "c\r"}, "\"a\rb\",\"c\r\"\n", {"a\rb", "c\r"}},
    {"crlf inside reads as lf", {"l1\r\nl2"}, "\"l1\r\nl2\"\n", {"l1\nl2"}},
    {"lone empty field quoted", {""}, "\"\"\n", {""}},
    {"formula characters get an apostrophe",
     {"=SUM(A1)", "+1+1", "-A1", "@x", "\tx"},
     "'=SUM(A1),'+1+1,'-A1,'@x,'\tx\n",
     {"'=SUM(A1)", "'+1+1", "'-A1", "'@x", "'\tx"}},
    {"quoted after the apostrophe",
     {"=HYPERLINK(\"u\",\"v\")", "\rx"},
     "\"'=HYPERLINK(\"\"u\"\",\"\"v\"\")\",\"'\rx\"\n",
     {"'=HYPERLINK(\"u\",\"v\")", "'\rx"}},
    {"signed whole numbers and lone signs",
     {"-3", "+12", "-", "3-1"},
     "-3,+12,'-,3-1\n",
     {"-3", "+12", "'-", "3-1"}},
    {"an apostrophe already there is kept alone", {"'=x", "a=b"}, "'=x,a=b\n", {"'=x", "a=b"}},
};

class CsvWriterTest : public testing::TestWithParam<WriteCase> {};

TEST_P(CsvWriterTest, WritesAndReadsBack) {
  const WriteCase& c = GetParam();
  // A header of as many fields, so the reader checks the record's field count too.
  std::vector<std::string> header(c.fields.size(), "h");
  CsvWriter writer;
  // These views point into the strings of the case and of header, which must outlive the calls to
  // Row.
  std::vector<std::string_view> fields(c.fields.begin(), c.fields.end());
  std::vector<std::string_view> heads(header.begin(), header.end());
  writer.Row(std::span(heads));
  writer.Row(std::span(fields));
  const std::string text = writer.Take();
  // The header row holds only h and commas, so the first line feed ends it, even when the record
  // under test has line feeds of its own.
  ASSERT_EQ(text.substr(text.find('\n') + 1), c.text);

  CsvReader reader(text);
  ASSERT_TRUE(reader.Next());
  ASSERT_TRUE(reader.Next()) << (reader.Fault() ? reader.Fault()->Message() : "no second record");
  EXPECT_EQ(std::vector<std::string>(reader.Fields().begin(), reader.Fields().end()), c.read_back);
  // A line feed left unquoted by the writer would give a further record or a wrong field count.
  EXPECT_FALSE(reader.Next());
  EXPECT_FALSE(reader.Fault());
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvWriterTest, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
}  // namespace edt
