/*
 * Turns a CSV text into import records keyed by column. NewImporter takes the first record as the
 * header, has ColumnsOf settle which column supplies each key, and lets RecordOf build one record
 * from each later row. Wherever Next returns false the reader's fault is looked at, since the end
 * of the text looks the same.
 */
#include "datasource/edt/edt.h"

#include <cstddef>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <tuple>

#include "datasource/edt/csv.h"

namespace edt {

namespace {

// Each key of a record with the column that supplies it, in key order, so that a record is built
// by appending at the end of its map.
using Columns = std::vector<std::pair<std::string, std::size_t>>;

Columns ColumnsOf(std::span<const std::string_view> header,
                  const datasource::HeaderMapping& mapping) {
  std::map<std::string, std::size_t, std::less<>> by_key;
  for (std::size_t p = 0; p < header.size(); ++p) {
    const auto mapped = mapping.find(header[p]);
    const bool use_mapped = mapped != mapping.end() && !mapped->second.empty();
    // Overwriting lets the later column win: for the headers a,b,a the key a ends up with position
    // 2.
    by_key.insert_or_assign(use_mapped ? mapped->second : std::string(header[p]), p);
  }
  return Columns(by_key.begin(), by_key.end());
}

datasource::ImportRecord RecordOf(const Columns& columns,
                                  std::span<const std::string_view> fields) {
  datasource::ImportRecord record;
  for (const auto& [key, p] : columns) {
    // The position p is in range because the reader refuses a record whose field count differs
    // from the header's.
    record.emplace_hint(record.end(), std::piecewise_construct, std::forward_as_tuple(key),
                        std::forward_as_tuple(std::in_place_type<std::string>, fields[p]));
  }
  return record;
}

}  // namespace

datasource::Result<EDT> NewImporter(std::string_view text, const datasource::HeaderMapping& mapping,
                                    std::size_t max_field) {
  CsvReader reader(text, max_field);
  if (!reader.Next()) {
    if (reader.Fault()) return datasource::Error{reader.Fault()->Message()};
    return datasource::Error{std::string(kNoHeaderRow)};
  }
  // The columns hold their own copies of the keys, so they stay usable when Next moves past the
  // header.
  const Columns columns = ColumnsOf(reader.Fields(), mapping);
  std::vector<datasource::ImportRecord> records;
  while (reader.Next()) records.push_back(RecordOf(columns, reader.Fields()));
  if (reader.Fault()) return datasource::Error{reader.Fault()->Message()};
  return EDT(std::move(records));
}

}  // namespace edt
