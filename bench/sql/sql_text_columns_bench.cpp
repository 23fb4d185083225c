// Text columns of computed values at 1,000,000 rows, through libmxesql7.so's
// exports as a caller runs them (the statement opened, then every record
// read in blocks of 1,000), at the query's default memory limit: FORMAT of a
// float, FORMAT of a pattern that changes from row to row, FORMATFLOAT of a
// product and FORMATDATETIME of a pattern that changes, each alone, sorted
// by its text (ORDER BY) and without repeats (DISTINCT). Each runs once per
// process; the counters give the wall and CPU seconds, the growth of the
// process's peak resident memory the statement caused, the widest column
// text delivered and whether every row came.
//
// The program loads the libraries beside itself: a copy of it placed in
// another build's bin folder runs the same statements on that build, and
// copies run one after the other, alternating, compare two builds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/mxe_engine.h"
#include "statement_bench.h"

namespace {

namespace zr = vantor::zr;

constexpr int kRecords = 1000000;
constexpr int kBlock = 1000;
// Patterns of FORMAT and FORMATDATETIME that the rows take in turn.
const char* const kTextPatterns[] = {"%s", "Herr %s", "%s (Kunde)", "Frau %-12s|", "<%s>", "Nr. %s, bitte"};
const char* const kDatePatterns[] = {"dd.mm.yyyy", "yyyy-mm-dd", "dddd, d. mmmm yyyy", "mm/dd/yy", "d.m.yy hh:nn"};

struct TextData : sql_bench::PreparedFolder {
  TextData() : PreparedFolder("/tmp/mxesql-text-XXXXXX") {
    if (!vantor::LoadEngineOnce()) return;
    const std::string path = folder + "/t.dbf";
    zr::zr_CreateNew(path.c_str(), "T", 2, 6);
    zr::zr_CreateField("ID", "N", 8, 0);
    zr::zr_CreateField("NAME", "C", 20, 0);
    zr::zr_CreateField("SAL", "N", 10, 2);
    zr::zr_CreateField("PAT", "C", 20, 0);
    zr::zr_CreateField("DPAT", "C", 20, 0);
    zr::zr_CreateField("D", "D", 8, 0);
    zr::zr_CreateExec();
    for (int i = 0; i < kRecords; ++i) {
      zr::zr_AppendBlank();
      zr::zr_PutLong("ID", i);
      zr::zr_PutString("NAME", ("Kunde" + std::to_string(int64_t(i) * 7919 % 1000003)).c_str());
      zr::zr_PutDouble("SAL", (int64_t(i) * 37 % 10000000) / 100.0);
      zr::zr_PutString("PAT", kTextPatterns[i % std::size(kTextPatterns)]);
      zr::zr_PutString("DPAT", kDatePatterns[i % std::size(kDatePatterns)]);
      char day[9];
      std::snprintf(day, sizeof day, "%04d%02d%02d", 1990 + i % 30, 1 + i % 12, 1 + i % 28);
      zr::zr_PutString("D", day);
    }
    zr::zr_Commit();
    zr::zr_Close();
    prepare();
  }
};

TextData& data() {
  static TextData d;
  return d;
}

using sql_bench::cpuSeconds;
using sql_bench::peakResidentMB;

struct Run {
  bool opened = false;
  int32_t records = 0, read = 0, width = 0;
  std::string error;
};

// Opens the statement and reads every record; `width` is the column size
// the structure reports.
Run run(int32_t query, const std::string& sql) {
  Run r;
  int32_t fields = 0, size = 0;
  char error[2048] = {};
  r.opened = vantor::sql::dll_sql_OpenSQL(query, sql.c_str(), &r.records, &fields, &size, error, sizeof error) == 0;
  r.error = error;
  if (!r.opened) return r;
  int32_t length = 0;
  std::string structure(4096, '\0');
  length = int32_t(structure.size());
  if (vantor::sql::dll_sql_GetStructure(query, structure.data(), &length, error, sizeof error) == 0) {
    structure.resize(size_t(length));
    const size_t line = structure.rfind("\r\n", structure.size() - 3);
    r.width = int32_t(std::strtol(structure.c_str() + line + 2, nullptr, 16));
  }
  std::vector<char> buffer(size_t(8 + kBlock * (8 + int64_t(size))));
  for (int32_t first = 1; first <= r.records; first += kBlock) {
    int32_t fetched = 0, bytes = 0;
    if (vantor::sql::dll_sql_GetRecord(query, buffer.data(), first, kBlock, &fetched, &bytes, error, sizeof error) != 0)
      break;
    r.read += fetched;
  }
  vantor::sql::dll_sql_CloseSQL(query, error, sizeof error);
  return r;
}

void measure(benchmark::State& state, const std::string& sql) {
  TextData& d = data();
  if (!d.ready) return state.SkipWithError("the engine or the SQL library did not load");
  const double peakBefore = peakResidentMB();
  double cpu = 0, wall = 0;
  Run r;
  for (auto _ : state) {
    const double start = cpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    r = run(d.query, sql);
    cpu = cpuSeconds() - start;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  state.counters["wall_s"] = wall;
  state.counters["cpu_s"] = cpu;
  state.counters["peak_rss_growth_MB"] = peakResidentMB() - peakBefore;
  state.counters["column_width"] = r.width;
  const bool whole = r.opened && r.read == r.records;
  state.counters["rows"] = r.records;
  if (!whole) state.SkipWithError(r.error.empty() ? "not every row was read" : r.error.c_str());
}

// The four statements; the second argument: 0 alone, 1 ORDER BY, 2 DISTINCT.
const char* const kColumns[] = {"FORMAT('%f', SAL)", "FORMAT(PAT, NAME)", "FORMATFLOAT('#,##0.00', SAL * 2)",
                                "FORMATDATETIME(DPAT, D)"};

void BM_TextColumn(benchmark::State& state) {
  const std::string column = kColumns[state.range(0)];
  switch (state.range(1)) {
    case 0: return measure(state, "SELECT " + column + " AS F FROM t");
    case 1: return measure(state, "SELECT " + column + " AS F FROM t ORDER BY F");
    default: return measure(state, "SELECT DISTINCT " + column + " AS F FROM t");
  }
}
BENCHMARK(BM_TextColumn)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})
    ->ArgNames({"column", "shape"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
