#pragma once
// The CSV reader behind the import. Fields are separated by commas and records end at a line feed,
// a carriage return directly before it being part of the line end; lines with nothing on them are
// skipped. Fields are kept exactly as written once unquoted (spaces included), bytes that are not
// UTF-8 become U+FFFD, and the first record fixes how many fields every later one must have.
// The text is read in one pass; fields are views into one buffer reused from record to record.
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace edt {

inline constexpr std::string_view kBareQuote = "bare \" in non-quoted-field";
inline constexpr std::string_view kExtraneousQuote = "extraneous \" in field";
inline constexpr std::string_view kWrongFieldCount = "wrong number of fields in line";
// Followed by the bound: "field longer than 65536 bytes".
inline constexpr std::string_view kFieldTooLong = "field longer than ";

// Where and why reading stopped. The line counts from 1 (every line of a multi-line quoted field
// counts), the column in characters from 0. A quote fault points at the quote at fault (for a
// quoted field left open, its opening quote), a wrong field count at the start of the record, a
// field too long at the start of that field.
struct CsvFault {
  std::size_t line = 0;
  std::size_t column = 0;
  std::string reason;

  // "line %d, column %d: %s"
  std::string Message() const;
};

class CsvReader {
 public:
  // The text must outlive the reader. A field of more than max_field bytes (once unquoted) is a
  // fault, found before more than max_field bytes of it are read.
  explicit CsvReader(std::string_view text,
                     std::size_t max_field = std::numeric_limits<std::size_t>::max())
      : text_(text), max_field_(max_field) {}

  // Reads the next record. False at the end of the text or on a fault (then Fault() says which);
  // once false, it stays false.
  bool Next();

  // The fields of the record just read, valid until the next call of Next.
  std::span<const std::string_view> Fields() const { return fields_; }

  const std::optional<CsvFault>& Fault() const { return fault_; }

 private:
  enum class FieldEnd { kField, kRecord, kFault };

  FieldEnd ReadPlainField();
  FieldEnd ReadQuotedField();
  bool SkipLineEnd();
  bool AppendRun();
  bool AppendWide();
  bool AppendByte(char c);
  bool Overlong(std::size_t more);
  void Fail(std::size_t line, std::size_t column, std::string reason);

  std::string_view text_;
  std::size_t max_field_;
  std::size_t field_start_ = 0;  // where the field being read begins in buffer_
  std::size_t field_line_ = 0, field_column_ = 0;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 0;
  std::size_t field_count_ = 0;  // fixed by the first record; every record has at least one field
  bool done_ = false;
  std::string buffer_;             // the current record's fields, back to back
  std::vector<std::size_t> ends_;  // where each field ends in buffer_
  std::vector<std::string_view> fields_;
  std::optional<CsvFault> fault_;
};

}  // namespace edt
