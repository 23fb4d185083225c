// The SQL engine libmxesql7.so on the path its callers take (a table of
// 100,000 records opened from disk through the exported functions), side by
// side with SQLite's library on the same rows in the same run:
// - a scan whose condition is an expression the engine cannot answer from an
//   index, so that every record is read and the condition evaluated;
// - a lookup of one record through the table's index;
// - parsing a WHERE of 100,000 OR terms (1.1 MB of text), with the peak
//   resident memory of the process as a counter;
// - GROUP BY with SUM and COUNT, ORDER BY with TOP 100, a join of two tables
//   of 100,000 records on a key one of them has an index for, and an UPDATE
//   of 10% of the records, beside the system writes it would make with one
//   write per changed record.
// Beside them the core engine alone, doing what those statements ask of it
// (walking every record of a shared table with its record image, seeking a
// key per record, locking, writing and committing a record), so that the
// share of the engine in each figure shows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>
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

  static std::string name(int i) { return std::string("N").append(std::to_string(i * 7919 % 100003)); }
  static int goodsOfSale(int i) { return static_cast<int>((static_cast<int64_t>(i) * 48271) % kRows); }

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
    // The records of a join: each names a record of goods by its ID.
    const std::string sales = folder + "/sales.dbf";
    zr::zr_CreateNew(sales.c_str(), "SALES", 2, 2);
    zr::zr_CreateField("SID", "N", 8, 0);
    zr::zr_CreateField("GID", "N", 8, 0);
    zr::zr_CreateExec();
    for (int i = 0; i < kRows; ++i) {
      zr::zr_AppendBlank();
      zr::zr_PutLong("SID", i);
      zr::zr_PutLong("GID", goodsOfSale(i));
    }
    zr::zr_Commit();
    zr::zr_Close();
    // A copy of goods for the UPDATE, so that the other statements read the
    // same values in every run.
    const std::string stock = folder + "/stock.dbf";
    zr::zr_CreateNew(stock.c_str(), "STOCK", 2, 3);
    zr::zr_CreateField("ID", "N", 8, 0);
    zr::zr_CreateField("QTY", "N", 8, 0);
    zr::zr_CreateField("PRICE", "N", 12, 2);
    zr::zr_CreateExec();
    for (int i = 0; i < kRows; ++i) {
      zr::zr_AppendBlank();
      zr::zr_PutLong("ID", i);
      zr::zr_PutLong("QTY", i % 200);
      zr::zr_PutDouble("PRICE", (i % 1000) / 4.0);
    }
    zr::zr_Commit();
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
    sqlite3_exec(db, "CREATE TABLE sales (SID INTEGER, GID INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE stock (ID INTEGER, QTY INTEGER, PRICE REAL)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* sale = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sales VALUES (?, ?)", -1, &sale, nullptr);
    for (int i = 0; i < kRows; ++i) {
      sqlite3_bind_int(sale, 1, i);
      sqlite3_bind_int(sale, 2, goodsOfSale(i));
      sqlite3_step(sale);
      sqlite3_reset(sale);
    }
    sqlite3_finalize(sale);
    sqlite3_exec(db, "INSERT INTO stock SELECT ID, QTY, PRICE FROM goods", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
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

// Runs a statement that changes rows; the number of rows it changed.
int32_t execOurs(int32_t query, const std::string& sql) {
  char out[2048];
  if (vantor::sql::dll_sql_ExecSQL(query, sql.c_str(), nullptr, 0, out, sizeof out) != 0) return -1;
  return static_cast<int32_t>(std::strtol(out, nullptr, 16));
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

namespace {

const char kGroupBy[] = "SELECT QTY, SUM(PRICE) AS S, COUNT(*) AS N FROM goods GROUP BY QTY";
const char kTop[] = "SELECT TOP 100 ID, NAME, PRICE FROM goods ORDER BY PRICE DESC, ID";
const char kTopSqlite[] = "SELECT ID, NAME, PRICE FROM goods ORDER BY PRICE DESC, ID LIMIT 100";
const char kJoin[] = "SELECT s.SID, g.NAME, g.PRICE FROM sales s JOIN goods g ON s.GID = g.ID";
// ID MOD 10 = 3 is no condition the engine can answer: every record is read.
const char kUpdate[] = "UPDATE stock SET PRICE = PRICE + 1, QTY = QTY + 1 WHERE ID MOD 10 = 3";
const char kUpdateSqlite[] = "UPDATE stock SET PRICE = PRICE + 1, QTY = QTY + 1 WHERE ID % 10 = 3";

void ours(benchmark::State& state, const char* sql) {
  BenchData& d = data();
  if (!d.ready) return state.SkipWithError("the engine or the SQL library did not load");
  std::string buffer;
  int32_t rows = 0;
  for (auto _ : state) rows = runOurs(d.query, sql, buffer);
  if (rows < 0) return state.SkipWithError("the statement failed");
  state.counters["rows"] = rows;
}

void theirs(benchmark::State& state, const char* sql) {
  BenchData& d = data();
  int rows = 0;
  for (auto _ : state) rows = runSqlite(d.db, sql);
  state.counters["rows"] = rows;
}

void BM_GroupBy_Ours(benchmark::State& state) { ours(state, kGroupBy); }
void BM_GroupBy_SQLite(benchmark::State& state) { theirs(state, kGroupBy); }
void BM_OrderByTop100_Ours(benchmark::State& state) { ours(state, kTop); }
void BM_OrderByTop100_SQLite(benchmark::State& state) { theirs(state, kTopSqlite); }
void BM_JoinOnIndexedKey_Ours(benchmark::State& state) { ours(state, kJoin); }
void BM_JoinOnIndexedKey_SQLite(benchmark::State& state) { theirs(state, kJoin); }
BENCHMARK(BM_GroupBy_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupBy_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderByTop100_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderByTop100_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinOnIndexedKey_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinOnIndexedKey_SQLite)->Unit(benchmark::kMillisecond);

void BM_Update10Percent_Ours(benchmark::State& state) {
  BenchData& d = data();
  if (!d.ready) return state.SkipWithError("the engine or the SQL library did not load");
  int32_t rows = 0;
  for (auto _ : state) rows = execOurs(d.query, kUpdate);
  if (rows < 0) return state.SkipWithError("the statement failed");
  state.counters["rows"] = rows;
}
BENCHMARK(BM_Update10Percent_Ours)->Unit(benchmark::kMillisecond);

void BM_Update10Percent_SQLite(benchmark::State& state) {
  BenchData& d = data();
  for (auto _ : state) sqlite3_exec(d.db, kUpdateSqlite, nullptr, nullptr, nullptr);
  state.counters["rows"] = sqlite3_changes(d.db);
}
BENCHMARK(BM_Update10Percent_SQLite)->Unit(benchmark::kMillisecond);

// The system writes the UPDATE would make with one write per changed record,
// as a record changed under a record lock goes. The statement holds the
// table's file lock instead (nobody else can change a record), and the
// engine lets its changes wait and writes them together, a stretch of up to
// 64 KB at a time, the last with the release: its figure may lie below this
// one. Here the same record images are written at the same offsets of the
// same shared stock.dbf, one write each, and nothing else is done.
void BM_Update10Percent_WritesAlone(benchmark::State& state) {
  BenchData& d = data();
  if (!d.ready) return state.SkipWithError("the engine or the SQL library did not load");
  const std::string path = d.folder + "/stock.dbf";
  const int file = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (file < 0) return state.SkipWithError("stock.dbf did not open");
  uint8_t header[32];
  if (pread(file, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
    close(file);
    return state.SkipWithError("stock.dbf has no header");
  }
  const uint32_t count = header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
  const size_t headerLength = header[8] | header[9] << 8, recordLength = header[10] | header[11] << 8;
  std::vector<uint8_t> records(count * recordLength);
  if (pread(file, records.data(), records.size(), static_cast<off_t>(headerLength)) != static_cast<ssize_t>(records.size())) {
    close(file);
    return state.SkipWithError("stock.dbf is shorter than its count");
  }
  // The records the statement changes: ID (the first field, 8 digits) MOD 10 = 3.
  std::vector<uint32_t> changed;
  for (uint32_t k = 0; k < count; ++k) {
    const std::string id(reinterpret_cast<const char*>(records.data() + k * recordLength + 1), 8);
    if (std::strtol(id.c_str(), nullptr, 10) % 10 == 3) changed.push_back(k);
  }
  for (auto _ : state) {
    for (const uint32_t k : changed) {
      const ssize_t written = pwrite(file, records.data() + k * recordLength, recordLength,
                                     static_cast<off_t>(headerLength + k * recordLength));
      if (written != static_cast<ssize_t>(recordLength)) {
        close(file);
        return state.SkipWithError("a write failed");
      }
    }
  }
  close(file);
  state.counters["writes"] = static_cast<double>(changed.size());
}
BENCHMARK(BM_Update10Percent_WritesAlone)->Unit(benchmark::kMillisecond);

// The engine alone, on the tables the statements read, opened shared as the
// SQL library opens them.
struct EngineArea {
  // An alias of its own: the SQL library has the same file open already.
  EngineArea(const std::string& file, const char* alias) {
    const std::string path = data().folder + "/" + file;
    area = zr::zr_Use(path.c_str(), alias, ZR_OPEN_SHARED, ZR_TABLE_FOX);
  }
  ~EngineArea() {
    if (area <= 0) return;
    zr::zr_Select(area);
    zr::zr_Close();
  }
  int16_t area = 0;
};

// Every record with its record image, as every scan reads it; with turbo
// read on as the SQL library reads for a SELECT.
void walkEveryRecord(benchmark::State& state, bool turboRead) {
  if (!data().ready) return state.SkipWithError("the engine or the SQL library did not load");
  EngineArea goods("goods.dbf", "BGOODS");
  if (goods.area <= 0) return state.SkipWithError("the engine did not open the table");
  zr::zr_Select(goods.area);
  zr::zr_SetTurboRead(turboRead ? -1 : 0);
  std::vector<uint8_t> image(4096);
  int64_t records = 0;
  for (auto _ : state) {
    zr::zr_Select(goods.area);
    records = 0;
    for (zr::zr_GoTop(); zr::zr_Eof() == 0; zr::zr_Skip(1)) {
      zr::zr_GetRecord(image.data());
      ++records;
    }
  }
  state.counters["records"] = static_cast<double>(records);
}
void BM_EngineWalk(benchmark::State& state) { walkEveryRecord(state, false); }
BENCHMARK(BM_EngineWalk)->Unit(benchmark::kMillisecond);
void BM_EngineWalkTurbo(benchmark::State& state) { walkEveryRecord(state, true); }
BENCHMARK(BM_EngineWalkTurbo)->Unit(benchmark::kMillisecond);

// The join's engine work: the outer table walked, a key sought per record
// in the inner table's index and its record read.
void BM_EngineSeekPerRecord(benchmark::State& state) {
  if (!data().ready) return state.SkipWithError("the engine or the SQL library did not load");
  EngineArea sales("sales.dbf", "BSALES");
  EngineArea goods("goods.dbf", "BGOODS");
  if (sales.area <= 0 || goods.area <= 0) return state.SkipWithError("the engine did not open the table");
  zr::zr_Select(goods.area);
  zr::zr_SetOrder(zr::zr_TagArea("ID"));
  std::vector<uint8_t> image(4096);
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    zr::zr_Select(sales.area);
    for (zr::zr_GoTop(); zr::zr_Eof() == 0; zr::zr_Skip(1)) {
      zr::zr_GetRecord(image.data());
      const std::string key = std::to_string(zr::zr_GetLong("GID"));
      zr::zr_Select(goods.area);
      if (zr::zr_Seek(key.c_str()) != 0) {
        zr::zr_GetRecord(image.data());
        ++found;
      }
      zr::zr_Select(sales.area);
    }
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_EngineSeekPerRecord)->Unit(benchmark::kMillisecond);

// The update's engine work: every record walked, one in ten locked,
// written and committed. Under the file lock the walk reads with turbo read,
// in runs that stay true, and the changed records wait in the engine until
// they are written together.
void updateEveryTenth(benchmark::State& state, bool underFileLock) {
  if (!data().ready) return state.SkipWithError("the engine or the SQL library did not load");
  EngineArea stock("stock.dbf", "BSTOCK");
  if (stock.area <= 0) return state.SkipWithError("the engine did not open the table");
  zr::zr_Select(stock.area);
  zr::zr_SetTurboRead(underFileLock ? -1 : 0);
  std::vector<uint8_t> image(4096);
  for (auto _ : state) {
    zr::zr_Select(stock.area);
    if (underFileLock && zr::zr_Flock() == 0) return state.SkipWithError("the file lock was refused");
    for (zr::zr_GoTop(); zr::zr_Eof() == 0; zr::zr_Skip(1)) {
      zr::zr_GetRecord(image.data());
      const int32_t recNo = zr::zr_RecNo();
      if (recNo % 10 != 4) continue;
      zr::zr_Rlock(recNo);
      zr::zr_PutDouble("2", zr::zr_GetDouble("2") + 1);
      zr::zr_PutDouble("3", zr::zr_GetDouble("3") + 1);
      zr::zr_Commit();
      // Releasing the record alone keeps the file lock.
      zr::zr_Unlock(underFileLock ? recNo : 0);
    }
    if (underFileLock) zr::zr_Unlock(0);
  }
}
void BM_EngineUpdateTenth(benchmark::State& state) { updateEveryTenth(state, false); }
BENCHMARK(BM_EngineUpdateTenth)->Unit(benchmark::kMillisecond);
void BM_EngineUpdateTenthUnderFileLock(benchmark::State& state) { updateEveryTenth(state, true); }
BENCHMARK(BM_EngineUpdateTenthUnderFileLock)->Unit(benchmark::kMillisecond);

}  // namespace
