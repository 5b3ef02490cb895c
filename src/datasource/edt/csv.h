#pragma once
// The CSV reader behind the import. Fields are separated by commas and records end at a line feed,
// a carriage return directly before it being part of the line end; lines with nothing on them are
// skipped. Fields are kept exactly as written once unquoted (spaces included), bytes that are not
// UTF-8 become U+FFFD, and the first record fixes how many fields every later one must have.
// The text is read in one pass; fields are views into one buffer reused from record to record.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace edt {

inline constexpr std::string_view kBareQuote = "bare \" in non-quoted-field";
inline constexpr std::string_view kExtraneousQuote = "extraneous \" in field";
inline constexpr std::string_view kWrongFieldCount = "wrong number of fields in line";

// Where and why reading stopped. The line counts from 1 (every line of a multi-line quoted field
// counts), the column in characters from 0. A quote fault points at the quote at fault (for a
// quoted field left open, its opening quote), a wrong field count at the start of the record.
struct CsvFault {
  std::size_t line = 0;
  std::size_t column = 0;
  std::string_view reason;

  // "line %d, column %d: %s"
  std::string Message() const;
};

class CsvReader {
 public:
  // The text must outlive the reader.
  explicit CsvReader(std::string_view text) : text_(text) {}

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
  void AppendRun();
  void AppendWide();
  void Fail(std::size_t line, std::size_t column, std::string_view reason);

  std::string_view text_;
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
