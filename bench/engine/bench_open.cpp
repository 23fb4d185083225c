// Opening a 1,000,000-record table from disk, shared, with and without two
// tags of one key per record, on both drivers: what the open's check for
// tags a killed writer left adds to an open. Each table is written once and
// closed; every iteration opens and closes it through the zr_ entry points.
// Needs both drivers built beside libmxe7.so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_folder.h"
#include "zr_api.h"

namespace {

constexpr int32_t kRecords = 1'000'000;

std::string tableFile(int16_t type, bool tagged) {
  std::string name = type == ZR_TABLE_FOX ? "cdx" : "nzr";
  name += tagged ? "_tagged.dbf" : "_plain.dbf";
  return (bench::benchFolder("bench-open") / name).string();
}

// Writes the plain table and a copy of it with tags on ID and NAME.
bool createTables(int16_t type) {
  const std::string plain = tableFile(type, false), tagged = tableFile(type, true);
  if (zr_CreateNew(plain.c_str(), "BENCH", type, 3) <= 0) return false;
  zr_CreateField("ID", "N", 8, 0);
  zr_CreateField("NAME", "C", 30, 0);
  if (zr_CreateExec() == 0) return false;
  char name[32];
  for (int32_t i = 1; i <= kRecords; ++i) {
    if (zr_AppendBlank() <= 0) return false;
    zr_PutLong("ID", i);
    std::snprintf(name, sizeof name, "Customer %010u", unsigned(uint32_t(i) * 2654435761u));
    zr_PutString("NAME", name);
  }
  if (zr_Commit() == 0 || zr_Close() == 0) return false;
  std::filesystem::copy_file(plain, tagged, std::filesystem::copy_options::overwrite_existing);
  if (zr_UseEx(tagged.c_str(), "BENCH", ZR_OPEN_EXCLUSIVE, type, ZR_COMMIT_NORMAL) <= 0) return false;
  const bool tags = zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr) > 0 &&
                    zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr) > 0;
  return zr_Close() != 0 && tags;
}

void BM_OpenShared(benchmark::State& state, int16_t type, bool tagged) {
  static bool cdx = false, nzr = false;
  bool& written = type == ZR_TABLE_FOX ? cdx : nzr;
  zr_CloseAll();
  if (!written) written = createTables(type);
  if (!written) {
    state.SkipWithError("tables not written");
    return;
  }
  const std::string file = tableFile(type, tagged);
  for (auto _ : state) {
    if (zr_UseEx(file.c_str(), "BENCH", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL) <= 0 || zr_Close() == 0)
      state.SkipWithError("table not opened");
  }
  state.counters["records"] = kRecords;
}

}  // namespace

BENCHMARK_CAPTURE(BM_OpenShared, cdx_without_tags, ZR_TABLE_FOX, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, cdx_two_tags, ZR_TABLE_FOX, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, nzr_without_tags, ZR_TABLE_NZR, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, nzr_two_tags, ZR_TABLE_NZR, true)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
