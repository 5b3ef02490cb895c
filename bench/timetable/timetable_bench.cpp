// A whole generation as the Generate button runs it (the count, the lock, export, fet-cl, reading
// and keeping its output in the database) for a realistic school and a large one, beside writing
// the FET file alone. Needs SOLVIA_TEST_DB_CONNECTION (a throwaway server; scripts/bench starts
// one).
#include <benchmark/benchmark.h>

#include "core/timetable/fet_file.h"
#include "core/timetable/generate.h"
#include "orm/migrate.h"
#include "support/database.h"
#include "support/school.h"

namespace {

void Generate(benchmark::State& state, int teachers, int classes, int subjects) {
  if (!test_support::HaveTestServer())
    return state.SkipWithError("SOLVIA_TEST_DB_CONNECTION is not set");
  orm::DB db(std::make_shared<lib::sql::Pool>(test_support::FreshDatabase("timetable_bench"), 2));
  orm::Migrate(db);
  auto school = test_support::MakeSchool(teachers, classes, subjects, 25);
  timetable::Week week;
  week.Limit = 600;
  timetable::Store store(db);
  timetable::GenerationLock lock(db, "bench");
  timetable::Runner runner;
  for (auto _ : state) {
    auto refused = timetable::StartGeneration(runner, school, week, store, lock);
    if (refused) state.SkipWithError(refused->c_str());
    runner.Wait();
    auto status = runner.Status();
    if (status.State != timetable::RunState::Done) state.SkipWithError(status.Message.c_str());
  }
  state.counters["lessons"] = school.TotalHours();
}

// 40 teachers, 12 classes, 15 subjects, 300 lessons.
void BM_GenerateRealistic(benchmark::State& state) {
  Generate(state, 40, 12, 15);
}
// 100 teachers, 40 classes, 20 subjects, 1,000 lessons.
void BM_GenerateLarge(benchmark::State& state) {
  Generate(state, 100, 40, 20);
}

void BM_FetFileLarge(benchmark::State& state) {
  auto school = test_support::MakeSchool(100, 40, 20, 25);
  for (auto _ : state) benchmark::DoNotOptimize(timetable::MakeFetFile(school, {}));
}

BENCHMARK(BM_GenerateRealistic)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GenerateLarge)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FetFileLarge)->Unit(benchmark::kMillisecond);

}  // namespace
