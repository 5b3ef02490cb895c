/*
 * Turns the compile-time description of a record type into a runtime table of SQL texts and plain
 * function pointers that work on void*. BuildMapper walks the described fields through
 * ForEachColumn, so the select list, the readers, the value list and the field table share one
 * column numbering. RelationsOf adds the fields that hold other records, and MapperOf builds the
 * result on first use and then returns the same object. The casts from void* are unchecked: a
 * pointer handed to a mapper must point at exactly its T, its One<T> or its std::vector<T>.
 */
#pragma once
// MapperOf<T>: builds a record kind's Mapper from its description. Included where the mappers are
// instantiated (orm/records.cpp for the school's records; a test's own record kinds), not by the
// users of orm::DB, which only need the declaration in orm/db.h.
#include <algorithm>
#include <memory>
#include <type_traits>

#include <fmt/format.h>

#include "lib/traits.h"
#include "orm/db.h"
#include "orm/internal/mapper.h"

namespace orm::detail {

// The concepts in this group let BuildMapper find out which hooks a kind has, inherited ones
// included. A method that is misspelled or cannot take a const DB& simply counts as absent,
// without a compile error.
template <typename T>
concept HasBeforeSave = requires(T& t, const DB& h) {
  t.BeforeSave(h);
};
template <typename T>
concept HasBeforeCreate = requires(T& t, const DB& h) {
  t.BeforeCreate(h);
};
template <typename T>
concept HasAfterCreate = requires(T& t, const DB& h) {
  t.AfterCreate(h);
};
template <typename T>
concept HasBeforeUpdate = requires(T& t, const DB& h) {
  t.BeforeUpdate(h);
};
template <typename T>
concept HasAfterUpdate = requires(T& t, const DB& h) {
  t.AfterUpdate(h);
};
template <typename T>
concept HasAfterSave = requires(T& t, const DB& h) {
  t.AfterSave(h);
};
template <typename T>
concept HasBeforeDelete = requires(T& t, const DB& h) {
  t.BeforeDelete(h);
};
template <typename T>
concept HasAfterDelete = requires(T& t, const DB& h) {
  t.AfterDelete(h);
};

using lib::IsSharedPtr;
using lib::IsVector;

// The branch is chosen at compile time from the field's type, and a type not handled here stops
// the build at the static_assert. A new stored type therefore needs a branch here as well as a
// ColumnType.
template <typename F>
void ReadCell(const lib::sql::Row& row, std::size_t i, F& out) {
  if constexpr (std::is_same_v<F, std::string>) {
    std::string_view text = row.Text(i);
    out.assign(text.data(), text.size());
  } else if constexpr (std::is_same_v<F, std::uint64_t>) {
    out = row.Unsigned(i);
  } else if constexpr (std::is_same_v<F, std::int64_t>) {
    out = row.Signed(i);
  } else if constexpr (std::is_same_v<F, bool>) {
    out = row.Bool(i);
  } else if constexpr (std::is_same_v<F, Time>) {
    // A time that was never set is stored as NULL (the zero time_point is outside the range of
    // a timestamp column), and NULL reads back as that zero.
    out = row.IsNull(i) ? Time{} : row.TimeAt(i);
  } else {
    static_assert(std::is_same_v<F, std::optional<Time>>);
    out = row.NullableTime(i);
  }
}

template <typename F>
lib::sql::Param CellValue(const F& value) {
  if constexpr (std::is_same_v<F, Time>) {
    return value == Time{} ? lib::sql::Param(nullptr) : lib::sql::Param(value);
  } else if constexpr (std::is_same_v<F, std::optional<Time>>) {
    // Only an empty optional becomes NULL here. An optional that holds the zero time is passed on
    // as that value, unlike a plain Time.
    return value ? lib::sql::Param(*value) : lib::sql::Param(nullptr);
  } else {
    return lib::sql::Param(value);
  }
}

// Calls f(descriptor, column index) for every stored field, in column order.
template <typename T, typename F>
void ForEachColumn(F&& f) {
  // Advances on stored fields only, so a relation between two columns leaves no gap: id, a list,
  // name gives 0 and 1. This matches the positions in Columns<T>(), which applies the same test to
  // the same walk.
  std::size_t column = 0;
  ForEachField<T>([&](auto d) {
    if constexpr (kIsStored<FieldType<decltype(d)>>) f(d, column++);
  });
}

// Compares with F{}, not with a default-constructed record, so a kind whose member starts out
// non-zero would not count as blank when new.
template <typename T>
bool IsBlank(const T& record) {
  bool blank = true;
  ForEachField<T>([&](auto d) {
    using F = FieldType<decltype(d)>;
    const F& value = record.*d.pointer;
    if constexpr (kIsStored<F>) {
      blank = blank && value == F{};
    } else if constexpr (IsVector<F>::value) {
      blank = blank && value.empty();
    } else if constexpr (IsSharedPtr<F>::value) {
      // A null pointer and a pointer to a blank record mean the same, since one_reset stores
      // Blank<T>() and not null.
      blank = blank && (value == nullptr || IsBlank(*value));
    } else {
      blank = blank && IsBlank(value);
    }
  });
  return blank;
}

// Throws rather than returning a marker, so a relation that names a column which does not exist
// fails when the mapper is built, not in a later query.
inline std::size_t IndexOf(const std::vector<Column>& columns, std::string_view name) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name == name) return i;
  throw lib::Error(fmt::format("no column {}", name));
}

template <typename T>
std::vector<RelationInfo> RelationsOf() {
  std::vector<RelationInfo> out;
  ForEachField<T>([&](auto d) {
    using F = FieldType<decltype(d)>;
    const Relation* relation = RelationOf<T>(d.name);
    // Leaves the lambda for this field only; the walk goes on with the next one.
    if (!relation) return;
    // Captures nothing, taking the member pointer from the descriptor's type, because only then
    // does it convert to the plain function pointer in RelationInfo.
    auto field = [](void* owner) -> void* {
      return &(static_cast<T*>(owner)->*decltype(d)::pointer);
    };
    if constexpr (IsVector<F>::value) {
      using E = typename IsVector<F>::element;
      // For HasMany the key is looked up among the element's columns, since each element refers to
      // its owner. Other list relations have no such column, and their 0 is just a filler.
      std::size_t key =
          relation->kind == RelationKind::HasMany ? IndexOf(Columns<E>(), relation->column) : 0;
      // Stores the address of MapperOf<E> without calling it. Two kinds that refer to each other
      // would otherwise enter each other's static initialization while building.
      out.push_back({relation, &MapperOf<E>, field, key});
    } else if constexpr (IsSharedPtr<F>::value) {
      using E = typename IsSharedPtr<F>::element;
      out.push_back({relation, &MapperOf<E>, field, IndexOf(Columns<T>(), relation->column)});
    }
  });
  return out;
}

template <typename T>
Mapper BuildMapper() {
  Mapper m;
  m.kind = Entity<T>::name;
  m.table = Entity<T>::table;
  m.owner_column = ColumnName(Entity<T>::name) + "_id";
  // Points at the static inside Columns<T>(), which stays in place for the whole run, so the
  // mapper can hold it without a copy.
  m.columns = &Columns<T>();
  m.quoted_table = fmt::format("`{}`", m.table);
  // The statements below and the operations count on the id coming first.
  if (m.columns->empty() || m.columns->front().name != "id")
    throw lib::Error(fmt::format("{} does not start with its id", m.kind));

  // For columns id, name and hours these end as three qualified names, ",`name`,`hours`", ",?,?"
  // and "`name`=?,`hours`=?".
  std::string select, insert_columns, insert_marks, update;
  for (const Column& c : *m.columns) {
    select += fmt::format("{}{}.`{}`", select.empty() ? "" : ",", m.quoted_table, c.name);
    if (c.name == "id") continue;
    insert_columns += fmt::format(",`{}`", c.name);
    insert_marks += ",?";
    update += fmt::format("{}`{}`=?", update.empty() ? "" : ",", c.name);
  }
  m.select = fmt::format("SELECT {} FROM {}", select, m.quoted_table);
  // Drops the leading comma, which the statement with an id needs after `id`. A kind must have a
  // column besides id, as substr(1) throws on an empty text.
  m.insert = fmt::format("INSERT INTO {} ({}) VALUES ({})", m.quoted_table,
                         insert_columns.substr(1), insert_marks.substr(1));
  m.insert_with_id = fmt::format("INSERT INTO {} (`id`{}) VALUES (?{})", m.quoted_table,
                                 insert_columns, insert_marks);
  // Has no WHERE clause: whoever runs it must append the condition, or every row of the table is
  // changed.
  m.update = fmt::format("UPDATE {} SET {}", m.quoted_table, update);

  // The offset lets one row carry other columns ahead of this record's.
  m.read = [](const lib::sql::Row& row, std::size_t offset, void* p) {
    T& record = *static_cast<T*>(p);
    ForEachColumn<T>([&](auto d, std::size_t i) { ReadCell(row, offset + i, record.*d.pointer); });
  };
  ForEachColumn<T>([&](auto d, std::size_t) {
    m.column_reads.push_back([](const lib::sql::Row& row, std::size_t cell, void* p) {
      ReadCell(row, cell, static_cast<T*>(p)->*decltype(d)::pointer);
    });
  });
  // Appends without clearing, and the id comes first. That fits insert_with_id; the insert and
  // update statements have no mark for the id, so its value must be left out for them.
  m.values = [](const void* p, std::vector<lib::sql::Param>& out) {
    const T& record = *static_cast<const T*>(p);
    ForEachColumn<T>([&](auto d, std::size_t) { out.push_back(CellValue(record.*d.pointer)); });
  };
  m.model = [](void* p) -> Model& { return *static_cast<T*>(p); };
  ForEachColumn<T>([&](auto d, std::size_t) {
    m.fields.push_back(
        {[](void* p) -> void* { return &(static_cast<T*>(p)->*decltype(d)::pointer); },
         std::is_same_v<FieldType<decltype(d)>, std::uint64_t>});
  });
  m.is_blank = [](const void* p) { return IsBlank(*static_cast<const T*>(p)); };
  m.assign = [](void* to, const void* from) {
    if (to != from) *static_cast<T*>(to) = *static_cast<const T*>(from);
  };

  m.one_get = [](const void* one) -> const void* { return static_cast<const One<T>*>(one)->get(); };
  // The field owns the new record; the returned pointer is valid only while the field, or another
  // holder, keeps it.
  m.one_fresh = [](void* one) -> void* {
    auto record = std::make_shared<T>();
    *static_cast<One<T>*>(one) = record;
    return record.get();
  };
  // Copies before a change so that others sharing the old record do not see it. The field must not
  // be null, as it is dereferenced.
  m.one_own = [](void* one) -> void* {
    auto& field = *static_cast<One<T>*>(one);
    auto record = std::make_shared<T>(*field);
    field = record;
    return record.get();
  };
  // Copies the pointer, not the record, so both fields see the same object until one of them calls
  // one_own.
  m.one_share = [](void* to, const void* from) {
    *static_cast<One<T>*>(to) = *static_cast<const One<T>*>(from);
  };
  m.one_reset = [](void* one) { *static_cast<One<T>*>(one) = Blank<T>(); };

  m.list_size = [](const void* list) { return static_cast<const std::vector<T>*>(list)->size(); };
  m.list_at = [](void* list, std::size_t i) -> void* {
    return &(*static_cast<std::vector<T>*>(list))[i];
  };
  // The returned address holds only until the vector grows again, so a caller that keeps several
  // must reserve the capacity first.
  m.list_emplace = [](void* list) -> void* {
    return &static_cast<std::vector<T>*>(list)->emplace_back();
  };
  m.list_reserve = [](void* list, std::size_t capacity) {
    static_cast<std::vector<T>*>(list)->reserve(capacity);
  };
  m.list_push = [](void* list, const void* record) {
    static_cast<std::vector<T>*>(list)->push_back(*static_cast<const T*>(record));
  };
  m.list_clear = [](void* list) { static_cast<std::vector<T>*>(list)->clear(); };
  // Keeps the order of the remaining elements. An empty `ids` removes nothing, and repeated ids do
  // no harm.
  m.list_remove = [](void* list, const std::vector<std::uint64_t>& ids) {
    std::erase_if(*static_cast<std::vector<T>*>(list), [&](const T& record) {
      return std::find(ids.begin(), ids.end(), static_cast<const Model&>(record).ID) != ids.end();
    });
  };

  // A hook the kind lacks keeps its nullptr, so callers must test each one before calling it.
  if constexpr (HasBeforeSave<T>)
    m.hooks.before_save = [](void* p, const DB& h) { static_cast<T*>(p)->BeforeSave(h); };
  if constexpr (HasBeforeCreate<T>)
    m.hooks.before_create = [](void* p, const DB& h) { static_cast<T*>(p)->BeforeCreate(h); };
  if constexpr (HasAfterCreate<T>)
    m.hooks.after_create = [](void* p, const DB& h) { static_cast<T*>(p)->AfterCreate(h); };
  if constexpr (HasBeforeUpdate<T>)
    m.hooks.before_update = [](void* p, const DB& h) { static_cast<T*>(p)->BeforeUpdate(h); };
  if constexpr (HasAfterUpdate<T>)
    m.hooks.after_update = [](void* p, const DB& h) { static_cast<T*>(p)->AfterUpdate(h); };
  if constexpr (HasAfterSave<T>)
    m.hooks.after_save = [](void* p, const DB& h) { static_cast<T*>(p)->AfterSave(h); };
  if constexpr (HasBeforeDelete<T>)
    m.hooks.before_delete = [](void* p, const DB& h) { static_cast<T*>(p)->BeforeDelete(h); };
  if constexpr (HasAfterDelete<T>)
    m.hooks.after_delete = [](void* p, const DB& h) { static_cast<T*>(p)->AfterDelete(h); };

  m.relations = RelationsOf<T>();
  return m;
}

}  // namespace orm::detail

namespace orm {

// The local static is built once, even with several threads arriving together. If building throws,
// nothing is kept and the next call tries again.
template <typename T>
const detail::Mapper& MapperOf() {
  static const detail::Mapper mapper = detail::BuildMapper<T>();
  return mapper;
}

// The school records' mappers are instantiated once, in orm/records.cpp.
extern template const detail::Mapper& MapperOf<School>();
// Each of these lines relies on a matching explicit instantiation; without it the program does not
// link.
extern template const detail::Mapper& MapperOf<Subject>();
extern template const detail::Mapper& MapperOf<Teacher>();
extern template const detail::Mapper& MapperOf<Class>();
extern template const detail::Mapper& MapperOf<Activity>();
extern template const detail::Mapper& MapperOf<Student>();
extern template const detail::Mapper& MapperOf<Department>();
extern template const detail::Mapper& MapperOf<Issue>();
extern template const detail::Mapper& MapperOf<TheBoss>();
extern template const detail::Mapper& MapperOf<Administrative>();
extern template const detail::Mapper& MapperOf<Director>();

}  // namespace orm
