// x IN (subquery) and x NOT IN (subquery) over a table of 1,000,000
// records with 100, 1,000 and 10,000 subquery values, and DISTINCT over
// repeated texts (30 pairs of two text columns, 6 values of one) beside
// GROUP BY on the same columns, through libmxesql7.so's exports as a caller
// runs them (the statement opened, then every row read in blocks of 1,000),
// side by side with SQLite's library on the same rows in the same run. Every
// record's ID without a condition shows what the rows of NOT IN cost alone.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/mxe_engine.h"
#include "statement_bench.h"

namespace {

namespace zr = vantor::zr;

constexpr int kRecords = 1000000;
constexpr int kValues = 10000;
constexpr int kBlock = 1000;
// A record's key repeats every kKeys records; a subquery value is a key
// that ten records hold.
constexpr int kKeys = 100000;
const char* const kPatterns[] = {"%s", "Herr %s", "%s (Kunde)", "Frau %-12s|", "<%s>", "Nr. %s, bitte"};
const char* const kDatePatterns[] = {"dd.mm.yyyy", "yyyy-mm-dd", "dddd, d. mmmm yyyy", "mm/dd/yy", "d.m.yy hh:nn"};

int keyOf(int i) { return i % kKeys; }
int valueOf(int j) { return j * 10; }

struct Data : sql_bench::PreparedFolder {
  sqlite3* db = nullptr;

  Data() : PreparedFolder("/tmp/mxesql-subquery-XXXXXX") {
    if (!vantor::LoadEngineOnce()) return;
    writeEngineTables();
    writeSqliteTables();
    prepare();
  }
  ~Data() { sqlite3_close(db); }

  void writeEngineTables() {
    const std::string big = folder + "/big.dbf";
    zr::zr_CreateNew(big.c_str(), "BIG", 2, 4);
    zr::zr_CreateField("ID", "N", 8, 0);
    zr::zr_CreateField("K", "N", 8, 0);
    zr::zr_CreateField("PAT", "C", 20, 0);
    zr::zr_CreateField("DPAT", "C", 20, 0);
    zr::zr_CreateExec();
    for (int i = 0; i < kRecords; ++i) {
      zr::zr_AppendBlank();
      zr::zr_PutLong("ID", i);
      zr::zr_PutLong("K", keyOf(i));
      zr::zr_PutString("PAT", kPatterns[i % std::size(kPatterns)]);
      zr::zr_PutString("DPAT", kDatePatterns[i % std::size(kDatePatterns)]);
    }
    zr::zr_Commit();
    zr::zr_Close();
    const std::string vals = folder + "/vals.dbf";
    zr::zr_CreateNew(vals.c_str(), "VALS", 2, 2);
    zr::zr_CreateField("J", "N", 8, 0);
    zr::zr_CreateField("V", "N", 8, 0);
    zr::zr_CreateExec();
    for (int j = 0; j < kValues; ++j) {
      zr::zr_AppendBlank();
      zr::zr_PutLong("J", j);
      zr::zr_PutLong("V", valueOf(j));
    }
    zr::zr_Commit();
    zr::zr_Close();
  }

  void writeSqliteTables() {
    sqlite3_open((folder + "/big.sqlite").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE big (ID INTEGER, K INTEGER, PAT TEXT, DPAT TEXT)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE vals (J INTEGER, V INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO big VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < kRecords; ++i) {
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_int(insert, 2, keyOf(i));
      sqlite3_bind_text(insert, 3, kPatterns[i % std::size(kPatterns)], -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 4, kDatePatterns[i % std::size(kDatePatterns)], -1, SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_prepare_v2(db, "INSERT INTO vals VALUES (?, ?)", -1, &insert, nullptr);
    for (int j = 0; j < kValues; ++j) {
      sqlite3_bind_int(insert, 1, j);
      sqlite3_bind_int(insert, 2, valueOf(j));
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
};

Data& data() {
  static Data d;
  return d;
}

// Opens `sql` and reads every row in blocks; the number of rows, -1 when the
// statement failed.
int32_t runOurs(int32_t query, const std::string& sql) {
  int32_t records = 0, fields = 0, size = 0;
  char error[2048];
  if (vantor::sql::dll_sql_OpenSQL(query, sql.c_str(), &records, &fields, &size, error, sizeof error) != 0) return -1;
  std::vector<char> buffer(size_t(8 + kBlock * (8 + int64_t(size))));
  int32_t read = 0;
  for (int32_t first = 1; first <= records; first += kBlock) {
    int32_t fetched = 0, bytes = 0;
    if (vantor::sql::dll_sql_GetRecord(query, buffer.data(), first, kBlock, &fetched, &bytes, error, sizeof error) != 0)
      return -1;
    read += fetched;
  }
  vantor::sql::dll_sql_CloseSQL(query, error, sizeof error);
  return read;
}

// Steps through every row and reads each value; the number of rows.
int32_t runSqlite(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return -1;
  int32_t rows = 0;
  size_t bytes = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < sqlite3_column_count(statement); ++c)
      bytes += size_t(sqlite3_column_bytes(statement, c)) + size_t(sqlite3_column_int64(statement, c) & 1);
  }
  benchmark::DoNotOptimize(bytes);
  sqlite3_finalize(statement);
  return rows;
}

// The statements; both engines run the same text.
std::string subqueryStatement(bool negated, int64_t values) {
  return "SELECT ID FROM big WHERE K " + std::string(negated ? "NOT IN" : "IN") + " (SELECT V FROM vals WHERE J < " +
         std::to_string(values) + ")";
}

const char* const kDistinct[] = {"SELECT DISTINCT PAT, DPAT FROM big", "SELECT DISTINCT PAT FROM big",
                                 "SELECT PAT, DPAT FROM big GROUP BY PAT, DPAT"};

void measure(benchmark::State& state, const std::string& sql, bool ours) {
  Data& d = data();
  if (!d.ready || d.db == nullptr) return state.SkipWithError("the engine, the SQL library or SQLite did not load");
  int32_t rows = 0;
  for (auto _ : state) rows = ours ? runOurs(d.query, sql) : runSqlite(d.db, sql);
  if (rows < 0) return state.SkipWithError(("the statement failed: " + sql).c_str());
  state.counters["rows"] = rows;
}

// Arguments: 0 IN, 1 NOT IN; the number of subquery values.
void BM_OursSubquery(benchmark::State& state) { measure(state, subqueryStatement(state.range(0) == 1, state.range(1)), true); }
void BM_SqliteSubquery(benchmark::State& state) {
  measure(state, subqueryStatement(state.range(0) == 1, state.range(1)), false);
}
void BM_OursEveryRow(benchmark::State& state) { measure(state, "SELECT ID FROM big", true); }
void BM_SqliteEveryRow(benchmark::State& state) { measure(state, "SELECT ID FROM big", false); }
// Argument: 0 DISTINCT of two text columns, 1 of one, 2 GROUP BY the two.
void BM_OursDistinct(benchmark::State& state) { measure(state, kDistinct[state.range(0)], true); }
void BM_SqliteDistinct(benchmark::State& state) { measure(state, kDistinct[state.range(0)], false); }

void subqueryArgs(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{0, 1}, {100, 1000, 10000}})->ArgNames({"not", "values"});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}
BENCHMARK(BM_OursSubquery)->Apply(subqueryArgs);
BENCHMARK(BM_SqliteSubquery)->Apply(subqueryArgs);
BENCHMARK(BM_OursEveryRow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SqliteEveryRow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OursDistinct)->DenseRange(0, 2)->ArgName("shape")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SqliteDistinct)->DenseRange(0, 2)->ArgName("shape")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
