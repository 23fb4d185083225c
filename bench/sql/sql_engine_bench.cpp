// The SQL engine libmxesql7.so on the path its callers take (a table of
// 100,000 records opened from disk through the exported functions), side by
// side with SQLite's library on the same rows in the same run:
// - a scan whose condition is an expression the engine cannot answer from an
//   index, so that every record is read and the condition evaluated;
// - a lookup of one record through the table's index;
// - parsing a WHERE of 100,000 OR terms (1.1 MB of text), with the peak
//   resident memory of the process as a counter.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "binding/library_binding.h"
#include "engine/mxe_engine.h"
#include "loaders/sql_library.h"

namespace {

namespace zr = vantor::zr;

constexpr int kRows = 100000;
const char* const kCities[] = {"BERLIN", "BONN", "KOELN", "MAINZ", "TRIER"};

struct BenchData {
  std::string folder;
  sqlite3* db = nullptr;
  int32_t query = 0;
  bool ready = false;

  BenchData() {
    char pattern[] = "/tmp/mxesql-bench-XXXXXX";
    folder = mkdtemp(pattern);
    if (!vantor::LoadEngineOnce() || !vantor::LoadSQLLibrary(vantor::besideThisModule(vantor::kSqlLibrary))) return;
    writeEngineTable();
    writeSqliteTable();
    char error[1024];
    ready = vantor::sql::dll_sql_Prepare(&query, 2, "", 0, folder.c_str(), "", 0, -1, 64, nullptr, nullptr, 0, 0, 1,
                                         error, sizeof error) == 0;
  }
  ~BenchData() {
    char error[256];
    vantor::sql::dll_sql_UnPrepareSQL(query, error, sizeof error);
    sqlite3_close(db);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  static std::string name(int i) { return "N" + std::to_string(i * 7919 % 100003); }

  void writeEngineTable() {
    const std::string path = folder + "/goods.dbf";
    zr::zr_CreateNew(path.c_str(), "GOODS", 2, 5);
    zr::zr_CreateField("ID", "N", 8, 0);
    zr::zr_CreateField("NAME", "C", 12, 0);
    zr::zr_CreateField("CITY", "C", 8, 0);
    zr::zr_CreateField("QTY", "N", 5, 0);
    zr::zr_CreateField("PRICE", "N", 9, 2);
    zr::zr_CreateExec();
    for (int i = 0; i < kRows; ++i) {
      zr::zr_AppendBlank();
      zr::zr_PutLong("ID", i);
      zr::zr_PutString("NAME", name(i).c_str());
      zr::zr_PutString("CITY", kCities[i % 5]);
      zr::zr_PutLong("QTY", i % 200);
      zr::zr_PutDouble("PRICE", (i % 1000) / 4.0);
    }
    zr::zr_Commit();
    zr::zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr);
    zr::zr_Close();
    // Three records for the statement whose parse is measured.
    const std::string tiny = folder + "/tiny.dbf";
    zr::zr_CreateNew(tiny.c_str(), "TINY", 2, 1);
    zr::zr_CreateField("ID", "N", 8, 0);
    zr::zr_CreateExec();
    for (int i = 0; i < 3; ++i) {
      zr::zr_AppendBlank();
      zr::zr_PutLong("ID", i);
    }
    zr::zr_Commit();
    zr::zr_Close();
  }

  void writeSqliteTable() {
    sqlite3_open((folder + "/goods.sqlite").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE goods (ID INTEGER, NAME TEXT, CITY TEXT, QTY INTEGER, PRICE REAL)", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO goods VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < kRows; ++i) {
      const std::string n = name(i);
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_text(insert, 2, n.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, kCities[i % 5], -1, SQLITE_STATIC);
      sqlite3_bind_int(insert, 4, i % 200);
      sqlite3_bind_double(insert, 5, (i % 1000) / 4.0);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE INDEX goods_id ON goods (ID)", nullptr, nullptr, nullptr);
  }
};

BenchData& data() {
  static BenchData d;
  return d;
}

// Opens `sql` and reads every row of its result; the number of rows.
int32_t runOurs(int32_t query, const std::string& sql, std::string& buffer) {
  int32_t records = 0, fields = 0, size = 0, fetched = 0, bytes = 0;
  char error[2048];
  if (vantor::sql::dll_sql_OpenSQL(query, sql.c_str(), &records, &fields, &size, error, sizeof error) != 0) return -1;
  buffer.resize(8 + static_cast<size_t>(records) * (8 + static_cast<size_t>(size)));
  vantor::sql::dll_sql_GetRecord(query, buffer.data(), 1, records, &fetched, &bytes, error, sizeof error);
  return fetched;
}

int runSqlite(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  int rows = 0;
  double sum = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) sum += sqlite3_column_double(statement, c);
  }
  benchmark::DoNotOptimize(sum);
  sqlite3_finalize(statement);
  return rows;
}

const char kScan[] = "SELECT ID, NAME, QTY * PRICE AS TOTAL FROM goods WHERE QTY * 2 + 1 > 300 AND PRICE < 200";
const char kScanSqlite[] = "SELECT ID, NAME, QTY * PRICE AS TOTAL FROM goods WHERE QTY * 2 + 1 > 300 AND PRICE < 200";
const char kLookup[] = "SELECT ID, NAME, PRICE FROM goods WHERE ID = 54321";

double peakResidentMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ParseLongCondition(benchmark::State& state) {
  // A table of its own: the statement is about the parse, not the scan.
  BenchData& d = data();
  if (!d.ready) return state.SkipWithError("the engine or the SQL library did not load");
  std::string sql = "SELECT ID FROM tiny WHERE ID = -1";
  for (int i = 1; i < 100000; ++i) sql += " OR ID = -" + std::to_string(i + 1);
  std::string buffer;
  for (auto _ : state) {
    if (runOurs(d.query, sql, buffer) != 0) return state.SkipWithError("the statement failed");
  }
  state.counters["text_MB"] = static_cast<double>(sql.size()) / 1e6;
  state.counters["peak_rss_MB"] = peakResidentMB();
}
BENCHMARK(BM_ParseLongCondition)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilteredScan_Ours(benchmark::State& state) {
  BenchData& d = data();
  if (!d.ready) return state.SkipWithError("the engine or the SQL library did not load");
  std::string buffer;
  int32_t rows = 0;
  for (auto _ : state) rows = runOurs(d.query, kScan, buffer);
  state.counters["rows"] = rows;
}
BENCHMARK(BM_FilteredScan_Ours)->Unit(benchmark::kMillisecond);

void BM_FilteredScan_SQLite(benchmark::State& state) {
  BenchData& d = data();
  int rows = 0;
  for (auto _ : state) rows = runSqlite(d.db, kScanSqlite);
  state.counters["rows"] = rows;
}
BENCHMARK(BM_FilteredScan_SQLite)->Unit(benchmark::kMillisecond);

void BM_IndexLookup_Ours(benchmark::State& state) {
  BenchData& d = data();
  if (!d.ready) return state.SkipWithError("the engine or the SQL library did not load");
  std::string buffer;
  int32_t rows = 0;
  for (auto _ : state) rows = runOurs(d.query, kLookup, buffer);
  state.counters["rows"] = rows;
}
BENCHMARK(BM_IndexLookup_Ours)->Unit(benchmark::kMicrosecond);

void BM_IndexLookup_SQLite(benchmark::State& state) {
  BenchData& d = data();
  int rows = 0;
  for (auto _ : state) rows = runSqlite(d.db, kLookup);
  state.counters["rows"] = rows;
}
BENCHMARK(BM_IndexLookup_SQLite)->Unit(benchmark::kMicrosecond);

}  // namespace
