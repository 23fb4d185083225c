// Rewriting memos of a large NZR table through the zr_ entry points: 100,000
// records with a memo each, of which 1,000 spread over the table get a text
// of another length, so that each write frees, moves or reuses blocks. For
// ZMT (free runs) and DBT memo files, opened exclusive and shared. A write
// that reuses space must know which blocks the other records' memos lie on;
// the figure shows what that costs per write as the table grows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_folder.h"
#include "zr_api.h"

namespace {

constexpr int32_t kRecords = 100'000;
constexpr int32_t kRewrites = 1'000;

std::string tableFile(int16_t type) {
  return (bench::benchFolder("bench-nzr-memos") / (type == ZR_TABLE_NZR ? "zmt.dbf" : "dbt.dbf")).string();
}

std::string text(int32_t record, int round) {
  // 40 to 1,240 bytes: within one block for some, over several for others.
  const size_t length = 40 + size_t((uint32_t(record) * 2654435761u + uint32_t(round) * 40503u) % 1200);
  return std::string(length, char('a' + (record + round) % 26));
}

bool createTable(int16_t type) {
  const std::string file = tableFile(type);
  if (zr_CreateNew(file.c_str(), "MEMOS", type, 2) <= 0) return false;
  zr_CreateField("ID", "N", 8, 0);
  zr_CreateField("NOTE", "M", 10, 0);
  if (zr_CreateExec() == 0) return false;
  for (int32_t i = 1; i <= kRecords; ++i) {
    if (zr_AppendBlank() <= 0) return false;
    zr_PutLong("ID", i);
    zr_PutMemo("NOTE", text(i, 0).c_str());
  }
  return zr_Commit() != 0 && zr_Close() != 0;
}

void rewrite(benchmark::State& state, int16_t type, int16_t openMode) {
  static bool zmt = false, dbt = false;
  bool& written = type == ZR_TABLE_NZR ? zmt : dbt;
  zr_CloseAll();
  if (!written) written = createTable(type);
  if (!written || zr_UseEx(tableFile(type).c_str(), "MEMOS", openMode, type, ZR_COMMIT_NORMAL) <= 0)
    return state.SkipWithError("table not opened");
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (int32_t k = 0; k < kRewrites; ++k) {
      const int32_t record = 1 + int32_t((int64_t(k) * 7919) % kRecords);
      zr_Go(record);
      if (openMode == ZR_OPEN_SHARED && zr_Rlock(record) == 0) return state.SkipWithError("record not locked");
      if (zr_PutMemo("NOTE", text(record, round).c_str()) == 0) return state.SkipWithError("memo not written");
      zr_Commit();
      if (openMode == ZR_OPEN_SHARED) zr_Unlock(record);
    }
  }
  state.counters["writes_per_s"] = benchmark::Counter(double(kRewrites), benchmark::Counter::kIsIterationInvariantRate);
  zr_CloseAll();
}

void BM_RewriteMemos(benchmark::State& state, int16_t type, int16_t openMode) { rewrite(state, type, openMode); }
BENCHMARK_CAPTURE(BM_RewriteMemos, zmt_exclusive, ZR_TABLE_NZR, ZR_OPEN_EXCLUSIVE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RewriteMemos, zmt_shared, ZR_TABLE_NZR, ZR_OPEN_SHARED)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RewriteMemos, dbt_exclusive, ZR_TABLE_NZR_DBT, ZR_OPEN_EXCLUSIVE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RewriteMemos, dbt_shared, ZR_TABLE_NZR_DBT, ZR_OPEN_SHARED)->Unit(benchmark::kMillisecond);

}  // namespace
