/*
 * Turns operations on records into SQL through a Mapper, which supplies the column lists, field
 * addresses and list handling of one record kind. Reads build a Filter, run the select, fill the
 * records and then load the requested relations in batches. Creating, saving, updating and
 * deleting run inside Transaction; on create and update, hooks and belongs-to targets come first,
 * then the row itself, then the list relations that need its ID. A handle's conditions apply to
 * the main statement, while Bare handles serve hooks, associations and preloads. Deleting a record
 * marks its row with a time, and Query::Restrict keeps marked rows out.
 */
#include "orm/db.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <random>
#include <span>
#include <thread>

#include <fmt/format.h>

#include "orm/internal/mapper.h"

namespace orm {

using detail::Mapper;
using detail::RelationInfo;
using lib::sql::Connection;
using lib::sql::Param;
using lib::sql::Row;

namespace {

constexpr char kNilKey[] = "primary key can't be nil";

// Timestamp columns hold whole seconds; the record holds what the row will hold.
// A number in [0, bound), for spreading the retries of transactions that collided.
int RandomBelow(int bound) {
  // Each thread has its own engine, so retries in parallel need no lock. The bound must be at
  // least 1, since the numbers run from 0 to bound - 1.
  thread_local std::minstd_rand engine{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, bound - 1)(engine);
}

Time Now() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string Quote(std::string_view identifier) {
  return fmt::format("`{}`", identifier);
}

// The WHERE part of a statement and its values, in placeholder order.
struct Filter {
  std::string sql;
  std::vector<Param> params;
  bool nothing = false;  // a condition no row can meet: the statement need not run

  // The first term opens the WHERE and later ones are joined with AND. The caller pushes the
  // values itself, in the order it adds the terms; otherwise the placeholders would take each
  // other's values.
  void And(std::string_view term) {
    sql += sql.empty() ? " WHERE " : " AND ";
    sql += term;
  }
};

void Call(detail::Hook hook, void* record, const DB& handle) {
  if (hook) hook(record, handle);
}

// Large IN lists are cut into chunks, and each chunk's placeholder count is rounded up to a
// power of two (the spare places repeat the last value): reads of any size then share a handful
// of prepared statements instead of one per size.
constexpr std::size_t kMaxInList = 32768;

// f(marks, values, ids): the placeholder list, its values, and the ids of the chunk.
template <typename F>
void ForEachChunk(const std::vector<std::uint64_t>& ids, F&& f) {
  // Five ids give eight places, with the fifth id filling places six to eight; a repeated value in
  // an IN list matches no extra rows. An empty list does not call f at all, so no statement with
  // an empty IN list is built. The limit is itself a power of two, so rounding up cannot exceed
  // it.
  for (std::size_t begin = 0; begin < ids.size(); begin += kMaxInList) {
    std::size_t count = std::min(kMaxInList, ids.size() - begin);
    std::size_t places = std::bit_ceil(count);
    std::string marks = "(?";
    marks.reserve(places * 2 + 1);
    for (std::size_t i = 1; i < places; ++i) marks += ",?";
    marks += ")";
    std::vector<Param> values;
    values.reserve(places);
    for (std::size_t i = 0; i < places; ++i)
      values.emplace_back(ids[begin + std::min(i, count - 1)]);
    f(marks, values, std::span<const std::uint64_t>(ids.data() + begin, count));
  }
}

std::vector<std::uint64_t> Distinct(std::vector<std::uint64_t> ids) {
  // Zero marks a record without an ID, so it cannot name a row to unlink.
  std::erase(ids, 0);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Records by key, for filling owners from the rows of a preload: gathered, then sorted once by
// Keys(), after which ForEach finds the owners of a key by binary search.
class Owners {
 public:
  void Add(std::uint64_t key, void* owner) { entries_.push_back({key, owner}); }
  // The distinct keys, ascending. Called once, after the last Add and before any ForEach.
  std::vector<std::uint64_t> Keys() {
    std::stable_sort(entries_.begin(), entries_.end(), ByKey);
    std::vector<std::uint64_t> keys;
    for (const Entry& e : entries_)
      if (keys.empty() || keys.back() != e.key) keys.push_back(e.key);
    return keys;
  }
  template <typename F>
  void ForEach(std::uint64_t key, F&& f) const {
    // The entry with a null owner is just a search key: ByKey looks at nothing but the key.
    auto [begin, end] =
        std::equal_range(entries_.begin(), entries_.end(), Entry{key, nullptr}, ByKey);
    for (auto it = begin; it != end; ++it) f(it->owner);
  }

 private:
  struct Entry {
    std::uint64_t key;
    void* owner;
  };
  static bool ByKey(const Entry& a, const Entry& b) { return a.key < b.key; }
  std::vector<Entry> entries_;
};

// Gives every owner's list room for its share of the rows before the first is read: a list that
// grows one element at a time reallocates, and moves, records that are large.
bool Reserve(const Mapper& tm, const RelationInfo& r, const Owners& owners,
             std::span<const std::uint64_t> keys, std::uint64_t rows) {
  // The average share is rounded up: 10 rows over 4 keys give 13 / 4 = 3 places per owner. It is
  // an estimate, and an owner with more rows than that still gets them all. The division needs at
  // least one key, which holds because keys is a chunk handed out by ForEachChunk.
  std::size_t share = static_cast<std::size_t>((rows + keys.size() - 1) / keys.size());
  for (std::uint64_t key : keys)
    owners.ForEach(key, [&](void* owner) { tm.list_reserve(r.field(owner), share); });
  return true;
}

void Append(std::vector<Param>& to, const std::vector<Param>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

const RelationInfo& RelationFor(const Mapper& owner, std::string_view name, const Mapper& target) {
  const RelationInfo* r = owner.FindRelation(name);
  if (!r) throw lib::Error(fmt::format("{} has no relation {}", owner.kind, name));
  // Comparing addresses relies on there being one Mapper object per record kind. The check matters
  // because records travel as void pointers: with a mismatch, the caller's records would be
  // accessed through the layout of another kind.
  if (&r->target() != &target)
    throw lib::Error(
        fmt::format("relation {} of {} does not hold {} records", name, owner.kind, target.kind));
  return *r;
}

void InsertJoinRow(const DB& db, const Relation& r, std::uint64_t owner, std::uint64_t target) {
  // The composite primary key makes the pair unique; a pair already there is left as it is.
  std::string sql = fmt::format("INSERT INTO {} ({},{}) VALUES (?,?) ON DUPLICATE KEY UPDATE {}={}",
                                Quote(r.join_table), Quote(r.column), Quote(r.target_column),
                                Quote(r.column), Quote(r.column));
  Param values[] = {owner, target};
  db.WithConnection([&](Connection& c) { c.Execute(sql, values); });
}

}  // namespace

// An unknown name gives the largest size_t, which UnsignedAt and SetUnsigned refuse because it
// lies past the last field.
std::size_t detail::Mapper::ColumnIndex(std::string_view column) const {
  for (std::size_t i = 0; i < columns->size(); ++i)
    if ((*columns)[i].name == column) return i;
  return static_cast<std::size_t>(-1);
}

std::uint64_t detail::Mapper::UnsignedAt(const void* record, std::size_t column) const {
  // Guards the cast below, which is valid just for fields held as 64-bit unsigned numbers. The
  // const_cast merely satisfies address(); nothing is written here.
  if (column >= fields.size() || !fields[column].is_unsigned)
    throw lib::Error(fmt::format("column {} of {} is no reference", column, kind));
  return *static_cast<const std::uint64_t*>(fields[column].address(const_cast<void*>(record)));
}

void detail::Mapper::SetUnsigned(void* record, std::size_t column, std::uint64_t value) const {
  if (column >= fields.size() || !fields[column].is_unsigned)
    throw lib::Error(fmt::format("column {} of {} is no reference", column, kind));
  *static_cast<std::uint64_t*>(fields[column].address(record)) = value;
}

const RelationInfo* detail::Mapper::FindRelation(std::string_view field) const {
  for (const RelationInfo& r : relations)
    if (r.relation->field == field) return &r;
  return nullptr;
}

// Accepts decimal digits with white space around them: " 12 " becomes 12, while "", "-1", "+5" and
// "12a" assign no value. A number too large for 64 bits makes from_chars report an error and
// assigns none either. Query::Restrict turns a missing value into a filter that matches nothing.
Id::Id(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc{} && end == text.data() + text.size()) value_ = value;
}

// Statement building with access to the handle's conditions.
struct Query {
  // The live-row test, the record's ID and the explicit id (when given), then the conditions.
  static void Restrict(Filter& f, const DB& db, const Mapper& m, const void* record, const Id* id) {
    // The table is spelled out in these terms so that they stay unambiguous when relatedImpl joins
    // a link table into the same statement.
    f.And(fmt::format("{}.`deleted_at` IS NULL", m.quoted_table));
    std::string id_term = fmt::format("{}.`id` = ?", m.quoted_table);
    if (id) {
      // An id without a value marks the filter instead of dropping the term, so bad input cannot
      // widen a statement to more rows.
      if (!id->Value()) f.nothing = true;
      f.And(id_term);
      f.params.emplace_back(id->Value().value_or(0));
    }
    // A record that has an ID narrows the statement to its own row. When an explicit id is given
    // as well, both terms must hold, so two different IDs match no row.
    if (record) {
      std::uint64_t own = m.model(const_cast<void*>(record)).ID;
      if (own != 0) {
        f.And(id_term);
        f.params.emplace_back(own);
      }
    }
    for (const DB::Condition& c : db.conditions_) {
      // The parentheses keep a condition containing OR in one piece. Without them, "a OR b" after
      // the live-row test would let deleted rows that meet b through.
      f.And(fmt::format("({})", c.sql));
      Append(f.params, c.values);
    }
  }

  static void Read(const DB& db, const std::string& sql, const std::vector<Param>& params,
                   const lib::sql::RowCallback& each) {
    db.WithConnection([&](Connection& c) { c.Query(sql, params, each); });
  }
  // Fills the empty list with the rows, its room made once from their number, and returns its
  // records.
  static std::vector<void*> ReadList(const DB& db, const Mapper& m, const std::string& sql,
                                     const std::vector<Param>& params, void* list) {
    Read(db, sql, params, [&](const Row& row) {
      if (m.list_size(list) == 0) m.list_reserve(list, row.Count());
      m.read(row, 0, m.list_emplace(list));
    });
    // The addresses are taken after the last row has arrived, since a list that grows in between
    // may move its records.
    std::vector<void*> records(m.list_size(list));
    for (std::size_t i = 0; i < records.size(); ++i) records[i] = m.list_at(list, i);
    return records;
  }
};

DB DB::Preload(std::string_view relation) const {
  return Preload(relation, {});
}

DB DB::Preload(std::string_view relation, std::vector<std::string> columns) const {
  DB out = *this;
  out.preloads_.push_back({std::string(relation), std::move(columns)});
  return out;
}

DB DB::WithoutAssociations() const {
  DB out = *this;
  out.without_associations_ = true;
  return out;
}

DB DB::Bare() const {
  // Keeps the pool and the open transaction but drops the conditions, the preloads and the
  // association setting. Conditions written for one table would otherwise end up in statements on
  // another when hooks, associated records or preloads use the handle.
  DB out;
  out.pool_ = pool_;
  out.tx_ = tx_;
  return out;
}

void DB::Transaction(const std::function<void(const DB&)>& body) const {
  // A handle already in a transaction joins it, leaving commit, rollback and retry to the
  // outermost call. Otherwise body may run several times, each time in a new transaction, so
  // whatever it does outside the database must bear repeating.
  if (tx_) {
    body(*this);
    return;
  }
  if (!pool_) throw lib::Error("no database handle is installed");
  for (int attempt = 1;; ++attempt) {
    try {
      return runOnce(body);
    } catch (const lib::sql::DBError& e) {
      // Other errors, and the one from the last attempt, go to the caller. The range of the wait
      // doubles with each attempt: 0 to 9 ms after the first failure, 0 to 19 ms after the second.
      if (!e.Retryable() || attempt == kAttempts) throw;
    }
    // The transactions that collided would likely collide again if they started at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(RandomBelow(5 << attempt)));
  }
}

void DB::runOnce(const std::function<void(const DB&)>& body) const {
  auto lease = pool_->Acquire();
  Connection& c = *lease;
  // The copy carries the connection, so calls made through it take the nested branch of
  // Transaction. Body has to work through this handle, since the one it was called on knows
  // nothing of the transaction, and must not keep it: the lease ends with this call.
  DB bound = *this;
  bound.tx_ = &c;
  try {
    c.Begin();
    body(bound);
    c.Commit();
  } catch (...) {
    // A connection that cannot roll back goes back to the pool as broken, so that nobody
    // inherits its open transaction.
    if (!c.Broken()) {
      try {
        c.Rollback();
      } catch (...) {
        c.Discard();
      }
    }
    throw;
  }
}

// ---- reads

void DB::firstImpl(const Mapper& m, void* record, const Id* id) const {
  // The record's own ID, an explicit id and the handle's conditions narrow the choice together,
  // and among the matches the lowest id wins. When no row matches, the record keeps its contents,
  // which saveImpl relies on when it then creates that record.
  Filter f;
  Query::Restrict(f, *this, m, record, id);
  if (f.nothing) throw RecordNotFound();
  bool found = false;
  Query::Read(*this, m.select + f.sql + " ORDER BY " + m.quoted_table + ".`id` LIMIT 1", f.params,
              [&](const Row& row) {
                m.read(row, 0, record);
                found = true;
              });
  if (!found) throw RecordNotFound();
  preload(m, {record});
}

void DB::findOneImpl(const Mapper& m, void* record, const Id* id) const {
  Filter f;
  Query::Restrict(f, *this, m, record, id);
  if (f.nothing) throw RecordNotFound();
  bool found = false;
  // Unlike firstImpl, this sets no order and no limit: if several rows match, each is read into
  // the record in turn and the last one remains.
  Query::Read(*this, m.select + f.sql, f.params, [&](const Row& row) {
    m.read(row, 0, record);
    found = true;
  });
  if (!found) throw RecordNotFound();
  preload(m, {record});
}

void DB::findListImpl(const Mapper& m, void* list, const Id* id) const {
  m.list_clear(list);
  Filter f;
  Query::Restrict(f, *this, m, nullptr, id);
  // An id without a value gives an empty list here, where the reads of a single record throw
  // RecordNotFound.
  if (f.nothing) return;
  preload(m, Query::ReadList(*this, m, m.select + f.sql, f.params, list));
}

void DB::relatedImpl(const Mapper& om, const void* owner, const Mapper& tm, void* list,
                     std::string_view relation) const {
  void* o = const_cast<void*>(owner);
  std::uint64_t owner_id = om.model(o).ID;
  std::string sql = tm.select;
  Filter f;
  auto column = [&](std::string_view name) {
    return fmt::format("{}.{}", tm.quoted_table, Quote(name));
  };
  if (relation.empty()) {
    // Without a relation name, the link is the target's column named by om.owner_column. This
    // check and the one in RelationFor throw before the list is cleared, so a wrong call leaves
    // the caller's list as it was.
    if (tm.ColumnIndex(om.owner_column) == static_cast<std::size_t>(-1))
      throw lib::Error(fmt::format("{} records do not refer to {} records", tm.kind, om.kind));
    f.And(column(om.owner_column) + " = ?");
    f.params.emplace_back(owner_id);
  } else {
    const RelationInfo& r = RelationFor(om, relation, tm);
    const Relation& rel = *r.relation;
    switch (rel.kind) {
      case RelationKind::HasMany:
        f.And(column(rel.column) + " = ?");
        f.params.emplace_back(owner_id);
        break;
      case RelationKind::ManyToMany:
        // The join goes into the select text while f holds just the WHERE part, so joining the two
        // at the end puts it in front of WHERE.
        sql += fmt::format(" INNER JOIN {} ON {}.{} = {}.`id`", Quote(rel.join_table),
                           Quote(rel.join_table), Quote(rel.target_column), tm.quoted_table);
        f.And(fmt::format("{}.{} = ?", Quote(rel.join_table), Quote(rel.column)));
        f.params.emplace_back(owner_id);
        break;
      case RelationKind::BelongsTo:
        f.And(column("id") + " = ?");
        // Here the key sits in the owner, so foreign_key counts the owner's columns; for has-many
        // it counts the target's.
        f.params.emplace_back(om.UnsignedAt(o, r.foreign_key));
        break;
    }
  }
  // Adds the live-row test and the handle's conditions, which here apply to the targets. They come
  // after the relation's own term, so their values follow the owner's key. No record is passed,
  // because the owner's ID belongs to another table.
  Query::Restrict(f, *this, tm, nullptr, nullptr);
  tm.list_clear(list);
  preload(tm, Query::ReadList(*this, tm, sql + f.sql, f.params, list));
}

namespace {

// The columns of the target kind a preload reads: every one, or the id, the ones named and
// (for has-many) the owner's key, in the kind's column order.
class Selection {
 public:
  Selection(const Mapper& tm, const std::vector<std::string>& names, std::size_t also) : tm_(tm) {
    // With no names given, the mapper's own column list is cut out of its select text, between
    // SELECT and the last FROM. read_ then stays empty, which tells Cell and Read to use the
    // kind's full column order.
    if (names.empty()) {
      list_ = std::string(tm.select.substr(std::string_view("SELECT ").size()));
      list_.resize(list_.rfind(" FROM "));
      return;
    }
    for (std::size_t i = 0; i < tm.columns->size(); ++i) {
      const std::string& name = (*tm.columns)[i].name;
      // Index 0 is the id, kept in cell 0 because PreloadBelongsTo looks for it there. For the
      // columns id, name, note and class_id with just name chosen and `also` 3, the indexes kept
      // are 0, 1 and 3, so Cell(3) gives 2. An `also` of 0 adds nothing.
      if (i != 0 && i != also && std::find(names.begin(), names.end(), name) == names.end())
        continue;
      list_ += fmt::format("{}{}.{}", list_.empty() ? "" : ",", tm.quoted_table, Quote(name));
      read_.push_back(i);
    }
    // The loop above passes over a misspelt name without notice, so the names are looked up here
    // and an unknown one is refused before the relation is queried.
    for (const std::string& name : names) {
      if (tm.ColumnIndex(name) == static_cast<std::size_t>(-1))
        throw lib::Error(fmt::format("{} has no column {}", tm.kind, name));
    }
  }
  // "`t`.`id`,`t`.`name`,..."
  const std::string& List() const { return list_; }
  // The select of the chosen columns from the target's table.
  std::string Select() const { return fmt::format("SELECT {} FROM {}", list_, tm_.quoted_table); }
  // Where column i of the kind lands in the selection's cells.
  std::size_t Cell(std::size_t column) const {
    if (read_.empty()) return column;
    return static_cast<std::size_t>(std::find(read_.begin(), read_.end(), column) - read_.begin());
  }
  void Read(const Row& row, std::size_t offset, void* record) const {
    if (read_.empty()) return tm_.read(row, offset, record);
    // Fields of columns that were left out are not written and keep what the record held.
    for (std::size_t j = 0; j < read_.size(); ++j)
      tm_.column_reads[read_[j]](row, offset + j, record);
  }

 private:
  const Mapper& tm_;
  std::string list_;
  std::vector<std::size_t> read_;  // the kind's columns read, in order; empty: all
};

// Each preload fills one relation of every record, reading the targets of a chunk of owners
// with one query. `live` restricts the targets to rows not soft-deleted.
void PreloadBelongsTo(const DB& plain, const Mapper& m, const RelationInfo& r,
                      const std::vector<void*>& records, const std::string& live,
                      const Selection& chosen) {
  const Mapper& tm = r.target();
  Owners owners;
  for (void* record : records) {
    // Reset first, so that an owner whose key is 0, or whose target is absent or soft-deleted,
    // does not keep a target from an earlier read.
    tm.one_reset(r.field(record));
    std::uint64_t key = m.UnsignedAt(record, r.foreign_key);
    if (key != 0) owners.Add(key, record);
  }
  ForEachChunk(owners.Keys(), [&](const std::string& marks, const std::vector<Param>& ids,
                                  std::span<const std::uint64_t>) {
    std::string sql =
        fmt::format("{} WHERE {} AND {}.`id` IN {}", chosen.Select(), live, tm.quoted_table, marks);
    Query::Read(plain, sql, ids, [&](const Row& row) {
      const void* first = nullptr;
      // The first owner gets a fresh target filled from the row, and the others share that one: a
      // target with 30 owners is read and stored once. This sharing is why saveAssociations asks
      // for an own copy before it saves a target.
      owners.ForEach(row.Unsigned(0), [&](void* owner) {
        if (first) return tm.one_share(r.field(owner), first);
        first = r.field(owner);
        chosen.Read(row, 0, tm.one_fresh(r.field(owner)));
      });
    });
  });
}

// The owners of a list relation by their ID, their lists emptied first.
Owners ListOwners(const Mapper& m, const RelationInfo& r, const std::vector<void*>& records) {
  Owners owners;
  for (void* record : records) {
    r.target().list_clear(r.field(record));
    // An owner without an ID ends with an empty list and is not looked up. deleteLinkImpl writes 0
    // into the foreign key of unlinked rows, so a search for key 0 would gather those.
    std::uint64_t key = m.model(record).ID;
    if (key != 0) owners.Add(key, record);
  }
  return owners;
}

void PreloadHasMany(const DB& plain, const Mapper& m, const RelationInfo& r,
                    const std::vector<void*>& records, const std::string& live,
                    const Selection& chosen) {
  const Mapper& tm = r.target();
  Owners owners = ListOwners(m, r, records);
  ForEachChunk(owners.Keys(), [&](const std::string& marks, const std::vector<Param>& ids,
                                  std::span<const std::uint64_t> keys) {
    std::string sql = fmt::format("{} WHERE {} AND {}.{} IN {}", chosen.Select(), live,
                                  tm.quoted_table, Quote(r.relation->column), marks);
    bool reserved = false;
    Query::Read(plain, sql, ids, [&](const Row& row) {
      // The number of rows is known once the first one arrives, so room is made then, once per
      // chunk.
      if (!reserved) reserved = Reserve(tm, r, owners, keys, row.Count());
      // The foreign key tells which owners the row goes to. Cell finds it even in a shortened
      // selection, because preload passes its index as `also`.
      owners.ForEach(row.Unsigned(chosen.Cell(r.foreign_key)),
                     [&](void* owner) { chosen.Read(row, 0, tm.list_emplace(r.field(owner))); });
    });
  });
}

void PreloadManyToMany(const DB& plain, const Mapper& m, const RelationInfo& r,
                       const std::vector<void*>& records, const std::string& live,
                       const Selection& chosen) {
  const Relation& rel = *r.relation;
  const Mapper& tm = r.target();
  Owners owners = ListOwners(m, r, records);
  std::string join = Quote(rel.join_table);
  // The owner's key comes from the join table and takes cell 0, since the target's row does not
  // hold it; the target's cells therefore start at offset 1. A target linked to three of the
  // owners arrives as three rows, one for each.
  std::string select = fmt::format("SELECT {}.{},{} FROM {}", join, Quote(rel.column),
                                   chosen.List(), tm.quoted_table);
  ForEachChunk(owners.Keys(), [&](const std::string& marks, const std::vector<Param>& ids,
                                  std::span<const std::uint64_t> keys) {
    std::string sql = fmt::format("{} INNER JOIN {} ON {}.{} = {}.`id` WHERE {}.{} IN {} AND {}",
                                  select, join, join, Quote(rel.target_column), tm.quoted_table,
                                  join, Quote(rel.column), marks, live);
    bool reserved = false;
    Query::Read(plain, sql, ids, [&](const Row& row) {
      if (!reserved) reserved = Reserve(tm, r, owners, keys, row.Count());
      owners.ForEach(row.Unsigned(0),
                     [&](void* owner) { chosen.Read(row, 1, tm.list_emplace(r.field(owner))); });
    });
  });
}

}  // namespace

void DB::preload(const Mapper& m, const std::vector<void*>& records) const {
  if (preloads_.empty() || records.empty()) return;
  // The handle's conditions concern the owners and must not restrict the targets. The transaction
  // is kept, so the targets are read with the changes already made in it.
  DB plain = Bare();
  for (const Preloaded& p : preloads_) {
    const RelationInfo* r = m.FindRelation(p.relation);
    if (!r) throw lib::Error(fmt::format("{} has no relation {}", m.kind, p.relation));
    std::string live = fmt::format("{}.`deleted_at` IS NULL", r->target().quoted_table);
    const bool has_many = r->relation->kind == RelationKind::HasMany;
    Selection chosen(r->target(), p.columns, has_many ? r->foreign_key : 0);
    switch (r->relation->kind) {
      case RelationKind::BelongsTo:
        PreloadBelongsTo(plain, m, *r, records, live, chosen);
        break;
      case RelationKind::HasMany:
        PreloadHasMany(plain, m, *r, records, live, chosen);
        break;
      case RelationKind::ManyToMany:
        PreloadManyToMany(plain, m, *r, records, live, chosen);
        break;
    }
  }
}

// ---- writes

void DB::createImpl(const Mapper& m, void* record) const {
  // One transaction covers the hooks, the associated records and the row, so a failure in one of
  // them undoes what the others wrote to the database.
  Transaction([&](const DB& tx) { tx.createSequence(m, record); });
}

void DB::saveImpl(const Mapper& m, void* record) const {
  if (m.model(record).ID == 0) return createImpl(m, record);
  Transaction([&](const DB& tx) {
    if (tx.updateSequence(m, record, -1) != 0) return;
    // No live row took the update: read the stored row back, or create the record under its ID
    // when there is none (a soft-deleted row then refuses the insert as a duplicate key).
    try {
      // The bare handle leaves out the conditions, so a live row that they excluded is found and
      // read back rather than inserted again. The record's own ID still selects it.
      tx.Bare().firstImpl(m, record, nullptr);
    } catch (const RecordNotFound&) {
      tx.createSequence(m, record);
    }
  });
}

void DB::updateImpl(const Mapper& m, void* record, const void* field) const {
  int column = -1;
  // The column is found by comparing addresses, so field must point into this very record; a
  // pointer to a copy of the value finds no column.
  for (std::size_t i = 0; i < m.columns->size(); ++i)
    if (m.fields[i].address(record) == field) column = static_cast<int>(i);
  if (column < 0) throw lib::Error(fmt::format("the field has no column in {}", m.table));
  if (column == 0) throw lib::Error("the id of a record cannot be updated");
  // Without an ID, Restrict adds no id term, and the live-row test alone would match the whole
  // table.
  if (m.model(record).ID == 0 && conditions_.empty())
    throw lib::Error(fmt::format(
        "refusing to update every row of {}: the record has no ID and the handle no condition",
        m.table));
  Transaction([&](const DB& tx) { tx.updateSequence(m, record, column); });
}

void DB::createSequence(const Mapper& m, void* record) const {
  // The order carries data: the before hooks can still change fields, the belongs-to targets
  // supply foreign keys for the row, and the lists wait until the row has its ID. Must run inside
  // Transaction, because it executes on tx_ directly.
  DB hook = Bare();
  Call(m.hooks.before_save, record, hook);
  Call(m.hooks.before_create, record, hook);
  if (!without_associations_) hook.saveAssociations(m, record, true);
  Model& model = m.model(record);
  model.CreatedAt = model.UpdatedAt = Now();
  std::vector<Param> values;
  values.reserve(m.columns->size());
  m.values(record, values);
  lib::sql::ExecResult result;
  if (model.ID == 0) {
    // This insert leaves the id to the database, so the first value, the id, is cut off. The new
    // ID goes into the record at once, because saving the lists copies it into their elements and
    // join rows.
    result = tx_->Execute(m.insert, lib::sql::Params(values).subspan(1));
    model.ID = result.insert_id;
  } else {
    tx_->Execute(m.insert_with_id, values);
  }
  if (!without_associations_) hook.saveAssociations(m, record, false);
  Call(m.hooks.after_create, record, hook);
  Call(m.hooks.after_save, record, hook);
}

std::uint64_t DB::updateSequence(const Mapper& m, void* record, int column) const {
  DB hook = Bare();
  Call(m.hooks.before_save, record, hook);
  Call(m.hooks.before_update, record, hook);
  if (!without_associations_) hook.saveAssociations(m, record, true);
  Model& model = m.model(record);
  // Set before the values are collected, so that the row and the record get the same time.
  model.UpdatedAt = Now();
  std::vector<Param> values;
  values.reserve(m.columns->size());
  m.values(record, values);
  std::string sql;
  std::vector<Param> params;
  if (column < 0) {
    sql = m.update;
    // The id, column 0, is not among the columns being set; it reaches the statement through the
    // filter.
    params.assign(values.begin() + 1, values.end());
  } else {
    std::size_t updated_at = m.ColumnIndex("updated_at");
    sql = fmt::format("UPDATE {} SET {}=?,`updated_at`=?", m.quoted_table,
                      Quote((*m.columns)[column].name));
    params = {values[column], values[updated_at]};
  }
  Filter f;
  Query::Restrict(f, *this, m, record, nullptr);
  // The placeholders of SET stand before those of WHERE, so the filter's values go last.
  Append(params, f.params);
  std::uint64_t affected = tx_->Execute(sql + f.sql, params).affected_rows;
  // The lists are saved and the after hooks run even when no row was affected; saveImpl looks at
  // the returned count afterwards.
  if (!without_associations_) hook.saveAssociations(m, record, false);
  Call(m.hooks.after_update, record, hook);
  Call(m.hooks.after_save, record, hook);
  return affected;
}

// Runs on the hook handle: every associated record is saved with its own hooks.
void DB::saveAssociations(const Mapper& m, void* record, bool before) const {
  for (const RelationInfo& r : m.relations) {
    const Mapper& tm = r.target();
    const Relation& rel = *r.relation;
    if (before) {
      if (rel.kind != RelationKind::BelongsTo) continue;
      void* field = r.field(record);
      // A blank target leaves the foreign key alone, so a record that holds just the key, without
      // its target loaded, keeps the reference.
      if (tm.is_blank(tm.one_get(field))) continue;
      // The target may be shared with other owners: what saving it changes goes to a copy.
      void* target = tm.one_own(field);
      // The handle is already in the transaction, so this nested save joins it. It also saves the
      // target's own associations in turn.
      saveImpl(tm, target);
      m.SetUnsigned(record, r.foreign_key, tm.model(target).ID);
      continue;
    }
    if (rel.kind == RelationKind::BelongsTo) continue;
    void* list = r.field(record);
    std::uint64_t owner_id = m.model(record).ID;
    for (std::size_t i = 0; i < tm.list_size(list); ++i) {
      void* element = tm.list_at(list, i);
      // Replaces whichever owner the element named before: putting a record in this list and
      // saving moves it to this owner.
      if (rel.kind == RelationKind::HasMany) tm.SetUnsigned(element, r.foreign_key, owner_id);
      saveImpl(tm, element);
      if (rel.kind == RelationKind::ManyToMany)
        InsertJoinRow(*this, rel, owner_id, tm.model(element).ID);
    }
  }
}

void DB::deleteImpl(const Mapper& m, void* record) const {
  Model& model = m.model(record);
  if (model.ID == 0 && conditions_.empty())
    throw lib::Error(fmt::format(
        "refusing to delete every row of {}: the record has no ID and the handle no condition",
        m.table));
  Transaction([&](const DB& tx) {
    DB hook = tx.Bare();
    Call(m.hooks.before_delete, record, hook);
    Time now = Now();
    Filter f;
    // The live-row test leaves out rows deleted earlier, so they keep the time of their first
    // deletion.
    Query::Restrict(f, tx, m, record, nullptr);
    std::vector<Param> params{now};
    Append(params, f.params);
    tx.tx_->Execute(fmt::format("UPDATE {} SET `deleted_at`=?", m.quoted_table) + f.sql, params);
    // A record without an ID merely names the table for a delete by conditions; it stands for no
    // single row and is not marked.
    if (model.ID != 0) model.DeletedAt = now;
    Call(m.hooks.after_delete, record, hook);
  });
}

// ---- links

void DB::appendLinkImpl(const Mapper& om, void* owner, std::string_view relation, const Mapper& tm,
                        void* target) const {
  const RelationInfo& r = RelationFor(om, relation, tm);
  const Relation& rel = *r.relation;
  std::uint64_t owner_id = om.model(owner).ID;
  if (owner_id == 0) throw lib::Error(kNilKey);
  void* list = r.field(owner);
  switch (rel.kind) {
    case RelationKind::ManyToMany: {
      // A target that has an ID is linked as it stands, without saving its fields. A new one is
      // saved in the same transaction as its join row, so that a failure does not leave it stored
      // without the link.
      if (tm.model(target).ID == 0) {
        Transaction([&](const DB& tx) {
          tx.Bare().saveImpl(tm, target);
          InsertJoinRow(tx, rel, owner_id, tm.model(target).ID);
        });
      } else {
        InsertJoinRow(*this, rel, owner_id, tm.model(target).ID);
      }
      // Added after the database work, so a failure leaves the list in memory unchanged.
      tm.list_push(list, target);
      return;
    }
    case RelationKind::HasMany: {
      // Pushed outside the transaction, so that a retried body does not add it twice. The loop
      // then saves every element of the list, not just the new one, since each may carry changes
      // or lack the foreign key.
      tm.list_push(list, target);
      Transaction([&](const DB& tx) {
        DB hook = tx.Bare();
        for (std::size_t i = 0; i < tm.list_size(list); ++i) {
          void* element = tm.list_at(list, i);
          tm.SetUnsigned(element, r.foreign_key, owner_id);
          hook.saveImpl(tm, element);
        }
      });
      // The caller's target sees its foreign key and, when it was new, its ID.
      tm.assign(target, tm.list_at(list, tm.list_size(list) - 1));
      return;
    }
    case RelationKind::BelongsTo:
      break;
  }
  throw lib::Error(fmt::format("{} of {} is no list to link to", relation, om.kind));
}

void DB::deleteLinkImpl(const Mapper& om, void* owner, std::string_view relation, const Mapper& tm,
                        const std::vector<std::uint64_t>& targets) const {
  const RelationInfo& r = RelationFor(om, relation, tm);
  const Relation& rel = *r.relation;
  std::uint64_t owner_id = om.model(owner).ID;
  if (owner_id == 0) throw lib::Error(kNilKey);
  if (rel.kind == RelationKind::BelongsTo)
    throw lib::Error(fmt::format("{} of {} is no list to unlink from", relation, om.kind));
  std::vector<std::uint64_t> ids = Distinct(targets);
  if (ids.empty()) return;
  auto run = [&](const DB& db) {
    ForEachChunk(ids, [&](const std::string& marks, const std::vector<Param>& values,
                          std::span<const std::uint64_t>) {
      std::string sql;
      std::vector<Param> params;
      if (rel.kind == RelationKind::ManyToMany) {
        sql = fmt::format("DELETE FROM {} WHERE {} = ? AND {} IN {}", Quote(rel.join_table),
                          Quote(rel.column), Quote(rel.target_column), marks);
        params.emplace_back(owner_id);
      } else {
        // Unlinking has-many keeps the target's row and sets its reference to 0, whereas
        // many-to-many removes the join row. The test on the current owner leaves targets that
        // belong to someone else untouched. The values follow the placeholders: the time, the
        // owner, then the ids.
        sql = fmt::format(
            "UPDATE {0} SET {1} = 0, `updated_at` = ? WHERE {0}.`deleted_at` IS NULL AND {1} = ? "
            "AND `id` IN {2}",
            tm.quoted_table, Quote(rel.column), marks);
        params.emplace_back(Now());
        params.emplace_back(owner_id);
      }
      Append(params, values);
      db.WithConnection([&](Connection& c) { c.Execute(sql, params); });
    });
  };
  // Up to 32768 ids fit in one statement. More take several, and the transaction makes them
  // succeed or fail together.
  if (ids.size() > kMaxInList) {
    Transaction(run);
  } else {
    run(*this);
  }
  // Reached when the statements have gone through, so after an error the list still holds its
  // records.
  tm.list_remove(r.field(owner), ids);
}

}  // namespace orm
