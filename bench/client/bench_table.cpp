// Reading every field of 1,000,000 records through the table component's
// navigation (First, Next, typed field reads), against the raw scan of the
// same table through the zr_ entry points in the same run. Needs the CDX
// driver built beside libmxe7.so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "../engine/bench_folder.h"
#include "engine/mxe_engine.h"
#include "table/vantor_table.h"

namespace {

using namespace vantor;

constexpr int32_t kRecords = 1'000'000;

// The table of the engine's own scan benchmark: NAME C(60), AMOUNT N(12,2),
// QTY N(8,0), BORN D, ACTIVE L; made once per run.
const std::string& scanTable() {
  // The table is built on the first call only. If any step fails, the lambda returns an empty
  // path, which later calls also get, and the callers then skip.
  static const std::string file = [] {
    const std::string path = (bench::benchFolder("bench-table") / "scan.dbf").string();
    if (!LoadEngineOnce()) return std::string();
    zr::zr_ErrorLevel(1);
    zr::zr_SetDateFormat(ZR_DATE_STORED);
    if (zr::zr_CreateNew(path.c_str(), "BENCH", ZR_TABLE_FOX, 5) <= 0) return std::string();
    zr::zr_CreateField("NAME", "C", 60, 0);
    zr::zr_CreateField("AMOUNT", "N", 12, 2);
    zr::zr_CreateField("QTY", "N", 8, 0);
    zr::zr_CreateField("BORN", "D", 8, 0);
    zr::zr_CreateField("ACTIVE", "L", 1, 0);
    if (zr::zr_CreateExec() == 0) return std::string();
    char name[64];
    // Record i holds "Customer i", AMOUNT i * 0.25, QTY i % 1000, and ACTIVE -1 for odd i or 0 for
    // even i. For i = 1001 that is 250.25, 1 and -1.
    for (int32_t i = 1; i <= kRecords; ++i) {
      if (zr::zr_AppendBlank() <= 0) return std::string();
      std::snprintf(name, sizeof name, "Customer %d", i);
      zr::zr_PutString("NAME", name);
      zr::zr_PutDouble("AMOUNT", i * 0.25);
      zr::zr_PutLong("QTY", i % 1000);
      zr::zr_PutDateString("BORN", "20240229");
      zr::zr_PutLogical("ACTIVE", (i & 1) != 0 ? -1 : 0);
    }
    // Committing and closing before returning leaves the whole table on disk for the benchmarks,
    // which open it afresh.
    zr::zr_Commit();
    zr::zr_Close();
    return path;
  }();
  return file;
}

void BM_RawEngineScan(benchmark::State& state) {
  const std::string& file = scanTable();
  // Both scans skip with an error when the table could not be built; this one also skips when
  // zr_Use cannot open it exclusively.
  if (file.empty() || zr::zr_Use(file.c_str(), "RAW", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX) <= 0) {
    state.SkipWithError("cannot build or open the table (is libmxecdx7.so built?)");
    return;
  }
  for (auto _ : state) {
    double total = 0;
    int32_t count = 0;
    // Each field is read by name on every record. The running sum and DoNotOptimize keep the reads
    // from being dropped.
    for (zr::zr_GoTop(); zr::zr_Eof() == 0; zr::zr_Skip(1)) {
      benchmark::DoNotOptimize(zr::zr_GetString("NAME"));
      total += zr::zr_GetDouble("AMOUNT");
      total += zr::zr_GetLong("QTY");
      total += zr::zr_GetDateJulian("BORN");
      total += zr::zr_GetLogical("ACTIVE");
      ++count;
    }
    benchmark::DoNotOptimize(total);
    // A count other than kRecords means the walk stopped early or ran on, so the timing would not
    // cover exactly the whole table.
    if (count != kRecords) state.SkipWithError("the scan saw a different number of records");
  }
  // The table stays open across all iterations and is closed only once they end.
  zr::zr_Close();
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RawEngineScan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableNavigationScan(benchmark::State& state) {
  const std::string& file = scanTable();
  if (file.empty()) {
    state.SkipWithError("cannot build the table (is libmxecdx7.so built?)");
    return;
  }
  TVantorTable table;
  table.SetTableName(file);
  table.SetExclusive(true);
  table.Open();
  // Fields are looked up once, outside the timed loop, whereas the raw scan passes field names on
  // every read.
  vcl::TField& name = table.FieldByName("NAME");
  vcl::TField& amount = table.FieldByName("AMOUNT");
  vcl::TField& qty = table.FieldByName("QTY");
  vcl::TField& born = table.FieldByName("BORN");
  vcl::TField& active = table.FieldByName("ACTIVE");
  for (auto _ : state) {
    double total = 0;
    int32_t count = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      benchmark::DoNotOptimize(name.AsString());
      total += amount.AsFloat();
      // QTY is read as a float and BORN as a date-time value, so every field feeds the same double
      // sum.
      total += qty.AsFloat();
      total += born.AsDateTime();
      total += active.AsBoolean() ? 1 : 0;
      ++count;
    }
    benchmark::DoNotOptimize(total);
    if (count != kRecords) state.SkipWithError("the scan saw a different number of records");
  }
  table.Close();
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_TableNavigationScan)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
