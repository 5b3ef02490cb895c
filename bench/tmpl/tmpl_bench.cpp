// Rendering a table of 1,000 records with five text fields, a third of them needing escaping:
// the engine beside a hand-written function that writes the same bytes with the same escaping.
#include <benchmark/benchmark.h>
#include <boost/describe.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "lib/tmpl/escape.h"
#include "lib/tmpl/reflect.h"
#include "lib/tmpl/template.h"

// Counts allocations, to show that rendering makes none per inserted value. (g++ takes the
// replaced operators for a mismatch once it inlines them.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Only ever goes up: it counts calls, not live memory, so the benchmarks take the difference of
// two readings. Relaxed order is enough because no other data depends on it.
static std::atomic<long> allocations{0};
// Replaces the global operator for the whole program, library code included. The default array
// form calls this one, so arrays are counted too. malloc may return null for zero bytes, hence the
// request for at least 1.
void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Must be replaced together with operator new, since the memory comes from malloc.
void operator delete(void* p) noexcept {
  std::free(p);
}
// The form a compiler may call when it knows the size; it has to free in the same way.
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

struct Row {
  std::string Name, Surname, Email, Subject, Note;
};
// Lists the members that reflection offers to the template by name; kPage uses all five.
BOOST_DESCRIBE_STRUCT(Row, (), (Name, Surname, Email, Subject, Note))

struct Page {
  std::string Title;
  std::vector<Row> Rows;
};
BOOST_DESCRIBE_STRUCT(Page, (), (Title, Rows))

Page MakePage() {
  // Rows 0, 3, 6 up to 999, 334 in all, have a character to escape in each of the five fields; the
  // other 666 have none, which shows the plain path as well.
  Page p;
  p.Title = "Teachers";
  for (int i = 0; i < 1000; ++i) {
    Row r;
    std::string n = std::to_string(i);
    if (i % 3 == 0) {
      r = {"Anna & Co " + n, "O'Brien", "<anna" + n + "@school.it>", "Maths \"advanced\"",
           "grade > 7 & < 10"};
    } else {
      r = {"Mario " + n, "Rossi", "mario" + n + "@school.it", "History", "no notes today"};
    }
    p.Rows.push_back(std::move(r));
  }
  return p;
}

// "base" passes its dot on to "content", which kPage defines, so the two sources render only as
// one set.
const char* kLayout =
    "{{define \"base\"}}<!DOCTYPE html>\n<html><head><title>{{.Title}}</title></head>\n"
    "<body>{{template \"content\" .}}</body></html>\n{{end}}";
const char* kPage =
    "{{define \"content\"}}<table>\n{{range .Rows}}<tr><td>{{.Name}}</td><td>{{.Surname}}</td>"
    "<td>{{.Email}}</td><td>{{.Subject}}</td><td>{{.Note}}</td></tr>\n{{end}}</table>\n{{end}}";

// Has to match kLayout and kPage byte for byte, newlines included; BM_Engine compares the two
// before it measures. It appends, so the caller clears the buffer.
void HandWritten(const Page& p, std::string& out) {
  out.append("<!DOCTYPE html>\n<html><head><title>");
  lib::tmpl::EscapeHTML(p.Title, out);
  out.append("</title></head>\n<body><table>\n");
  for (const Row& r : p.Rows) {
    out.append("<tr><td>");
    lib::tmpl::EscapeHTML(r.Name, out);
    out.append("</td><td>");
    lib::tmpl::EscapeHTML(r.Surname, out);
    out.append("</td><td>");
    lib::tmpl::EscapeHTML(r.Email, out);
    out.append("</td><td>");
    lib::tmpl::EscapeHTML(r.Subject, out);
    out.append("</td><td>");
    lib::tmpl::EscapeHTML(r.Note, out);
    out.append("</td></tr>\n");
  }
  out.append("</table>\n</body></html>\n");
}

std::shared_ptr<const lib::tmpl::Set> BuildSet() {
  std::shared_ptr<const lib::tmpl::File> files[] = {lib::tmpl::Parse("base.tpl", kLayout),
                                                    lib::tmpl::Parse("table.tpl", kPage)};
  return lib::tmpl::Set::Build(files);
}

void BM_HandWritten(benchmark::State& state) {
  Page page = MakePage();
  // Declared outside the loop: clear() keeps the capacity, so the buffer grows in the first round
  // and is reused afterwards. Those few allocations are spread over all rounds in the counter.
  std::string out;
  // Read after the page is built, so that its strings are not counted.
  long before = allocations.load();
  for (auto _ : state) {
    out.clear();
    HandWritten(page, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["allocs/render"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
  // `out` still holds the last render, and each render has the same size.
  state.SetBytesProcessed(static_cast<std::int64_t>(out.size()) * state.iterations());
}
BENCHMARK(BM_HandWritten);

void BM_Engine(benchmark::State& state) {
  Page page = MakePage();
  auto set = BuildSet();
  std::string out, want;
  HandWritten(page, want);
  // Besides the comparison, this render leaves `out` with its full capacity, so the loop below
  // starts with a buffer that need not grow.
  set->Execute(out, "base", lib::tmpl::ValueOf(page));
  if (out != want) {
    state.SkipWithError("the engine's output differs from the hand-written one");
    return;
  }
  long before = allocations.load();
  for (auto _ : state) {
    out.clear();
    set->Execute(out, "base", lib::tmpl::ValueOf(page));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["allocs/render"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(out.size()) * state.iterations());
}
BENCHMARK(BM_Engine);

// As a page is rendered: into a fresh buffer, which grows as it fills.
void BM_EngineFreshBuffer(benchmark::State& state) {
  Page page = MakePage();
  auto set = BuildSet();
  long before = allocations.load();
  for (auto _ : state) {
    // Starts without capacity each round, so allocs/render here includes the growth of the buffer,
    // which BM_Engine leaves out.
    std::string out;
    set->Execute(out, "base", lib::tmpl::ValueOf(page));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["allocs/render"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EngineFreshBuffer);

// Both in turn in one loop, so that a busy machine slows them alike: the ratio is the figure.
void BM_Ratio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Page page = MakePage();
  auto set = BuildSet();
  std::string out;
  Clock::duration hand{}, engine{};
  for (auto _ : state) {
    // Three clock readings split the round: t1 ends the hand-written part and starts the engine's.
    // Both clear and fill the same string, so after the first round neither has to grow it.
    auto t0 = Clock::now();
    out.clear();
    HandWritten(page, out);
    benchmark::DoNotOptimize(out.data());
    auto t1 = Clock::now();
    out.clear();
    set->Execute(out, "base", lib::tmpl::ValueOf(page));
    benchmark::DoNotOptimize(out.data());
    auto t2 = Clock::now();
    hand += t1 - t0;
    engine += t2 - t1;
  }
  state.counters["hand_us"] = std::chrono::duration<double, std::micro>(hand).count() /
                              static_cast<double>(state.iterations());
  state.counters["engine_us"] = std::chrono::duration<double, std::micro>(engine).count() /
                                static_cast<double>(state.iterations());
  // A quotient of the totals; 1.5 would mean the engine takes half as long again as the
  // hand-written code.
  state.counters["ratio"] = static_cast<double>(engine.count()) / static_cast<double>(hand.count());
}
// Five repetitions make the library report mean, median and deviation too, which shows how steady
// the ratio is.
BENCHMARK(BM_Ratio)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
