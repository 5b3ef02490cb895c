#pragma once
// The CSV writer behind the exports, the counterpart of CsvReader: whatever it writes reads back
// field for field. Fields are separated by commas and every record ends with a line feed; a field
// is enclosed in double quotes (its quotes doubled) when it holds a comma, a quote, a line feed or
// a carriage return, and when it is the only field of a record and empty, since the reader skips
// an empty line. Line breaks inside a field are written as they stand; the reader reads a
// carriage return and line feed inside quotes as a line feed alone. Bytes are copied unchanged,
// no byte-order mark is written (the reader would keep it in the first header).
//
// Spreadsheets run a cell that begins with "=", "+", "-" or "@" (or a tab or carriage return
// before one) as a formula. A text field that begins with one of these characters gets an
// apostrophe in front, which makes a spreadsheet show the cell as text; whole numbers with a sign
// ("-3") are left as they are.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace edt {

class CsvWriter {
 public:
  // Appends one record to the text.
  void Row(std::span<const std::string_view> fields);
  void Row(std::initializer_list<std::string_view> fields) {
    Row(std::span(fields.begin(), fields.size()));
  }

  // The text written so far; the writer is empty afterwards.
  std::string Take() { return std::move(text_); }

 private:
  void Field(std::string_view field, bool only);

  std::string text_;
};

}  // namespace edt
