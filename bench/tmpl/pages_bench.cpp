// The installation's real teachers page (templates/teachers.tpl in the layouts of
// templates/layout/, as the renderer builds its page set) rendered through the engine, beside a
// hand-written function that writes the same bytes with the same escaping, at 200 and 2,000
// teachers with six classes and six subjects each. BM_TeachersPageRatio runs both in turn in one
// loop, so that a busy machine slows them alike, each going first every other round: its
// "ratio" counter is the figure.
//
//   build-release/bench/tmpl/bench_tmpl_pages   (from the repository root, or SOLVIA_TEMPLATES)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <boost/describe.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/tmpl/escape.h"
#include "lib/tmpl/reflect.h"
#include "lib/tmpl/template.h"
#include "orm/records.h"

namespace {

// The root value the templates see as the dot. Both sides read the same instance, so a difference
// in output comes from the rendering and not from the data.
struct TeachersPage {
  std::vector<orm::Teacher> Teachers;
};
// Boost.Describe exposes just the members listed here, and the engine's reflection looks them up
// by name. A field added to the struct has to be added to this list as well before a template can
// use it.
BOOST_DESCRIBE_STRUCT(TeachersPage, (), (Teachers))

TeachersPage MakePage(int teachers) {
  // The data depends on nothing but the index, so runs are comparable. The moduli mix the page's
  // cases: teacher 35 gets both "Anna & Co 35" and "D'Arcy", so two fields of one row need
  // escaping.
  TeachersPage p;
  for (int i = 1; i <= teachers; ++i) {
    orm::Teacher t;
    t.ID = static_cast<std::uint64_t>(i);
    std::string n = std::to_string(i);
    t.Name = i % 7 == 0 ? "Anna & Co " + n : "Mario " + n;
    t.Surname = i % 5 == 0 ? "D'Arcy" : "Rossi " + n;
    t.Username = "mario" + n + ".rossi";
    // Every ninth teacher has no contract hours. The others have 18 against 12 to 21 assigned,
    // which reaches each badge in Workload: teacher 1 has 13 (under), teacher 6 has 18 (full),
    // teacher 7 has 19 (over).
    t.Hours = i % 9 == 0 ? 0 : 18;
    t.CurrHours = 12 + i % 10;
    for (int k = 0; k < 6; ++k) {
      orm::Class c;
      // Steps of 7 modulo 40 give a teacher six different classes: teacher 1 gets IDs 2, 9, 16,
      // 23, 30 and 37. The subjects below do the same with steps of 13 modulo 30.
      c.ID = static_cast<std::uint64_t>(1 + (i + 7 * k) % 40);
      c.Name = std::to_string(1 + k % 5) + static_cast<char>('A' + (i + k) % 6);
      t.Classes.push_back(std::move(c));
      orm::Subject s;
      s.ID = static_cast<std::uint64_t>(1 + (i + 13 * k) % 30);
      // For k of 0 and 3 the name holds angle brackets, so two of the six subject tags go through
      // real escaping.
      s.Name = k % 3 ? "History" : "Maths <advanced>";
      t.Subjects.push_back(std::move(s));
    }
    p.Teachers.push_back(std::move(t));
  }
  return p;
}

// The default is a relative path, resolved against the working directory, which is why the
// benchmark has to start in the repository root unless the variable is set.
std::filesystem::path TemplatesFolder() {
  const char* env = std::getenv("SOLVIA_TEMPLATES");
  return env ? env : "templates";
}

// Parses one template under its bare file name, without the folder. A file that cannot be opened
// ends the process, since there is nothing to measure without it.
std::shared_ptr<const lib::tmpl::File> ParseFile(const std::filesystem::path& path) {
  // Binary mode keeps line endings as they are on disk; the output is later compared byte for
  // byte.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "bench_tmpl_pages: cannot read " << path << " (run from the repository root)\n";
    std::exit(1);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return lib::tmpl::Parse(path.filename().string(), text.str());
}

// The layouts in lexical order, then the page, as the renderer puts a page set together.
std::shared_ptr<const lib::tmpl::Set> TeachersSet() {
  std::vector<std::filesystem::path> layouts;
  for (const auto& entry : std::filesystem::directory_iterator(TemplatesFolder() / "layout"))
    if (entry.path().extension() == ".tpl") layouts.push_back(entry.path());
  // A directory iterator gives its entries in no specified order, so the sort is what makes the
  // set the same on each machine.
  std::sort(layouts.begin(), layouts.end());
  std::vector<std::shared_ptr<const lib::tmpl::File>> files;
  for (const auto& path : layouts) files.push_back(ParseFile(path));
  files.push_back(ParseFile(TemplatesFolder() / "teachers.tpl"));
  return lib::tmpl::Set::Build(files);
}

// Writes one menu entry. Target and label go out unescaped, so they must be literals that need no
// escaping. The indentation and the newline belong to the compared bytes.
void Nav(std::string& out, const char* target, const char* label, bool current) {
  out += "        <li><a href=\"";
  out += target;
  out += "\" aria-current=\"";
  out += current ? "page" : "false";
  out += "\">";
  out += label;
  out += "</a></li>\n";
}

// Appends a number without a temporary string.
template <typename N>
void Num(std::string& out, N n) {
  // The longest 64-bit integer takes 20 characters, sign included, so the conversion cannot run
  // out of room and its error code is not looked at.
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
  out.append(buffer, end);
}

// Zero contract hours means no contract: the meter is left out, a dash replaces the maximum and
// the badge says so. Teacher 1 with 13 of 18 hours gets a meter and "under"; teacher 9 with 21 of
// 0 gets neither. The line breaks around the missing meter are still written, as the template
// leaves them.
void Workload(std::string& out, const orm::Teacher& t) {
  out += "<div class=\"load\">\n  ";
  if (t.Hours) {
    out += "<meter class=\"load-bar\" min=\"0\" max=\"";
    Num(out, t.Hours);
    out += "\" value=\"";
    Num(out, t.CurrHours);
    out += "\" aria-hidden=\"true\"></meter>";
  }
  out += "\n  <span>";
  Num(out, t.CurrHours);
  out += "&thinsp;/&thinsp;";
  if (t.Hours)
    Num(out, t.Hours);
  else
    out += "&ndash;";
  out += "&nbsp;h</span>\n  ";
  // Zero has to be tested first: teacher 9, with 21 hours against 0, would otherwise be shown as
  // "over".
  if (!t.Hours)
    out += "<span class=\"badge none\">no contract hours</span>";
  else if (t.CurrHours > t.Hours)
    out += "<span class=\"badge over\">over</span>";
  else if (t.CurrHours < t.Hours)
    out += "<span class=\"badge under\">under</span>";
  else
    out += "<span class=\"badge ok\">full</span>";
  out += "\n</div>";
}

// Works for any list whose items have a numeric ID and a Name. The ID is appended straight to
// `base`, which must therefore end in a slash. An empty list writes nothing, not even an empty ul
// element.
template <typename List>
void Tags(std::string& out, const List& list, const char* base) {
  if (list.empty()) return;
  out += "<ul class=\"tags\">";
  for (const auto& item : list) {
    out += "<li><a href=\"";
    out += base;
    Num(out, item.ID);
    out += "\">";
    lib::tmpl::EscapeHTML(item.Name, out);
    out += "</a></li>";
  }
  out += "</ul>";
}

// Appends to `out` without clearing it, so callers pass an empty string. The text repeats the
// layout and the page down to the blank lines that template actions leave behind; a change to
// those templates has to be made here too, or BM_TeachersPageRatio stops at its comparison.
void HandWritten(const TeachersPage& p, std::string& out) {
  out += R"(<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>Teachers &middot; solvia</title>
  <link rel="stylesheet" href="/style.css">
  <link rel="stylesheet" href="/print.css" media="print">
  <script type="module" src="/app.js"></script>
</head>
<body>
  <a class="skip-link" href="#content">Skip to content</a>
  <header class="site-header">
    <a class="brand" href="/">solvia</a>
    <nav aria-label="Main">
      <ul>
)";
  Nav(out, "/", "Dashboard", false);
  Nav(out, "/teachers", "Teachers", true);
  Nav(out, "/classes", "Classes", false);
  Nav(out, "/subjects", "Subjects", false);
  Nav(out, "/activities", "Activities", false);
  Nav(out, "/timetable", "Timetable", false);
  Nav(out, "/school/1", "School", false);
  Nav(out, "/documents", "Documents", false);
  // The line of bare spaces before the page head is part of the output. An editor that strips
  // trailing blanks inside these raw strings would make the comparison fail.
  out += R"(      </ul>
    </nav>
    <a class="logout" href="/logout">Log out</a>
  </header>
  <main id="content" tabindex="-1">
    
<div class="page-head">
  <h1>Teachers <span class="count" data-count-for="teachers-table">)";
  Num(out, p.Teachers.size());
  out += R"(</span></h1>
  <div class="actions"><a class="button secondary" href="/export/teachers.csv" download>Export</a> <a class="button" href="/teachers/add">Add teacher</a></div>
</div>
<section class="panel">
  )";
  // MakePage with 200 or 2,000 teachers does not reach this branch; it mirrors the template's case
  // for an empty list.
  if (p.Teachers.empty()) {
    out += R"(
  <p class="empty">No teachers yet. <a href="/teachers/add">Add one</a> or import them from a CSV file below.</p>
  )";
  } else {
    out += R"(
  <div class="filter" hidden>
    <label for="teachers-filter">Filter</label>
    <input id="teachers-filter" type="search" data-filter="teachers-table" placeholder="Name, class or subject" hidden>
  </div>
  <div class="table-wrap">
  <table id="teachers-table" data-sortable>
    <thead><tr><th scope="col">Surname</th><th scope="col">Name</th><th scope="col">Username</th><th scope="col">Workload</th><th scope="col">Classes</th><th scope="col">Subjects</th><th scope="col" data-nosort><span class="visually-hidden">Actions</span></th></tr></thead>
    <tbody>
    )";
    // One table row per teacher. Names go through the engine's own EscapeHTML, so both sides pay
    // the same price for escaping, while numbers go through Num and need none.
    for (const orm::Teacher& t : p.Teachers) {
      out += "\n      <tr>\n        <td><a href=\"/teachers/";
      Num(out, t.ID);
      out += "\">";
      lib::tmpl::EscapeHTML(t.Surname, out);
      out += "</a></td>\n        <td>";
      lib::tmpl::EscapeHTML(t.Name, out);
      out += "</td>\n        <td>";
      lib::tmpl::EscapeHTML(t.Username, out);
      out += "</td>\n        <td data-sort-value=\"";
      Num(out, t.CurrHours);
      out += "\">";
      Workload(out, t);
      out += "</td>\n        <td>";
      Tags(out, t.Classes, "/classes/");
      out += "</td>\n        <td>";
      Tags(out, t.Subjects, "/subjects/");
      out +=
          "</td>\n        <td class=\"row-actions\">\n          <a class=\"button small "
          "secondary\" href=\"/teachers/";
      Num(out, t.ID);
      out +=
          "/update\">Edit</a>\n          <button type=\"button\" class=\"small danger\" "
          "data-delete=\"/teachers/";
      Num(out, t.ID);
      // The name and surname stand inside a quoted attribute here, so they are escaped a second
      // time for this row rather than copied from the cells above.
      out += "/delete\" data-confirm=\"Delete the teacher ";
      lib::tmpl::EscapeHTML(t.Name, out);
      out += ' ';
      lib::tmpl::EscapeHTML(t.Surname, out);
      out +=
          "? Their activities stay and keep naming them.\">Delete</button>\n        </td>\n"
          "      </tr>\n    ";
    }
    out += R"(
    </tbody>
  </table>
  </div>
  <p class="hint">Workload: the hours of the teacher's activities against the weekly hours of the contract.</p>
  )";
  }
  out += R"(
</section>

<section class="panel" aria-labelledby="teachers-import-title">
  <h2 id="teachers-import-title">Import from CSV</h2>
  <form method="post" action="/teachers/import" enctype="multipart/form-data" class="form import-form" data-upload data-import="teachers">
    <div class="alert error" data-form-error role="alert" hidden></div>
    <label for="teachers_import">CSV file</label>
    <input id="teachers_import" name="teachers_import" type="file" accept=".csv,text/csv" required aria-describedby="teachers-import-hint">
    <p class="hint" id="teachers-import-hint">The first row names the columns:
      &ldquo;NOME&rdquo; (first name) and &ldquo;COGNOME&rdquo; (surname);
      other columns are ignored.</p>
    <div class="import-preview" data-import-preview hidden></div>
    <div class="form-buttons"><button type="submit">Import</button></div>
  </form>
</section>
<script type="module" src="/js/import.js"></script>


  </main>
  <footer class="site-footer">solvia &middot; the school's teaching organisation</footer>
</body>
</html>
)";
}

// Page faults of the process so far that the kernel met without reading a disk.
long MinorFaults() {
  // The kernel's count runs from the start of the process and covers all its threads, so a single
  // value means little: callers subtract two readings.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The first byte at which two outputs part, with some text around it in both.
std::string Difference(const std::string& a, const std::string& b) {
  // When one output is a prefix of the other, the scan stops at the shorter length and reports
  // that position.
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // Starts 80 bytes before the difference, or at 0 when it lies nearer, as the unsigned
  // subtraction would wrap. A difference at byte 500 shows bytes 420 to 619 of each. `from` never
  // exceeds either size, so substr does not throw.
  std::size_t from = i < 80 ? 0 : i - 80;
  return "at byte " + std::to_string(i) + "\nengine: " + a.substr(from, 200) +
         "\nhand:   " + b.substr(from, 200);
}

void BM_TeachersPageRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  TeachersPage page = MakePage(static_cast<int>(state.range(0)));
  auto set = TeachersSet();
  std::string engine_out, hand_out;
  // Renders once on each side before the timing starts. A ratio means something only if both write
  // the same page, so a mismatch ends the benchmark with the place where they part.
  set->Execute(engine_out, "base", lib::tmpl::ValueOf(page));
  HandWritten(page, hand_out);
  if (engine_out != hand_out)
    return state.SkipWithError(("outputs differ " + Difference(engine_out, hand_out)).c_str());
  Clock::duration hand{}, engine{};
  long hand_faults = 0, engine_faults = 0;
  std::uint64_t round = 0;
  for (auto _ : state) {
    // New strings in each round, so both sides also pay for growing their buffer. Both live until
    // the round ends, whichever is filled first.
    std::string a, b;
    // The fault counter is read outside the clocked stretch, so that the system call does not
    // count as rendering time.
    auto run_hand = [&] {
      long f0 = MinorFaults();
      auto t0 = Clock::now();
      HandWritten(page, a);
      benchmark::DoNotOptimize(a.data());
      hand += Clock::now() - t0;
      hand_faults += MinorFaults() - f0;
    };
    auto run_engine = [&] {
      long f0 = MinorFaults();
      auto t0 = Clock::now();
      set->Execute(b, "base", lib::tmpl::ValueOf(page));
      benchmark::DoNotOptimize(b.data());
      engine += Clock::now() - t0;
      engine_faults += MinorFaults() - f0;
    };
    // The side that runs second finds the other's page still allocated and pays for fresh
    // pages of memory (at 200 teachers three times the page faults of the first): each goes
    // first in turn, and the faults per page are shown.
    if (++round % 2) {
      // Odd rounds start with the hand-written side, even rounds with the engine.
      run_hand();
      run_engine();
    } else {
      run_engine();
      run_hand();
    }
  }
  // Turns a total into microseconds per round.
  auto per = [&](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count() /
           static_cast<double>(state.iterations());
  };
  state.counters["hand_us"] = per(hand);
  state.counters["engine_us"] = per(engine);
  // Taken from the totals, as the number of rounds cancels out: 3 ms of engine against 2 ms by
  // hand gives 1.5. Above 1 the engine is the slower side.
  state.counters["ratio"] = static_cast<double>(engine.count()) / static_cast<double>(hand.count());
  state.counters["hand_faults"] =
      static_cast<double>(hand_faults) / static_cast<double>(state.iterations());
  state.counters["engine_faults"] =
      static_cast<double>(engine_faults) / static_cast<double>(state.iterations());
  state.counters["page_kB"] = static_cast<double>(engine_out.size()) / 1000;
}
// The time column covers a whole round, both renders and the fault readings, in milliseconds; the
// time of each side is in the counters, in microseconds.
BENCHMARK(BM_TeachersPageRatio)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
