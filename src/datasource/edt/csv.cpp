#include "datasource/edt/csv.h"

#include <array>
#include <cstdint>
#include <utility>

#include "lib/unicode/unicode.h"

namespace edt {

namespace {

// How the reader treats each byte: copied as it stands in runs, looked at one by one, or the lead
// of a multi-byte sequence that has to be checked.
enum ByteClass : std::uint8_t { kPlain, kSpecial, kWide };

constexpr std::array<ByteClass, 256> MakeClasses() {
  std::array<ByteClass, 256> classes{};
  for (int b = 0x80; b < 0x100; ++b) classes[b] = kWide;
  for (unsigned char b : {',', '"', '\n', '\r'}) classes[b] = kSpecial;
  return classes;
}

constexpr std::array<ByteClass, 256> kClasses = MakeClasses();

}  // namespace

std::string CsvFault::Message() const {
  std::string message = "line ";
  message += std::to_string(line);
  message += ", column ";
  message += std::to_string(column);
  message += ": ";
  message += reason;
  return message;
}

bool CsvReader::Next() {
  fields_.clear();
  if (done_) return false;
  while (SkipLineEnd()) {
  }
  if (pos_ == text_.size()) {
    done_ = true;
    return false;
  }
  const std::size_t record_line = line_;
  buffer_.clear();
  ends_.clear();
  for (;;) {
    field_start_ = buffer_.size();
    field_line_ = line_;
    field_column_ = column_;
    const bool quoted = pos_ < text_.size() && text_[pos_] == '"';
    const FieldEnd end = quoted ? ReadQuotedField() : ReadPlainField();
    if (end == FieldEnd::kFault) return false;
    ends_.push_back(buffer_.size());
    if (end == FieldEnd::kRecord) break;
  }
  if (field_count_ == 0) {
    field_count_ = ends_.size();
  } else if (ends_.size() != field_count_) {
    Fail(record_line, 0, std::string(kWrongFieldCount));
    return false;
  }
  std::size_t start = 0;
  for (const std::size_t end : ends_) {
    fields_.emplace_back(buffer_.data() + start, end - start);
    start = end;
  }
  return true;
}

// Consumes a line end (a line feed, or a carriage return and a line feed) if one is next.
bool CsvReader::SkipLineEnd() {
  std::size_t length = 0;
  if (pos_ < text_.size() && text_[pos_] == '\n') {
    length = 1;
  } else if (pos_ + 1 < text_.size() && text_[pos_] == '\r' && text_[pos_ + 1] == '\n') {
    length = 2;
  } else {
    return false;
  }
  pos_ += length;
  ++line_;
  column_ = 0;
  return true;
}

CsvReader::FieldEnd CsvReader::ReadPlainField() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    switch (kClasses[static_cast<unsigned char>(c)]) {
      case kPlain:
        if (!AppendRun()) return FieldEnd::kFault;
        break;
      case kWide:
        if (!AppendWide()) return FieldEnd::kFault;
        break;
      case kSpecial:
        if (c == ',') {
          ++pos_;
          ++column_;
          return FieldEnd::kField;
        }
        if (c == '"') {
          Fail(line_, column_, std::string(kBareQuote));
          return FieldEnd::kFault;
        }
        if (SkipLineEnd()) return FieldEnd::kRecord;
        if (!AppendByte(c)) return FieldEnd::kFault;  // a carriage return on its own
        ++pos_;
        ++column_;
        break;
    }
  }
  return FieldEnd::kRecord;
}

CsvReader::FieldEnd CsvReader::ReadQuotedField() {
  const std::size_t open_line = line_, open_column = column_;
  ++pos_;
  ++column_;
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    switch (kClasses[static_cast<unsigned char>(c)]) {
      case kPlain:
        if (!AppendRun()) return FieldEnd::kFault;
        break;
      case kWide:
        if (!AppendWide()) return FieldEnd::kFault;
        break;
      case kSpecial:
        if (c == '"') {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
            if (!AppendByte('"')) return FieldEnd::kFault;
            pos_ += 2;
            column_ += 2;
            break;
          }
          const std::size_t quote_column = column_;
          ++pos_;
          ++column_;
          if (pos_ == text_.size() || SkipLineEnd()) return FieldEnd::kRecord;
          if (text_[pos_] == ',') {
            ++pos_;
            ++column_;
            return FieldEnd::kField;
          }
          Fail(line_, quote_column, std::string(kExtraneousQuote));
          return FieldEnd::kFault;
        }
        if (SkipLineEnd()) {
          if (!AppendByte('\n')) return FieldEnd::kFault;
          break;
        }
        if (!AppendByte(c)) return FieldEnd::kFault;  // a comma, or a carriage return on its own
        ++pos_;
        ++column_;
        break;
    }
  }
  Fail(open_line, open_column, std::string(kExtraneousQuote));
  return FieldEnd::kFault;
}

// Whether more bytes would make the field longer than the bound; then reading fails there.
bool CsvReader::Overlong(std::size_t more) {
  if (more <= max_field_ - (buffer_.size() - field_start_)) return false;
  Fail(field_line_, field_column_,
       std::string(kFieldTooLong) + std::to_string(max_field_) + " bytes");
  return true;
}

bool CsvReader::AppendByte(char c) {
  if (Overlong(1)) return false;
  buffer_.push_back(c);
  return true;
}

// Copies the run of plain bytes that starts at pos_ in one go; a run longer than the field may
// be is not read past the first byte too many.
bool CsvReader::AppendRun() {
  const std::size_t start = pos_;
  const std::size_t room = max_field_ - (buffer_.size() - field_start_);
  const std::size_t end = text_.size() - start > room ? start + room + 1 : text_.size();
  while (pos_ < end && kClasses[static_cast<unsigned char>(text_[pos_])] == kPlain) ++pos_;
  if (Overlong(pos_ - start)) return false;
  buffer_.append(text_.data() + start, pos_ - start);
  column_ += pos_ - start;
  return true;
}

// Copies one multi-byte character, or puts U+FFFD for a byte that starts no valid one.
bool CsvReader::AppendWide() {
  const lib::unicode::Decoded d = lib::unicode::Decode(text_.substr(pos_));
  if (Overlong(d.Valid() ? d.length : 3)) return false;  // U+FFFD takes three bytes
  if (d.Valid()) {
    buffer_.append(text_.data() + pos_, d.length);
  } else {
    lib::unicode::Append(buffer_, lib::unicode::kReplacement);
  }
  pos_ += d.length;
  ++column_;
  return true;
}

void CsvReader::Fail(std::size_t line, std::size_t column, std::string reason) {
  fault_ = CsvFault{line, column, std::move(reason)};
  fields_.clear();
  done_ = true;
}

}  // namespace edt
