#pragma once
// The CSV import source: the whole text of a file, read once into import records, one per data
// row, each keyed through the header row and a header mapping. It knows nothing of entity kinds.
#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "datasource/datasource.h"

namespace edt {

class EDT final : public datasource::Importer {
 public:
  explicit EDT(std::vector<datasource::ImportRecord> records) : records_(std::move(records)) {}

  const std::vector<datasource::ImportRecord>& Records() const override { return records_; }

 private:
  std::vector<datasource::ImportRecord> records_;
};

// The message when the text holds no record at all, not even a header row.
inline constexpr std::string_view kNoHeaderRow = "empty CSV file: no header row";

// Reads text, a whole CSV file, whose first record is the header row. Each later record becomes
// an import record holding every column: under the header's key in mapping when that key is
// non-empty, else under the header text itself; when two columns give one key, the later one
// wins. Values are the fields exactly as unquoted. Any CSV fault (a field of more than max_field
// bytes among them), or a text without a record, fails the whole text.
[[nodiscard]] datasource::Result<EDT> NewImporter(
    std::string_view text, const datasource::HeaderMapping& mapping,
    std::size_t max_field = std::numeric_limits<std::size_t>::max());

}  // namespace edt
