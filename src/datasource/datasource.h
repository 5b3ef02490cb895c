#pragma once
// The import interfaces: a source yields import records, one per data row, and an importable entity
// kind creates one entity from one record. Failures are values here: they travel back to the page
// that started the import, which decides how to show them.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/result.h"

namespace datasource {

// A failed import step, with the text the user is shown.
struct Error {
  std::string message;
};

// Either a value or the Error that prevented it.
template <typename T>
using Result = lib::Result<T, Error>;

// A text; only a department's "subjects" holds a list of texts.
using ImportValue = std::variant<std::string, std::vector<std::string>>;

// One row of a source, by key. The transparent comparator lets record.find("name") look up
// without building a std::string.
using ImportRecord = std::map<std::string, ImportValue, std::less<>>;

// Header text of a column (matched exactly) to the key its values are stored under.
using HeaderMapping = std::map<std::string, std::string, std::less<>>;

class Importer {
 public:
  virtual ~Importer();

  // The records in source order; every call returns the same list.
  virtual const std::vector<ImportRecord>& Records() const = 0;

 protected:
  Importer() = default;
  Importer(const Importer&) = default;
  Importer(Importer&&) = default;
  Importer& operator=(const Importer&) = default;
  Importer& operator=(Importer&&) = default;
};

// An entity kind that creates one new entity from one record through the database handle it is
// given, or says why it cannot. The object only selects the kind: Create neither reads nor changes
// it. The handle type is a parameter so that these interfaces know nothing of the model that
// implements them (the model instantiates Importable with its own handle).
template <typename Handle>
class Importable {
 public:
  virtual ~Importable() = default;

  virtual std::optional<Error> Create(Handle db, const ImportRecord& record) const = 0;

 protected:
  Importable() = default;
  Importable(const Importable&) = default;
  Importable(Importable&&) = default;
  Importable& operator=(const Importable&) = default;
  Importable& operator=(Importable&&) = default;
};

}  // namespace datasource
