#pragma once
// The persistence description of one record kind, with the record behind a void*: the statements
// and column list derived once from the record's description, and functions that read a row into
// a record, list its column values, reach its fields and relations and call its hooks. The
// operations of orm::DB are written once against it (orm/db.cpp) instead of once per kind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/sql/sql.h"
#include "orm/records.h"
#include "orm/internal/schema.h"

namespace orm::detail {

struct Mapper;

struct RelationInfo {
  const Relation* relation;
  const Mapper& (*target)();
  // The owner's field: a std::vector of the target kind, or (belongs-to) a One of it.
  void* (*field)(void* owner);
  // BelongsTo: the owner's foreign-key column; HasMany: the target's.
  std::size_t foreign_key;
};

using Hook = void (*)(void* record, const DB& hook);

struct Hooks {
  Hook before_save = nullptr;
  Hook before_create = nullptr;
  Hook after_create = nullptr;
  Hook before_update = nullptr;
  Hook after_update = nullptr;
  Hook after_save = nullptr;
  Hook before_delete = nullptr;
  Hook after_delete = nullptr;
};

struct Mapper {
  std::string_view kind;     // "Teacher"
  std::string_view table;    // "teachers"
  std::string owner_column;  // the column other kinds refer to it by: "teacher_id"
  const std::vector<Column>* columns;
  std::string quoted_table;  // "`teachers`"
  std::string select;        // "SELECT `teachers`.`id`,... FROM `teachers`"
  std::string insert;        // every column but id
  std::string insert_with_id;
  std::string update;  // "UPDATE `teachers` SET every column but id = ?"

  // Reads columns offset.. of the row into the record.
  void (*read)(const lib::sql::Row& row, std::size_t offset, void* record);
  // Reads one cell of the row into the field behind column i: column_reads[i](row, cell, record).
  std::vector<void (*)(const lib::sql::Row& row, std::size_t cell, void* record)> column_reads;
  // Appends the value of every column to `out`, in column order.
  void (*values)(const void* record, std::vector<lib::sql::Param>& out);
  Model& (*model)(void* record);
  // The field behind each column.
  struct Field {
    void* (*address)(void* record);
    bool is_unsigned;
  };
  std::vector<Field> fields;
  // True when every field holds its initial value.
  bool (*is_blank)(const void* record);
  void (*assign)(void* to, const void* from);

  // The same for a One of the kind (`field` points at the One).
  const void* (*one_get)(const void* field);
  // Gives the field a blank record of its own and returns it, to be filled.
  void* (*one_fresh)(void* field);
  // Gives the field a copy of the record it points at, and returns the copy, to be changed.
  void* (*one_own)(void* field);
  void (*one_share)(void* to, const void* from);
  void (*one_reset)(void* field);

  // The same for a std::vector of the kind.
  std::size_t (*list_size)(const void* list);
  void* (*list_at)(void* list, std::size_t index);
  void* (*list_emplace)(void* list);
  void (*list_reserve)(void* list, std::size_t capacity);
  void (*list_push)(void* list, const void* record);
  void (*list_clear)(void* list);
  // Removes the elements whose ID is among `ids`.
  void (*list_remove)(void* list, const std::vector<std::uint64_t>& ids);

  Hooks hooks;
  std::vector<RelationInfo> relations;

  // npos when the kind has no such column.
  std::size_t ColumnIndex(std::string_view column) const;
  // Reference columns (unsigned) only.
  std::uint64_t UnsignedAt(const void* record, std::size_t column) const;
  void SetUnsigned(void* record, std::size_t column, std::uint64_t value) const;
  const RelationInfo* FindRelation(std::string_view field) const;
};

}  // namespace orm::detail
