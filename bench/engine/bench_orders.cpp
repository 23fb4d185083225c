// Orders over 1,000,000 records through the zr_ entry points: building a tag
// on a 60-character key and on a numeric key, a million random seeks, a full
// walk in key order, appending with two tags kept (on the table as
// zr_CreateExec leaves it, reopened exclusive, and shared), appending without
// tags, and the peak memory of appends and six tag builds; SQLite does the
// same builds and appends (with indexes and without) beside them. Needs the CDX driver built beside
// libmxe7.so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "../compress/peak_memory.h"
#include "bench_folder.h"
#include "sqlite_peer.h"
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

double amountOf(int32_t i) { return double(uint32_t(i) * 40503u % 1000000u) / 4; }

bool appendRows(int32_t from, int32_t to) {
  char name[64];
  for (int32_t i = from; i <= to; ++i) {
    if (zr_AppendBlank() <= 0) return false;
    customerName(name, sizeof name, i);
    zr_PutString("NAME", name);
    zr_PutDouble("AMOUNT", amountOf(i));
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

// How the appended table is open: as zr_CreateExec leaves it, or closed and
// opened again exclusive or shared.
enum Opening { kCreated = 0, kReopenedExclusive = 1, kReopenedShared = 2 };

bool openForAppend(const std::string& file, int opening, bool twoTags) {
  zr_Close();
  if (!createTable(file)) return false;
  if (twoTags && (zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr) <= 0 ||
                  zr_IndexTag(nullptr, "AMOUNT", "AMOUNT", 0, 0, nullptr) <= 0))
    return false;
  if (opening == kCreated) return true;
  return zr_Close() != 0 &&
         zr_Use(file.c_str(), "APPEND", opening == kReopenedShared ? ZR_OPEN_SHARED : ZR_OPEN_EXCLUSIVE,
                ZR_TABLE_FOX) > 0;
}

void appendBench(benchmark::State& state, bool twoTags) {
  const std::string file = (benchFolder() / "append.dbf").string();
  for (auto _ : state) {
    state.PauseTiming();
    const bool ready = openForAppend(file, int(state.range(0)), twoTags);
    state.ResumeTiming();
    if (!ready || !appendRows(1, kRecords)) state.SkipWithError("append failed");
  }
  zr_Close();
  state.counters["records"] = kRecords;
}

void BM_AppendWithTwoTags(benchmark::State& state) { appendBench(state, true); }
void BM_AppendNoTags(benchmark::State& state) { appendBench(state, false); }

// The peer: the same rows into SQLite with two indexes kept.
void BM_SqliteAppendWithTwoIndexes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<bench_sqlite::Database>(benchFolder() / "append.sqlite");
    const bool ready = db->ok() && db->run("CREATE INDEX by_name ON bench(name)") &&
                       db->run("CREATE INDEX by_amount ON bench(amount)");
    state.ResumeTiming();
    if (!ready || !db->insert(1, kRecords, customerName, amountOf)) state.SkipWithError("insert failed");
  }
  state.counters["records"] = kRecords;
}

// The peer of the appends without tags: the same rows into a new table without indexes.
void BM_SqliteAppendNoIndexes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<bench_sqlite::Database>(benchFolder() / "fill.sqlite");
    state.ResumeTiming();
    if (!db->ok() || !db->insert(1, kRecords, customerName, amountOf)) state.SkipWithError("insert failed");
  }
  state.counters["records"] = kRecords;
}

// The peer: an index built on a table of a million rows on disk.
void sqliteIndexBuild(benchmark::State& state, const char* column) {
  static std::unique_ptr<bench_sqlite::Database> db = [] {
    auto made = std::make_unique<bench_sqlite::Database>(benchFolder() / "orders.sqlite");
    if (made->ok() && !made->insert(1, kRecords, customerName, amountOf)) made.reset();
    return made;
  }();
  if (!db) {
    state.SkipWithError("table not filled");
    return;
  }
  for (auto _ : state) {
    const std::string create = std::string("CREATE INDEX peer ON bench(") + column + ")";
    if (!db->run(create.c_str()) || !db->run("DROP INDEX peer")) state.SkipWithError("index not built");
  }
  state.counters["records"] = kRecords;
}
void BM_SqliteIndexBuildCharacter(benchmark::State& state) { sqliteIndexBuild(state, "name"); }
void BM_SqliteIndexBuildNumeric(benchmark::State& state) { sqliteIndexBuild(state, "amount"); }

// Resident memory that appending a million records to a new table and then
// building six tags on it adds at its peak.
void BM_PeakMemoryAppendAndSixTags(benchmark::State& state) {
  const std::string file = (benchFolder() / "peak.dbf").string();
  for (auto _ : state) {
    zr_Close();
    bool ok = true;
    const int64_t peak = bench_memory::peakAbove([&] {
      ok = createTable(file) && appendRows(1, kRecords);
      const char* keys[] = {"NAME", "AMOUNT", "UPPER(NAME)", "STR(AMOUNT)", "LEFT(NAME, 20)", "AMOUNT * 3"};
      for (int i = 0; ok && i < 6; ++i) {
        std::string tag = "P";
        tag += std::to_string(i);
        ok = zr_IndexTag(nullptr, tag.c_str(), keys[i], 0, 0, nullptr) > 0;
      }
    });
    if (!ok) state.SkipWithError("appends or tag builds failed");
    state.counters["peak_MB"] = double(peak) / (1 << 20);
  }
  zr_Close();
}

}  // namespace

BENCHMARK(BM_TagBuildCharacter60)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TagBuildNumeric)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteIndexBuildCharacter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteIndexBuildNumeric)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RandomSeeks)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OrderedSkip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppendWithTwoTags)
    ->ArgName("opening")
    ->Arg(kCreated)
    ->Arg(kReopenedExclusive)
    ->Arg(kReopenedShared)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SqliteAppendWithTwoIndexes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendNoTags)->ArgName("opening")->Arg(kCreated)->Arg(kReopenedExclusive)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteAppendNoIndexes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemoryAppendAndSixTags)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
