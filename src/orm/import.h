#pragma once
// Creating entities from import records: the eight importable kinds and the loop that feeds a
// source's records to one of them.
#include <cstddef>
#include <optional>

#include "datasource/datasource.h"
#include "orm/db.h"

namespace orm {

using Importable = datasource::Importable<DB>;

// The importable kind of record T (Class, Subject, Teacher, Student, Department, TheBoss,
// Administrative, Director): `Kind<Teacher>()` creates teachers. Every step that stores, links
// or looks up ends Create with its error when it fails; what was stored before stays.
template <typename T>
class Kind final : public Importable {
 public:
  std::optional<datasource::Error> Create(DB db,
                                          const datasource::ImportRecord& record) const override;
};

#define SOLVIA_IMPORTABLE(T)                                                                      \
  template <>                                                                                     \
  std::optional<datasource::Error> Kind<T>::Create(DB db, const datasource::ImportRecord& record) \
      const;
SOLVIA_IMPORTABLE(Class)
SOLVIA_IMPORTABLE(Subject)
SOLVIA_IMPORTABLE(Teacher)
SOLVIA_IMPORTABLE(Student)
SOLVIA_IMPORTABLE(Department)
SOLVIA_IMPORTABLE(TheBoss)
SOLVIA_IMPORTABLE(Administrative)
SOLVIA_IMPORTABLE(Director)
#undef SOLVIA_IMPORTABLE

// The failure that ended an import, with the number of records created before it: those stay
// stored, so the page can tell the user which row failed and what landed.
struct ImportFailure : datasource::Error {
  std::size_t created = 0;
};

// Calls Create of the kind with the current handle and each record in turn; the first failure
// ends the import and is returned.
std::optional<ImportFailure> Import(const Importable& kind, const datasource::Importer& source);

}  // namespace orm
