/*
 * Checks how NewImporter keys the fields of each row and when it refuses a text. Tests of accepted
 * texts go through RecordsOf and compare whole records; tests of refused ones call NewImporter
 * themselves to look at the message.
 */
#include "datasource/edt/edt.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace edt {
namespace {

using datasource::HeaderMapping;
using datasource::ImportRecord;

const HeaderMapping kTeachers = {{"NOME", "name"}, {"COGNOME", "surname"}};

ImportRecord Rec(std::initializer_list<std::pair<std::string, std::string>> fields) {
  ImportRecord record;
  for (const auto& [key, value] : fields) record.emplace(key, value);
  return record;
}

std::vector<ImportRecord> RecordsOf(std::string_view text, const HeaderMapping& mapping) {
  auto source = NewImporter(text, mapping);
  if (!source) {
    // Without this failure, a refused text would pass in a test that expects no records, or in one
    // that compares two calls.
    ADD_FAILURE() << source.error().message;
    return {};
  }
  // Copied out, since the records belong to source, which ends with this function.
  return source->Records();
}

TEST(NewImporter, KeysColumnsThroughTheMappingAndKeepsUnmappedHeaders) {
  EXPECT_EQ(RecordsOf("NOME,COGNOME,Classe\nMaria,Rossi,1A\n Luca ,bianchi,\n", kTeachers),
            (std::vector{Rec({{"name", "Maria"}, {"surname", "Rossi"}, {"Classe", "1A"}}),
                         Rec({{"name", " Luca "}, {"surname", "bianchi"}, {"Classe", ""}})}));
}

TEST(NewImporter, HeadersMatchExactly) {
  // Letter case, a leading space and a byte-order mark all make another header text.
  EXPECT_EQ(RecordsOf("Nome, NOME,COGNOME\na,b,c", kTeachers),
            (std::vector{Rec({{"Nome", "a"}, {" NOME", "b"}, {"surname", "c"}})}));
  EXPECT_EQ(RecordsOf("\xEF\xBB\xBFNOME,COGNOME\r\nMaria,Rossi\r\n", kTeachers),
            (std::vector{Rec({{"\xEF\xBB\xBFNOME", "Maria"}, {"surname", "Rossi"}})}));
}

// The mapping has no entry for name or surname, so they fall back to the header text, which is the
// very key that NOME and COGNOME map to.
TEST(NewImporter, HeadersThatAreAlreadyKeysImportLikeMappedOnes) {
  EXPECT_EQ(RecordsOf("name,surname\nMaria,Rossi", kTeachers),
            RecordsOf("NOME,COGNOME\nMaria,Rossi", kTeachers));
}

TEST(NewImporter, AnEmptyMappedKeyFallsBackToTheHeaderText) {
  EXPECT_EQ(RecordsOf("NOME\nx", {{"NOME", ""}}), (std::vector{Rec({{"NOME", "x"}})}));
}

TEST(NewImporter, TheLaterColumnWinsWhenTwoGiveOneKey) {
  EXPECT_EQ(RecordsOf("a,b,a\n1,2,3", {}), (std::vector{Rec({{"a", "3"}, {"b", "2"}})}));
  // NOME maps to name and so meets the plain header name. Position decides, not which of the two
  // was mapped: y, from the second column, wins in both orders.
  EXPECT_EQ(RecordsOf("NOME,name\nx,y", kTeachers), (std::vector{Rec({{"name", "y"}})}));
  EXPECT_EQ(RecordsOf("name,NOME\nx,y", kTeachers), (std::vector{Rec({{"name", "y"}})}));
}

TEST(NewImporter, AHeaderRowAloneGivesNoRecords) {
  EXPECT_TRUE(RecordsOf("NOME,COGNOME\n", kTeachers).empty());
}

TEST(NewImporter, ATextWithoutAnyRecordFails) {
  // The reader skips empty lines, so none of these texts yields a header, and it stops without a
  // fault.
  for (const std::string_view text : {"", "\n", "\r\n\n\r\n"}) {
    const auto source = NewImporter(text, kTeachers);
    ASSERT_FALSE(source) << text.size();
    EXPECT_EQ(source.error().message, kNoHeaderRow);
  }
}

TEST(NewImporter, ACsvFaultAnywhereFailsTheWholeText) {
  // Two good rows come before the fault, and the caller still gets no records.
  const auto extra = NewImporter("NOME,COGNOME\na,b\nc,d\ne,f,g\nh,i\n", kTeachers);
  ASSERT_FALSE(extra);
  EXPECT_EQ(extra.error().message, "line 4, column 0: wrong number of fields in line");

  const auto quote = NewImporter("NOME,COGNOME\nMa\"ria,Rossi\n", kTeachers);
  ASSERT_FALSE(quote);
  EXPECT_EQ(quote.error().message, "line 2, column 2: bare \" in non-quoted-field");

  // A fault in the header row is reported as itself and not as a missing header. The opening quote
  // is column 0 and NOME fills 1 to 4, so the closing quote is column 5.
  const auto header = NewImporter("\"NOME\"x,COGNOME\n", kTeachers);
  ASSERT_FALSE(header);
  EXPECT_EQ(header.error().message, "line 1, column 5: extraneous \" in field");
}

}  // namespace
}  // namespace edt
