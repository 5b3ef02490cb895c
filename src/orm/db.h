#pragma once
// orm::DB is a cheap value: the shared connection pool, the connection of the transaction the
// handle is bound to (if any), the conditions attached to it, the relations to preload and the
// "without associations" flag. Operations read and write records through it:
//
//   db.Where("name = ?", name).First(subject);
//   db.Preload("Classes").Preload("Subjects").Find(teachers);
//   db.AppendLink(teacher, "Classes", cls);
//
// Every read skips soft-deleted rows. Create, save, update and delete run the record kind's hooks
// (found at compile time) in one transaction; a hook gets a handle bound to that transaction and
// without conditions, and whatever it does through it commits or rolls back with the operation.
// Failures are thrown as lib::Error (RecordNotFound for a read that finds no row); a failure
// anywhere in a sequence rolls the whole sequence back.
//
// Values always travel as bound parameters. SQL fragments must be string literals (Sql below),
// so no statement text is ever built from a value; identifiers come from the record descriptions.
//
// Threads and lifetimes. A handle without a transaction is a value: any number of threads may
// copy and use handles at once, each operation taking its own connection from the shared pool
// for its length. A handle bound to a transaction (what a hook or a Transaction body receives,
// and what Where/Preload make from it) borrows that transaction's connection: it is valid only
// until the hook or the body returns, must not be kept, returned or handed to another thread,
// and its operations run one after the other on that connection. Records are the caller's: an
// operation reads and writes the record it is given and keeps no reference to it.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/error.h"
#include "lib/sql/sql.h"
#include "orm/records.h"

namespace orm {

namespace detail {
struct Mapper;
}

// The persistence description of a record kind; defined once per kind (orm/records.cpp).
template <typename T>
const detail::Mapper& MapperOf();

// A read that found no live row.
class RecordNotFound : public lib::Error {
 public:
  RecordNotFound() : lib::Error("record not found") {}
};

// A SQL fragment with "?" placeholders. Only a constant can be one: values go in as parameters.
struct Sql {
  consteval Sql(const char* sql) : text(sql) {}
  std::string_view text;
};

// A primary key given as a number or as its decimal text (blanks around it allowed, leading
// zeros too). Text of any other form matches no row.
class Id {
 public:
  template <std::integral I>
  requires(!std::same_as<I, bool>) Id(I value) {
    if (!(value < 0)) value_ = static_cast<std::uint64_t>(value);
  }
  Id(std::string_view text);
  Id(const std::string& text) : Id(std::string_view(text)) {}
  Id(const char* text) : Id(std::string_view(text)) {}

  // nullopt when the text spells no number.
  std::optional<std::uint64_t> Value() const { return value_; }

 private:
  std::optional<std::uint64_t> value_;
};

class DB {
 public:
  DB() = default;
  explicit DB(std::shared_ptr<lib::sql::Pool> pool) : pool_(std::move(pool)) {}

  bool Valid() const { return pool_ != nullptr; }
  bool InTransaction() const { return tx_ != nullptr; }

  // A handle whose operations are also restricted by `sql` (with its values).
  template <typename... V>
  DB Where(Sql sql, V&&... values) const {
    DB out = *this;
    out.conditions_.push_back({sql.text, {ToParam(std::forward<V>(values))...}});
    return out;
  }
  // A handle whose reads fill the named relation of every record read, with one more query.
  DB Preload(std::string_view relation) const;
  // The same, reading only the id and the named columns of each target (the rest keep their
  // initial values): for a list that prints a few fields of many records, such as names.
  DB Preload(std::string_view relation, std::vector<std::string> columns) const;
  // A handle whose create and save write the record's own row only.
  DB WithoutAssociations() const;

  // Inserts the record (with every stored column; an ID of 0 is assigned by the database).
  template <typename T>
  void Create(T& record) const {
    Restartable(record, [&](const DB& db) { db.createImpl(MapperOf<T>(), &record); });
  }
  // Creates a record with ID 0; otherwise updates its row (every stored column), and when that
  // finds no live row, reads the record back by ID or, with none, creates it under that ID.
  template <typename T>
  void Save(T& record) const {
    Restartable(record, [&](const DB& db) { db.saveImpl(MapperOf<T>(), &record); });
  }
  // Sets one field and runs the update sequence, writing only its column and updated_at.
  template <typename T, typename F, typename C, typename V>
  void Update(T& record, F C::*field, V&& value) const {
    static_assert(std::is_base_of_v<C, T>, "the field must belong to the record");
    record.*field = std::forward<V>(value);
    Restartable(record,
                [&](const DB& db) { db.updateImpl(MapperOf<T>(), &record, &(record.*field)); });
  }
  // Soft delete. A record without ID deletes every live row that meets the conditions (and,
  // without any condition, refuses rather than delete every row of the table).
  template <typename T>
  void Delete(T& record) const {
    Restartable(record, [&](const DB& db) { db.deleteImpl(MapperOf<T>(), &record); });
  }

  // The live row with the lowest id that meets the conditions (and the record's ID, if it has
  // one). RecordNotFound when there is none.
  template <typename T>
  void First(T& record) const {
    firstImpl(MapperOf<T>(), &record, nullptr);
  }
  template <typename T>
  void First(T& record, const Id& id) const {
    firstImpl(MapperOf<T>(), &record, &id);
  }
  // Every live row that meets the conditions, read one after the other into the record (which
  // keeps the last one). RecordNotFound when there is none.
  template <typename T>
  void Find(T& record) const {
    findOneImpl(MapperOf<T>(), &record, nullptr);
  }
  template <typename T>
  void Find(T& record, const Id& id) const {
    findOneImpl(MapperOf<T>(), &record, &id);
  }
  // Every live row that meets the conditions, in the database's order; none is no failure.
  template <typename T>
  void Find(std::vector<T>& records) const {
    findListImpl(MapperOf<T>(), &records, nullptr);
  }
  template <typename T>
  void Find(std::vector<T>& records, const Id& id) const {
    findListImpl(MapperOf<T>(), &records, &id);
  }

  // The live rows reached from `owner` through its relation `relation`, or, with no relation
  // named, the rows of T whose column named after the owner's kind ("teacher_id") is its ID.
  template <typename O, typename T>
  void Related(const O& owner, std::vector<T>& records, std::string_view relation = {}) const {
    relatedImpl(MapperOf<O>(), &owner, MapperOf<T>(), &records, relation);
  }

  // Many-to-many: adds the join row unless the pair is there (saving a new target first).
  // Has-many: adds the target to the owner's list and saves every element with its foreign key
  // set to the owner. Either way the owner's list gets the target; the owner's row is untouched.
  template <typename O, typename T>
  void AppendLink(O& owner, std::string_view relation, T& target) const {
    Restartable(target, [&](const DB& on) {
      on.Restartable(owner, [&](const DB& db) {
        db.appendLinkImpl(MapperOf<O>(), &owner, relation, MapperOf<T>(), &target);
      });
    });
  }
  // Many-to-many: removes the join rows of the owner and the targets. Has-many: clears the
  // targets' foreign key. The targets' rows are untouched otherwise.
  template <typename O, typename T>
  void DeleteLink(O& owner, std::string_view relation, const T& target) const {
    deleteLinkImpl(MapperOf<O>(), &owner, relation, MapperOf<T>(), {IdOf(target)});
  }
  template <typename O, typename T>
  void DeleteLink(O& owner, std::string_view relation, const std::vector<T>& targets) const {
    std::vector<std::uint64_t> ids;
    ids.reserve(targets.size());
    for (const T& t : targets) ids.push_back(IdOf(t));
    deleteLinkImpl(MapperOf<O>(), &owner, relation, MapperOf<T>(), ids);
  }

  // Runs body(handle) inside a transaction (joining the one this handle is bound to): commits
  // when it returns, rolls back and rethrows when it throws. The operations above use it. The
  // handle body gets is bound to the transaction: it must not outlive the call.
  //
  // A transaction of its own that the database aborted as a deadlock or a lock wait timeout, or
  // was found rolled back by a read (lib::sql::DBError::Retryable: in each case nothing of it was
  // kept), is rolled back and run again from its start, body and all, on a connection taken anew,
  // up to kAttempts times in all; only then does the failure stand. So body must start from the
  // same state each time: whatever it changed outside the database during a failed attempt it
  // sets anew (the operations above put their record back as it was given).
  void Transaction(const std::function<void(const DB&)>& body) const;
  static constexpr int kAttempts = 5;

  // Runs f(lib::sql::Connection&) on the transaction's connection, or on one taken from the pool
  // for the length of the call; the connection must not be kept beyond it.
  template <typename F>
  decltype(auto) WithConnection(F&& f) const {
    if (tx_) return f(*tx_);
    if (!pool_) throw lib::Error("no database handle is installed");
    auto lease = pool_->Acquire();
    return f(*lease);
  }

  // Plain SQL without values (DDL and the like).
  lib::sql::ExecResult Exec(const std::string& sql) const {
    return WithConnection([&](lib::sql::Connection& c) { return c.Execute(sql); });
  }

 private:
  struct Condition {
    std::string_view sql;
    std::vector<lib::sql::Param> values;
  };
  friend struct Query;

  template <typename V>
  static lib::sql::Param ToParam(V&& value) {
    using T = std::remove_cvref_t<V>;
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::nullptr_t> ||
                  std::is_same_v<T, lib::sql::Time>) {
      return value;
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      return static_cast<std::int64_t>(value);
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<std::uint64_t>(value);
    } else if constexpr (std::is_same_v<T, std::optional<lib::sql::Time>>) {
      return value ? lib::sql::Param(*value) : lib::sql::Param(nullptr);
    } else {
      return std::string(std::string_view(value));
    }
  }
  template <typename T>
  static std::uint64_t IdOf(const T& record) {
    return record.ID;
  }

  // The handle hooks and association saves get: this transaction, nothing else.
  DB Bare() const;

  // Runs op(handle) in a transaction; when that transaction is this handle's own and runs more
  // than once, the record is put back as it was before each new attempt.
  template <typename T, typename F>
  void Restartable(T& record, F&& op) const {
    if (tx_) return op(*this);
    const T given = record;
    bool again = false;
    Transaction([&](const DB& tx) {
      if (std::exchange(again, true)) record = given;
      op(tx);
    });
  }
  void runOnce(const std::function<void(const DB&)>& body) const;

  void createImpl(const detail::Mapper& m, void* record) const;
  void saveImpl(const detail::Mapper& m, void* record) const;
  void updateImpl(const detail::Mapper& m, void* record, const void* field) const;
  void deleteImpl(const detail::Mapper& m, void* record) const;
  void firstImpl(const detail::Mapper& m, void* record, const Id* id) const;
  void findOneImpl(const detail::Mapper& m, void* record, const Id* id) const;
  void findListImpl(const detail::Mapper& m, void* list, const Id* id) const;
  void relatedImpl(const detail::Mapper& owner_mapper, const void* owner,
                   const detail::Mapper& target_mapper, void* list,
                   std::string_view relation) const;
  void appendLinkImpl(const detail::Mapper& owner_mapper, void* owner, std::string_view relation,
                      const detail::Mapper& target_mapper, void* target) const;
  void deleteLinkImpl(const detail::Mapper& owner_mapper, void* owner, std::string_view relation,
                      const detail::Mapper& target_mapper,
                      const std::vector<std::uint64_t>& ids) const;

  // The sequences, run on a handle already bound to their transaction.
  void createSequence(const detail::Mapper& m, void* record) const;
  std::uint64_t updateSequence(const detail::Mapper& m, void* record, int column) const;
  void saveAssociations(const detail::Mapper& m, void* record, bool before) const;
  void preload(const detail::Mapper& m, const std::vector<void*>& records) const;

  std::shared_ptr<lib::sql::Pool> pool_;
  lib::sql::Connection* tx_ = nullptr;
  std::vector<Condition> conditions_;
  struct Preloaded {
    std::string relation;
    std::vector<std::string> columns;  // empty: every column
  };
  std::vector<Preloaded> preloads_;
  bool without_associations_ = false;
};

// The handle every operation outside hooks goes through; installed once by start-up, before
// any request, and only read afterwards (so requests may use it from any thread).
inline DB currDB;

// Opens a pool on the connection description ("mysql://USER@HOST:PORT/DB?options") and checks at
// once that the database answers. Throws lib::Error.
DB New(const std::string& connection, const std::string& password);

}  // namespace orm
