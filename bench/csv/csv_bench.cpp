// A teachers file of 10,000 rows read into import records, as the import page does.
#include <benchmark/benchmark.h>

#include <string>

#include "datasource/edt/csv.h"
#include "datasource/edt/edt.h"

namespace {

// With `quoted`, the surname holds a comma and the note holds doubled quotes, so the reader has to
// unescape: row 7 carries the values Rossi, 7 and dice "ciao" perché. Without it no field needs
// quotes.
std::string TeachersFile(int rows, bool quoted) {
  std::string text = "NOME,COGNOME,EMAIL,MATERIA,NOTE\r\n";
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    if (quoted) {
      text += "\"Maria " + n + "\",\"Rossi, " + n + "\",\"m" + n +
              "@scuola.it\",\"Matematica\",\"dice \"\"ciao\"\" perché\"\r\n";
    } else {
      text += "Maria " + n + ",Rossi " + n + ",m" + n + "@scuola.it,Matematica,perché sì\r\n";
    }
  }
  return text;
}

void Import(benchmark::State& state, bool quoted) {
  // Built once, ahead of the loop, so that only the import is timed.
  const std::string text = TeachersFile(10000, quoted);
  const datasource::HeaderMapping mapping = {{"NOME", "name"}, {"COGNOME", "surname"}};
  for (auto _ : state) {
    auto source = edt::NewImporter(text, mapping);
    // The header line is not a record: 10,001 lines must give 10,000 records.
    if (!source || source->Records().size() != 10000) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(source);
  }
  // Total bytes over all iterations, from which the library derives bytes per second.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_NewImporterPlain(benchmark::State& state) { Import(state, false); }
void BM_NewImporterQuoted(benchmark::State& state) { Import(state, true); }

// Walks the same unquoted text as BM_NewImporterPlain with the reader alone, so the two times can
// be set side by side.
void BM_CsvReaderOnlyPlain(benchmark::State& state) {
  const std::string text = TeachersFile(10000, false);
  for (auto _ : state) {
    edt::CsvReader reader(text);
    std::size_t fields = 0;
    while (reader.Next()) fields += reader.Fields().size();
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_NewImporterPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewImporterQuoted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvReaderOnlyPlain)->Unit(benchmark::kMillisecond);
