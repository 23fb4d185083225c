// A query of a key range over 1,000,000 records through the zr_ entry
// points: answered from a numeric tag, and the same records found by a
// condition no order can answer (every record read and evaluated). Needs
// the CDX driver built beside libmxe7.so.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_folder.h"
#include "zr_api.h"

namespace {

constexpr int32_t kRecords = 1'000'000;

// The million-record table with a tag on AMOUNT, open and current.
bool sharedTable() {
  static const bool ready = [] {
    const std::string file = (bench::benchFolder("bench-query") / "query.dbf").string();
    if (zr_CreateNew(file.c_str(), "QUERY", ZR_TABLE_FOX, 2) <= 0) return false;
    zr_CreateField("NAME", "C", 20, 0);
    zr_CreateField("AMOUNT", "N", 10, 0);
    if (!zr_CreateExec()) return false;
    for (int32_t i = 1; i <= kRecords; ++i) {
      if (zr_AppendBlank() <= 0) return false;
      zr_PutDouble("AMOUNT", double(uint32_t(i) * 40503u % 1000000u));
    }
    zr_Commit();
    return zr_IndexTag(nullptr, "AMOUNT", "AMOUNT", 0, 0, nullptr) > 0;
  }();
  return ready;
}

// Selects 1% of the records.
void runQuery(benchmark::State& state, const char* condition, int16_t expectedRating) {
  if (!sharedTable()) {
    state.SkipWithError("table not created");
    return;
  }
  if (zr_QueryTest(condition) != expectedRating) {
    state.SkipWithError("unexpected rating");
    return;
  }
  int32_t count = 0;
  for (auto _ : state) {
    if (!zr_Query(condition)) state.SkipWithError("query failed");
    count = zr_QueryRecCount();
    benchmark::DoNotOptimize(count);
  }
  zr_Query("");
  state.counters["selected"] = count;
  state.counters["records"] = kRecords;
}

void BM_QueryKeyRangeOptimised(benchmark::State& state) {
  runQuery(state, "AMOUNT >= 250000 .AND. AMOUNT < 260000", 2);
}

void BM_QueryKeyRangeFullEvaluation(benchmark::State& state) {
  runQuery(state, "AMOUNT + 0 >= 250000 .AND. AMOUNT + 0 < 260000", 0);
}

}  // namespace

BENCHMARK(BM_QueryKeyRangeOptimised)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryKeyRangeFullEvaluation)->Unit(benchmark::kMillisecond);

