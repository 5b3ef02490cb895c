// Feeds arbitrary bytes to the CSV reader and checks what it promises: it never reads out of
// bounds, every field is valid UTF-8, all records have the header's field count, a fault has a
// position inside the text, writing the records back out fully quoted reads them back equal, and a
// bound on fields only ever stops reading early, at a field longer than the bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "datasource/edt/csv.h"
#include "datasource/edt/edt.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80                 ? 1
                    : b >= 0xC2 && b <= 0xDF ? 2
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xF0 && b <= 0xF4 ? 4
                                             : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

using Rows = std::vector<std::vector<std::string>>;

Rows ReadAll(edt::CsvReader& reader) {
  Rows rows;
  while (reader.Next()) rows.emplace_back(reader.Fields().begin(), reader.Fields().end());
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  edt::CsvReader reader(text);
  const Rows rows = ReadAll(reader);

  if (reader.Fault()) {
    const edt::CsvFault& fault = *reader.Fault();
    Check(fault.line >= 1 && fault.column < size + 1);
    Check(fault.reason == edt::kBareQuote || fault.reason == edt::kExtraneousQuote ||
          fault.reason == edt::kWrongFieldCount);
  }
  bool has_crlf = false;
  std::size_t longest = 0;
  for (const auto& row : rows) {
    Check(!row.empty() && row.size() == rows.front().size());
    for (const auto& field : row) {
      Check(IsUtf8(field));
      has_crlf = has_crlf || field.find("\r\n") != std::string::npos;
      longest = std::max(longest, field.size());
    }
  }

  constexpr std::size_t kBound = 8;
  edt::CsvReader bounded(text, kBound);
  const Rows prefix = ReadAll(bounded);
  Check(prefix.size() <= rows.size() && std::equal(prefix.begin(), prefix.end(), rows.begin()));
  const bool too_long = bounded.Fault() && bounded.Fault()->reason.starts_with(edt::kFieldTooLong);
  if (!too_long) {
    Check(prefix == rows && bounded.Fault().has_value() == reader.Fault().has_value());
    if (bounded.Fault()) Check(bounded.Fault()->Message() == reader.Fault()->Message());
  }
  if (!reader.Fault() && longest <= kBound) Check(!bounded.Fault());

  // A field cannot hold a carriage return before a line feed once quoted (the pair reads as one
  // line feed), so only texts without one are written back.
  if (!has_crlf) {
    std::string written;
    for (const auto& row : rows) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) written += ',';
        written += '"';
        for (const char c : row[i]) written += c == '"' ? std::string("\"\"") : std::string(1, c);
        written += '"';
      }
      written += '\n';
    }
    edt::CsvReader again(written);
    Check(ReadAll(again) == rows && !again.Fault());
  }

  const auto source = edt::NewImporter(text, {{"NOME", "name"}, {"COGNOME", "surname"}});
  Check(source.has_value() == (!reader.Fault() && !rows.empty()));
  if (source) Check(source->Records().size() == rows.size() - 1);
  return 0;
}
