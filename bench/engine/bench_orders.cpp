// Orders over 1,000,000 records through the zr_ entry points: building a tag
// on a 60-character key and on a numeric key, a million random seeks, a full
// walk in key order, and appending with two tags kept, alone and on a shared
// table. Needs the CDX driver built beside libmxe7.so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench_folder.h"
#include "zr_api.h"

namespace {

constexpr int32_t kRecords = 1'000'000;

std::filesystem::path benchFolder() { return bench::benchFolder("bench-orders"); }

void customerName(char* out, size_t size, int32_t i) {
  // Scrambled so that record order is not key order.
  std::snprintf(out, size, "Customer %010u", unsigned(uint32_t(i) * 2654435761u));
}

bool createTable(const std::string& file) {
  std::filesystem::remove(file);
  std::filesystem::remove(std::filesystem::path(file).replace_extension(".cdx"));
  if (zr_CreateNew(file.c_str(), "BENCH", ZR_TABLE_FOX, 5) <= 0) return false;
  zr_CreateField("NAME", "C", 60, 0);
  zr_CreateField("AMOUNT", "N", 12, 2);
  return zr_CreateExec() != 0;
}

bool appendRows(int32_t from, int32_t to) {
  char name[64];
  for (int32_t i = from; i <= to; ++i) {
    if (zr_AppendBlank() <= 0) return false;
    customerName(name, sizeof name, i);
    zr_PutString("NAME", name);
    zr_PutDouble("AMOUNT", double(uint32_t(i) * 40503u % 1000000u) / 4);
  }
  return zr_Commit() != 0;
}

// The million-record table, open and current, without orders.
bool sharedTable() {
  static bool ready = [] {
    const std::string file = (benchFolder() / "orders.dbf").string();
    return createTable(file) && appendRows(1, kRecords);
  }();
  if (ready) zr_CloseIndexes();
  return ready;
}

void buildTag(benchmark::State& state, const char* key) {
  if (!sharedTable()) {
    state.SkipWithError("table not created");
    return;
  }
  int iteration = 0;
  for (auto _ : state) {
    std::string tag = "T";  // (a temporary "T" + number trips a false GCC 12 -Wrestrict warning)
    tag += std::to_string(iteration++);
    if (zr_IndexTag(nullptr, tag.c_str(), key, 0, 0, nullptr) <= 0) state.SkipWithError("tag not built");
  }
  state.counters["records"] = kRecords;
}

void BM_TagBuildCharacter60(benchmark::State& state) { buildTag(state, "NAME"); }
void BM_TagBuildNumeric(benchmark::State& state) { buildTag(state, "AMOUNT"); }

void BM_RandomSeeks(benchmark::State& state) {
  if (!sharedTable() || zr_IndexTag(nullptr, "SEEKNAME", "NAME", 0, 0, nullptr) <= 0) {
    state.SkipWithError("tag not built");
    return;
  }
  std::mt19937 rng(5);
  char name[64];
  for (auto _ : state) {
    int found = 0;
    for (int32_t i = 0; i < kRecords; ++i) {
      customerName(name, sizeof name, 1 + int32_t(rng() % kRecords));
      found += zr_Seek(name) != 0;
    }
    if (found != kRecords) state.SkipWithError("a key was not found");
  }
  state.counters["seeks"] = kRecords;
}

void BM_OrderedSkip(benchmark::State& state) {
  if (!sharedTable() || zr_IndexTag(nullptr, "SKIPNAME", "NAME", 0, 0, nullptr) <= 0) {
    state.SkipWithError("tag not built");
    return;
  }
  for (auto _ : state) {
    int32_t n = 0;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) ++n;
    if (n != kRecords) state.SkipWithError("walk incomplete");
  }
}

void BM_AppendWithTwoTags(benchmark::State& state) {
  const std::string file = (benchFolder() / "append.dbf").string();
  for (auto _ : state) {
    state.PauseTiming();
    zr_Close();
    const bool ready = createTable(file) && zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr) > 0 &&
                       zr_IndexTag(nullptr, "AMOUNT", "AMOUNT", 0, 0, nullptr) > 0;
    state.ResumeTiming();
    if (!ready || !appendRows(1, kRecords)) state.SkipWithError("append failed");
  }
  zr_Close();
  state.counters["records"] = kRecords;
}

// As users append to a shared table: created with its tags, closed, opened
// shared from disk, then blank appends filled and committed one by one.
void BM_AppendWithTwoTagsShared(benchmark::State& state) {
  const std::string file = (benchFolder() / "append_shared.dbf").string();
  for (auto _ : state) {
    state.PauseTiming();
    zr_Close();
    bool ready = createTable(file) && zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr) > 0 &&
                 zr_IndexTag(nullptr, "AMOUNT", "AMOUNT", 0, 0, nullptr) > 0 && zr_Close() != 0;
    ready = ready && zr_UseEx(file.c_str(), "BENCH", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL) > 0;
    state.ResumeTiming();
    if (!ready || !appendRows(1, kRecords)) state.SkipWithError("append failed");
  }
  zr_Close();
  state.counters["records"] = kRecords;
}

}  // namespace

BENCHMARK(BM_TagBuildCharacter60)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TagBuildNumeric)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RandomSeeks)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OrderedSkip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppendWithTwoTags)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendWithTwoTagsShared)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
