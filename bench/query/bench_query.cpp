// Queries over 1,000,000 records through the zr_ entry points: a key range
// answered from a numeric tag, a range of UPPER(NAME) answered from a tag on
// that expression and a month of birthdays answered from a date tag, each
// against the same records found by a condition no order can answer (every
// record read and evaluated). Needs the CDX driver built beside libmxe7.so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_folder.h"
#include "zr_api.h"

namespace {

constexpr int32_t kRecords = 1'000'000;

// A name of mixed case made from the record number: the first letters
// spread evenly, so that a range of two leading letters holds few records.
std::string nameOf(uint32_t i) {
  std::string name;
  uint32_t x = i * 2654435761u;
  for (int k = 0; k < 6; ++k) {
    name += char((x & 1 ? 'a' : 'A') + (x >> 1) % 26);
    x = x * 1103515245u + 12345u;
  }
  return name;
}

// A birthday between 1950 and 2009, in the stored form CCYYMMDD.
std::string birthdayOf(uint32_t i) {
  const uint32_t x = i * 40503u;
  char text[9];
  std::snprintf(text, sizeof text, "%04u%02u%02u", 1950 + x % 60, 1 + (x / 60) % 12, 1 + (x / 720) % 28);
  return text;
}

// The million-record table with tags on AMOUNT, UPPER(NAME) and BORN, open
// and current.
bool sharedTable() {
  static const bool ready = [] {
    const std::string file = (bench::benchFolder("bench-query") / "query.dbf").string();
    if (zr_CreateNew(file.c_str(), "QUERY", ZR_TABLE_FOX, 3) <= 0) return false;
    zr_CreateField("NAME", "C", 20, 0);
    zr_CreateField("AMOUNT", "N", 10, 0);
    zr_CreateField("BORN", "D", 8, 0);
    if (!zr_CreateExec()) return false;
    zr_SetDateFormat(ZR_DATE_STORED);
    for (int32_t i = 1; i <= kRecords; ++i) {
      if (zr_AppendBlank() <= 0) return false;
      zr_PutDouble("AMOUNT", double(uint32_t(i) * 40503u % 1000000u));
      zr_PutString("NAME", nameOf(uint32_t(i)).c_str());
      zr_PutDateString("BORN", birthdayOf(uint32_t(i)).c_str());
    }
    zr_Commit();
    const bool tagged = zr_IndexTag(nullptr, "AMOUNT", "AMOUNT", 0, 0, nullptr) > 0 &&
                        zr_IndexTag(nullptr, "UNAME", "UPPER(NAME)", 0, 0, nullptr) > 0 &&
                        zr_IndexTag(nullptr, "BORN", "BORN", 0, 0, nullptr) > 0;
    zr_SetOrder(0);
    return tagged;
  }();
  return ready;
}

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
    zr_Query(condition);
    count = zr_QueryRecCount();
    benchmark::DoNotOptimize(count);
  }
  zr_Query("");
  if (count == 0) state.SkipWithError("nothing selected");
  state.counters["selected"] = count;
  state.counters["records"] = kRecords;
}

// 1% of the records.
void BM_QueryKeyRangeOptimised(benchmark::State& state) {
  runQuery(state, "AMOUNT >= 250000 .AND. AMOUNT < 260000", 2);
}

void BM_QueryKeyRangeFullEvaluation(benchmark::State& state) {
  runQuery(state, "AMOUNT + 0 >= 250000 .AND. AMOUNT + 0 < 260000", 0);
}

// About 0.15% of the records: names that begin with KA to KC in any case.
void BM_QueryUpperNameOptimised(benchmark::State& state) {
  runQuery(state, "UPPER(NAME) >= 'KA' .AND. UPPER(NAME) < 'KD'", 2);
}

void BM_QueryUpperNameFullEvaluation(benchmark::State& state) {
  runQuery(state, "UPPER(NAME) + '' >= 'KA' .AND. UPPER(NAME) + '' < 'KD'", 0);
}

// One month of birthdays: about 0.14% of the records.
void BM_QueryDateRangeOptimised(benchmark::State& state) {
  runQuery(state, "BORN >= STOD('19800301') .AND. BORN < STOD('19800401')", 2);
}

void BM_QueryDateRangeFullEvaluation(benchmark::State& state) {
  runQuery(state, "BORN + 0 >= STOD('19800301') .AND. BORN + 0 < STOD('19800401')", 0);
}

}  // namespace

BENCHMARK(BM_QueryKeyRangeOptimised)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryKeyRangeFullEvaluation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryUpperNameOptimised)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryUpperNameFullEvaluation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryDateRangeOptimised)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryDateRangeFullEvaluation)->Unit(benchmark::kMillisecond);
