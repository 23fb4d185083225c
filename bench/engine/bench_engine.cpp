// Appends 1,000,000 records of 90 bytes (five fields: C, two N, D, L) through
// the zr_ entry points on an exclusive table, and the same rows into SQLite
// as the peer, then scans them reading every field, on the table opened
// exclusively and shared (with turbo read off and on). Needs the CDX driver
// built beside libmxe7.so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_folder.h"
#include "customer_table.h"
#include "sqlite_peer.h"
#include "zr_api.h"

namespace {

constexpr int32_t kRecords = 1'000'000;

std::filesystem::path benchFolder() { return bench::benchFolder("bench-engine"); }

using bench::createCustomerTable;
using bench::fillCustomers;

void BM_Append(benchmark::State& state) {
  zr_ErrorLevel(1);
  zr_SetDateFormat(ZR_DATE_STORED);
  std::string file = (benchFolder() / "append.dbf").string();
  for (auto _ : state) {
    state.PauseTiming();
    // A freshly created table stays on an uncached handle; the append is
    // measured on the table opened for exclusive use, as a program would.
    if (!createCustomerTable(file) || zr_Close() == 0 ||
        zr_Use(file.c_str(), "BENCH", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX) <= 0) {
      state.SkipWithError("cannot create the table (is libmxecdx7.so built?)");
      return;
    }
    state.ResumeTiming();
    if (!fillCustomers(kRecords)) {
      state.SkipWithError("append failed");
      return;
    }
    state.PauseTiming();
    zr_Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peer: the same rows into a table of SQLite on disk, in one transaction.
void BM_SqliteAppend(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<bench_sqlite::Database>(
        benchFolder() / "append.sqlite",
        "CREATE TABLE bench (name TEXT, amount REAL, qty INTEGER, born TEXT, active INTEGER)");
    state.ResumeTiming();
    char name[64];
    const bool inserted =
        db->ok() && db->insertRows("INSERT INTO bench VALUES (?, ?, ?, ?, ?)", 1, kRecords, [&](sqlite3_stmt* row, int32_t i) {
          std::snprintf(name, sizeof name, "Customer %d", i);
          sqlite3_bind_text(row, 1, name, -1, SQLITE_STATIC);
          sqlite3_bind_double(row, 2, i * 0.25);
          sqlite3_bind_int(row, 3, i % 1000);
          sqlite3_bind_text(row, 4, "20240229", -1, SQLITE_STATIC);
          sqlite3_bind_int(row, 5, i & 1);
        });
    if (!inserted) state.SkipWithError("insert failed");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SqliteAppend)->Unit(benchmark::kMillisecond)->Iterations(1);

// Scans the table of a million records opened in `openMode`, reading every
// field of every record.
void scan(benchmark::State& state, int16_t openMode, bool turboRead = false) {
  zr_ErrorLevel(1);
  zr_SetDateFormat(ZR_DATE_STORED);
  const std::string file = (benchFolder() / "scan.dbf").string();
  static bool built = false;
  if (!built && (!createCustomerTable(file) || !fillCustomers(kRecords) || zr_Close() == 0)) {
    state.SkipWithError("cannot build the table (is libmxecdx7.so built?)");
    return;
  }
  built = true;
  if (zr_Use(file.c_str(), "SCAN", openMode, ZR_TABLE_FOX) <= 0) {
    state.SkipWithError("cannot open the table");
    return;
  }
  zr_SetTurboRead(turboRead ? -1 : 0);
  for (auto _ : state) {
    double total = 0;
    int32_t count = 0;
    for (zr_GoTop(); zr_Eof() == 0; zr_Skip(1)) {
      benchmark::DoNotOptimize(zr_GetString("NAME"));
      total += zr_GetDouble("AMOUNT");
      total += zr_GetLong("QTY");
      total += zr_GetDateJulian("BORN");
      total += zr_GetLogical("ACTIVE");
      ++count;
    }
    benchmark::DoNotOptimize(total);
    if (count != kRecords) state.SkipWithError("scan saw a different number of records");
  }
  zr_Close();
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Scan(benchmark::State& state) { scan(state, ZR_OPEN_EXCLUSIVE); }
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same on the table opened for shared use: every record is read from the
// system, so that other users' changes show at once.
void BM_ScanShared(benchmark::State& state) { scan(state, ZR_OPEN_SHARED); }
BENCHMARK(BM_ScanShared)->Unit(benchmark::kMillisecond)->Iterations(3);

// Shared, with turbo read on: the walk reads its records in runs.
void BM_ScanSharedTurbo(benchmark::State& state) { scan(state, ZR_OPEN_SHARED, true); }
BENCHMARK(BM_ScanSharedTurbo)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
