// 1,000 teachers with 3 classes and 3 subjects each, loaded with both relations preloaded
// (BM_OrmTeachersWithClassesAndSubjects), beside the very statements that load makes, with the
// same values, run straight through Connector/C: prepared once, executed, stored and fetched
// into bound buffers with no mapping to records (BM_ConnectorCSameStatements, the limit).
//
//   SOLVIA_TEST_DB_CONNECTION=mysql://root@127.0.0.1:3306/x build/bench/orm/bench_orm

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "orm/db.h"
#include "support/raw_mysql.h"

namespace {

// Must agree with seq_1_to_1000 in the teachers insert, or the check at the end of Setup exits.
constexpr int kTeachers = 1000;

// What both benchmarks share: one runs the load through `db`, the other replays `statements` on a
// raw connection opened with `options`.
struct Fixture {
  lib::sql::Options options;
  orm::DB db;
  // The statements of one load, with their values, as the persistence layer ran them.
  std::vector<std::pair<std::string, std::vector<lib::sql::Param>>> statements;
};

// Stays null when no test database is configured; both benchmarks then report themselves skipped.
Fixture* fixture = nullptr;

// Builds the database from scratch, runs the load once under an observer to capture its
// statements, and checks what came back before any timing starts.
Fixture* Setup() {
  const char* address = std::getenv("SOLVIA_TEST_DB_CONNECTION");
  if (!address) return nullptr;
  auto f = std::make_unique<Fixture>();
  // Local time, as the server runs with the default connection options.
  f->options = lib::sql::ParseDSN(std::string(address) + "?loc=Local");
  if (const char* password = std::getenv("SOLVIA_TEST_DB_PASSWORD")) f->options.password = password;
  {
    // Connects without naming a database, since orm_bench may not exist yet. Dropping it first
    // clears what an earlier run left, so the CREATE statements below start from nothing.
    lib::sql::Options server = f->options;
    server.database.clear();
    lib::sql::Connection admin(server);
    admin.Execute("DROP DATABASE IF EXISTS orm_bench");
    admin.Execute("CREATE DATABASE orm_bench CHARACTER SET utf8mb4");
  }
  f->options.database = "orm_bench";
  // A pool of one connection: the observer set on it below is then sure to see the statements of
  // the Find that follows.
  f->db = orm::DB(std::make_shared<lib::sql::Pool>(f->options, 1));
  f->db.WithConnection([](lib::sql::Connection& c) {
    // Order matters: the link tables are filled from the rows of teachers. The steps of 33 modulo
    // 100 and 20 modulo 60 give each teacher three different classes and subjects, so no primary
    // key repeats: teacher 1 gets classes 2, 35 and 68 and subjects 2, 22 and 42. The seq_ tables
    // come from MariaDB's sequence engine.
    for (const char* sql : {
             "CREATE TABLE teachers (id int unsigned AUTO_INCREMENT, created_at timestamp NULL, "
             "updated_at timestamp NULL, deleted_at timestamp NULL, name varchar(255), surname "
             "varchar(255), username varchar(255), password varchar(255), email varchar(255), "
             "telephone_number varchar(255), hours int, curr_hours int, the_boss_id int unsigned, "
             "PRIMARY KEY (id), INDEX idx_teachers_deleted_at (deleted_at))",
             "CREATE TABLE classes (id int unsigned AUTO_INCREMENT, created_at timestamp NULL, "
             "updated_at timestamp NULL, deleted_at timestamp NULL, name varchar(255), "
             "coordinator_id int unsigned, minuter_id int unsigned, PRIMARY KEY (id), INDEX "
             "idx_classes_deleted_at (deleted_at))",
             "CREATE TABLE subjects (id int unsigned AUTO_INCREMENT, created_at timestamp NULL, "
             "updated_at timestamp NULL, deleted_at timestamp NULL, name varchar(255), "
             "department_id int unsigned, teacher_id int unsigned, PRIMARY KEY (id), INDEX "
             "idx_subjects_deleted_at (deleted_at))",
             "CREATE TABLE teacher_classes (teacher_id int unsigned, class_id int unsigned, "
             "PRIMARY KEY (teacher_id, class_id))",
             "CREATE TABLE teacher_subjects (subject_id int unsigned, teacher_id int unsigned, "
             "PRIMARY KEY (subject_id, teacher_id))",
             "INSERT INTO teachers (created_at, updated_at, name, surname, username, password, "
             "email, telephone_number, hours, curr_hours, the_boss_id) SELECT NOW(), NOW(), "
             "CONCAT('Name', seq), CONCAT('Surname', seq), CONCAT('name', seq, '.surname', seq), "
             "'GOI83d1TUhFXUYjHqvMYwOQxAMZtYXZ1', CONCAT('name', seq, '@school.example'), "
             "'+39 055 000000', 18, 18, 0 FROM seq_1_to_1000",
             "INSERT INTO classes (created_at, updated_at, name, coordinator_id, minuter_id) "
             "SELECT NOW(), NOW(), CONCAT(1 + seq % 5, CHAR(65 + seq DIV 5)), seq, seq + 1 FROM "
             "seq_1_to_100",
             "INSERT INTO subjects (created_at, updated_at, name, department_id, teacher_id) "
             "SELECT NOW(), NOW(), CONCAT('Subject ', seq), 0, 0 FROM seq_1_to_60",
             "INSERT INTO teacher_classes SELECT t.id, 1 + (t.id + 33 * k.seq) % 100 FROM "
             "teachers t, seq_0_to_2 k",
             "INSERT INTO teacher_subjects SELECT 1 + (t.id + 20 * k.seq) % 60, t.id FROM "
             "teachers t, seq_0_to_2 k",
         })
      c.Execute(sql);
  });
  // Installed only after the tables are filled, so that the capture holds the load and none of the
  // setup.
  f->db.WithConnection([&](lib::sql::Connection& c) {
    c.Observe([&](std::string_view sql, lib::sql::Params params) {
      f->statements.emplace_back(std::string(sql),
                                 std::vector<lib::sql::Param>(params.begin(), params.end()));
    });
  });
  std::vector<orm::Teacher> teachers;
  f->db.Preload("Classes").Preload("Subjects").Find(teachers);
  // The observer refers to the local `f`, so it has to go before Setup returns. Left in place, it
  // would also add to the captured statements on every timed load.
  f->db.WithConnection([](lib::sql::Connection& c) { c.Observe(nullptr); });
  std::size_t links = 0;
  for (const auto& t : teachers) links += t.Classes.size() + t.Subjects.size();
  // Three classes and three subjects per teacher make 6,000 links. Any other count ends the run,
  // as the timings would describe a different load.
  if (teachers.size() != kTeachers || links != 6 * kTeachers) {
    std::cerr << "unexpected fixture: " << teachers.size() << " teachers, " << links << " links\n";
    std::exit(1);
  }
  return f.release();
}

// The vector is new in each iteration, so the time includes allocating and destroying the records.
void BM_OrmTeachersWithClassesAndSubjects(benchmark::State& state) {
  if (!fixture) return state.SkipWithError("SOLVIA_TEST_DB_CONNECTION is not set");
  for (auto _ : state) {
    std::vector<orm::Teacher> teachers;
    fixture->db.Preload("Classes").Preload("Subjects").Find(teachers);
    benchmark::DoNotOptimize(teachers.data());
  }
  state.counters["queries"] = static_cast<double>(fixture->statements.size());
}
BENCHMARK(BM_OrmTeachersWithClassesAndSubjects)->Unit(benchmark::kMillisecond);

// `params` holds pointers into `values`, so the two must travel together; a copy would still point
// into the original's values.
struct RawStatement {
  MYSQL_STMT* stmt;
  std::vector<MYSQL_BIND> params;
  std::vector<unsigned long long> values;
};

// Connecting, preparing and filling the binds happen before the loop; the timed part is binding,
// executing and fetching.
void BM_ConnectorCSameStatements(benchmark::State& state) {
  if (!fixture) return state.SkipWithError("SOLVIA_TEST_DB_CONNECTION is not set");
  const lib::sql::Options& o = fixture->options;
  MYSQL* m = bench::ConnectRaw(o);
  std::vector<RawStatement> statements;
  for (const auto& [sql, values] : fixture->statements) {
    RawStatement s{mysql_stmt_init(m), {}, {}};
    my_bool update_max = 1;
    // Makes mysql_stmt_store_result work out each column's longest value, which it otherwise
    // leaves unset. It has to be set before the result is stored.
    mysql_stmt_attr_set(s.stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &update_max);
    bench::Check(!mysql_stmt_prepare(s.stmt, sql.data(), sql.size()), m, s.stmt);
    // Sized once, before any address is taken: growing `values` later would leave the binds
    // pointing at freed memory.
    s.values.resize(values.size());
    s.params.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      // The captured values must all be unsigned 64-bit integers; another type in the variant
      // throws std::bad_variant_access here.
      s.values[i] = std::get<std::uint64_t>(values[i]);
      std::memset(&s.params[i], 0, sizeof(MYSQL_BIND));
      s.params[i].buffer_type = MYSQL_TYPE_LONGLONG;
      s.params[i].buffer = &s.values[i];
      s.params[i].is_unsigned = 1;
    }
    // Moving hands over the vectors' heap storage unchanged, so the pointers in the binds stay
    // valid, also when `statements` grows.
    statements.push_back(std::move(s));
  }
  std::size_t rows = 0;
  for (auto _ : state) {
    for (RawStatement& s : statements) {
      // A statement without parameters has nothing to bind and goes straight to execution.
      if (!s.params.empty())
        bench::Check(!mysql_stmt_bind_param(s.stmt, s.params.data()), m, s.stmt);
      rows += bench::ExecuteAndFetchAll(m, s.stmt);
    }
  }
  benchmark::DoNotOptimize(rows);
  state.counters["queries"] = static_cast<double>(statements.size());
  // Statements are closed while the connection they belong to is still open.
  for (RawStatement& s : statements) mysql_stmt_close(s.stmt);
  mysql_close(m);
}
BENCHMARK(BM_ConnectorCSameStatements)->Unit(benchmark::kMillisecond);

}  // namespace

// Setup comes after Initialize and before the run, because the benchmarks read the global fixture
// when they start. Without a configured database the program still exits with 0.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  fixture = Setup();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
