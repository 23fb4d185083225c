// NZR orders beside CDX orders over 1,000,000 records through the zr_ entry
// points, both in one run: building a tag on a 60-character and on a numeric
// key, alone and beside three 60-character tags, and a million random seeks. Each table is written once, closed, and
// opened from disk before it is measured. Needs both drivers built beside
// libmxe7.so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench_folder.h"
#include "zr_api.h"

namespace {

constexpr int32_t kRecords = 1'000'000;

void customerName(char* out, size_t size, int32_t i) {
  // Scrambled so that record order is not key order.
  std::snprintf(out, size, "Customer %010u", unsigned(uint32_t(i) * 2654435761u));
}

std::string tableFile(int16_t type) {
  return (bench::benchFolder("bench-nzr-orders") / (type == ZR_TABLE_FOX ? "cdx.dbf" : "nzr.dbf")).string();
}

bool createTable(int16_t type) {
  const std::string file = tableFile(type);
  if (zr_CreateNew(file.c_str(), "BENCH", type, 5) <= 0) return false;
  zr_CreateField("NAME", "C", 60, 0);
  zr_CreateField("AMOUNT", "N", 12, 2);
  if (zr_CreateExec() == 0) return false;
  char name[64];
  for (int32_t i = 1; i <= kRecords; ++i) {
    if (zr_AppendBlank() <= 0) return false;
    customerName(name, sizeof name, i);
    zr_PutString("NAME", name);
    zr_PutDouble("AMOUNT", double(uint32_t(i) * 40503u % 1000000u) / 4);
  }
  return zr_Commit() != 0 && zr_Close() != 0;
}

// The million-record table of `type`, opened from disk without its orders
// and current; written on first use.
bool openTable(int16_t type) {
  static bool cdx = false, nzr = false;
  bool& written = type == ZR_TABLE_FOX ? cdx : nzr;
  zr_CloseAll();
  if (!written) written = createTable(type);
  if (!written) return false;
  for (const char* extension : {".cdx", ".CDX", ".nzr", ".NZR"})
    std::filesystem::remove(std::filesystem::path(tableFile(type)).replace_extension(extension));
  return zr_UseEx(tableFile(type).c_str(), "BENCH", ZR_OPEN_EXCLUSIVE, type, ZR_COMMIT_NORMAL) > 0;
}

void buildTag(benchmark::State& state, int16_t type, const char* key) {
  if (!openTable(type)) {
    state.SkipWithError("table not opened");
    return;
  }
  int iteration = 0;
  for (auto _ : state) {
    std::string tag = "T";
    tag += std::to_string(iteration++);
    if (zr_IndexTag(nullptr, tag.c_str(), key, 0, 0, nullptr) <= 0) state.SkipWithError("tag not built");
  }
  state.counters["records"] = kRecords;
}

void BM_TagBuildCharacter60(benchmark::State& state, int16_t type) { buildTag(state, type, "NAME"); }
void BM_TagBuildNumeric(benchmark::State& state, int16_t type) { buildTag(state, type, "AMOUNT"); }

// The series shape: three 60-character tags in the index file first (not
// measured), then each measured tag added beside them and beside the
// measured ones before it. What a tag costs here beyond the plain build is
// what adding it does to the tags already in the file.
void buildBesideThree(benchmark::State& state, int16_t type, const char* key) {
  if (!openTable(type)) {
    state.SkipWithError("table not opened");
    return;
  }
  for (const char* tag : {"C0", "C1", "C2"}) {
    if (zr_IndexTag(nullptr, tag, "NAME", 0, 0, nullptr) <= 0) {
      state.SkipWithError("tag not built");
      return;
    }
  }
  int iteration = 0;
  for (auto _ : state) {
    std::string tag = "B";
    tag += std::to_string(iteration++);
    if (zr_IndexTag(nullptr, tag.c_str(), key, 0, 0, nullptr) <= 0) state.SkipWithError("tag not built");
  }
  state.counters["records"] = kRecords;
}

void BM_TagBesideThreeCharacter60(benchmark::State& state, int16_t type) { buildBesideThree(state, type, "NAME"); }
void BM_TagBesideThreeNumeric(benchmark::State& state, int16_t type) { buildBesideThree(state, type, "AMOUNT"); }

void BM_RandomSeeks(benchmark::State& state, int16_t type) {
  if (!openTable(type) || zr_IndexTag(nullptr, "SEEKNAME", "NAME", 0, 0, nullptr) <= 0) {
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

}  // namespace

BENCHMARK_CAPTURE(BM_TagBuildCharacter60, cdx, ZR_TABLE_FOX)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TagBuildCharacter60, nzr, ZR_TABLE_NZR)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TagBuildNumeric, cdx, ZR_TABLE_FOX)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TagBuildNumeric, nzr, ZR_TABLE_NZR)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TagBesideThreeCharacter60, cdx, ZR_TABLE_FOX)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TagBesideThreeCharacter60, nzr, ZR_TABLE_NZR)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TagBesideThreeNumeric, cdx, ZR_TABLE_FOX)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TagBesideThreeNumeric, nzr, ZR_TABLE_NZR)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_RandomSeeks, cdx, ZR_TABLE_FOX)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RandomSeeks, nzr, ZR_TABLE_NZR)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
