/*
 * Builds CSV text in one growing buffer. Row separates the fields with commas and ends the record
 * with a line feed, handing each field to Field, which adds the apostrophe against formulas first
 * and decides on quotes from the result, so that the apostrophe lands inside the quotes.
 */
#include "datasource/edt/csv_writer.h"

#include <algorithm>

namespace edt {
namespace {

bool IsSignedNumber(std::string_view field) {
  // Without this check a lone sign would pass, since all_of over no characters is true. The first
  // character is not tested; StartsFormula calls this only after seeing a sign.
  if (field.size() < 2) return false;
  return std::all_of(field.begin() + 1, field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool StartsFormula(std::string_view field) {
  if (field.empty()) return false;
  switch (field.front()) {
    case '=':
    case '@':
    case '\t':
    case '\r':
      return true;
    case '+':
    case '-':
      return !IsSignedNumber(field);
    default:
      return false;
  }
}

// The field with an apostrophe in front where a spreadsheet would take it for a formula.
std::string NeutralizeFormula(std::string_view field) {
  std::string out;
  if (StartsFormula(field)) out.push_back('\'');
  out.append(field);
  return out;
}

}  // namespace

void CsvWriter::Row(std::span<const std::string_view> fields) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) text_.push_back(',');
    first = false;
    Field(field, fields.size() == 1);
  }
  text_.push_back('\n');
}

void CsvWriter::Field(std::string_view field, bool only) {
  const std::string text = NeutralizeFormula(field);
  const bool quote = text.find_first_of(",\"\n\r") != std::string::npos || (only && text.empty());
  if (!quote) {
    text_.append(text);
    return;
  }
  text_.push_back('"');
  for (char c : text) {
    if (c == '"') text_.push_back('"');
    text_.push_back(c);
  }
  text_.push_back('"');
}

}  // namespace edt
