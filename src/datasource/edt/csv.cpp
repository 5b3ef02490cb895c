#include "datasource/edt/csv.h"

#include <array>
#include <cstdint>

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
    const bool quoted = pos_ < text_.size() && text_[pos_] == '"';
    const FieldEnd end = quoted ? ReadQuotedField() : ReadPlainField();
    if (end == FieldEnd::kFault) return false;
    ends_.push_back(buffer_.size());
    if (end == FieldEnd::kRecord) break;
  }
  if (field_count_ == 0) {
    field_count_ = ends_.size();
  } else if (ends_.size() != field_count_) {
    Fail(record_line, 0, kWrongFieldCount);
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
        AppendRun();
        break;
      case kWide:
        AppendWide();
        break;
      case kSpecial:
        if (c == ',') {
          ++pos_;
          ++column_;
          return FieldEnd::kField;
        }
        if (c == '"') {
          Fail(line_, column_, kBareQuote);
          return FieldEnd::kFault;
        }
        if (SkipLineEnd()) return FieldEnd::kRecord;
        buffer_.push_back(c);  // a carriage return on its own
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
        AppendRun();
        break;
      case kWide:
        AppendWide();
        break;
      case kSpecial:
        if (c == '"') {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
            buffer_.push_back('"');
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
          Fail(line_, quote_column, kExtraneousQuote);
          return FieldEnd::kFault;
        }
        if (SkipLineEnd()) {
          buffer_.push_back('\n');
          break;
        }
        buffer_.push_back(c);  // a comma, or a carriage return on its own
        ++pos_;
        ++column_;
        break;
    }
  }
  Fail(open_line, open_column, kExtraneousQuote);
  return FieldEnd::kFault;
}

// Copies the run of plain bytes that starts at pos_ in one go.
void CsvReader::AppendRun() {
  const std::size_t start = pos_;
  while (pos_ < text_.size() && kClasses[static_cast<unsigned char>(text_[pos_])] == kPlain) ++pos_;
  buffer_.append(text_.data() + start, pos_ - start);
  column_ += pos_ - start;
}

// Copies one multi-byte character, or puts U+FFFD for a byte that starts no valid one.
void CsvReader::AppendWide() {
  const lib::unicode::Decoded d = lib::unicode::Decode(text_.substr(pos_));
  if (d.Valid()) {
    buffer_.append(text_.data() + pos_, d.length);
  } else {
    lib::unicode::Append(buffer_, lib::unicode::kReplacement);
  }
  pos_ += d.length;
  ++column_;
}

void CsvReader::Fail(std::size_t line, std::size_t column, std::string_view reason) {
  fault_ = CsvFault{line, column, reason};
  fields_.clear();
  done_ = true;
}

}  // namespace edt
