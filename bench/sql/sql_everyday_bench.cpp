// Everyday statements over a table of 1,000,000 records (1,000 names that
// repeat and 500,000 that do not, a date, an amount, a logical, a memo on
// 1% of the records), through the SQL library's exported functions, beside
// SQLite 3 on the same rows in the same run: each statement runs three
// times, ours and SQLite's in turn, and the best processor time of each
// counts. Every result is checked against SQLite's by its number of rows
// and a hash of its rows (`same` is 1 when they agree).
//
// - GROUP BY NAME with COUNT and SUM, and with HAVING COUNT(*) > 1;
// - INSERT ... SELECT of 100,000 rows into an empty table;
// - WHERE [MEMO] LIKE '%dringend%';
// - UPDATE of half the table, DELETE of 10% (of a copy);
// - NOT IN (subquery) over 1,000,000 x 10,000;
// - a grouped result of 80,000 rows read one row per call.
//
// MXE_BENCH_ROWS sets another number of records; MXE_BENCH_DATA names a
// folder that keeps the tables between runs (made when it is empty).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "binding/library_binding.h"
#include "engine/mxe_engine.h"
#include "loaders/sql_library.h"
#include "statement_bench.h"

namespace {

namespace zr = vantor::zr;
namespace fs = std::filesystem;

int rowsWanted() {
  const char* rows = std::getenv("MXE_BENCH_ROWS");
  // Falls back to 1,000,000 when the variable is unset, zero, negative or not a number (atoi then
  // gives 0); "5000" gives 5000.
  return rows != nullptr && std::atoi(rows) > 0 ? std::atoi(rows) : 1000000;
}

// Read once during static initialisation, before any benchmark runs; every table size and
// statement limit below derives from it.
const int kRows = rowsWanted();
constexpr int kSubqueryRows = 10000;
constexpr int kRounds = 3;

// Odd records share a name chosen by i % 1000, so records 1 and 1001 are both NAME1, while each
// even record gets its own, e.g. record 2 is U2; GROUP BY NAME therefore yields many one-record
// groups that HAVING COUNT(*) > 1 drops.
std::string nameOf(int i) { return i % 2 != 0 ? "NAME" + std::to_string(i % 1000) : "U" + std::to_string(i); }
// Cycles every 10,007 records through 0.00 to 100.06, e.g. record 10008 gets 0.01.
double amountOf(int i) { return double(i % 10007) / 100.0; }
int dayOf(int i) { return 737425 + i % 3650; }  // from 2020-01-01, as Python's ordinal
// True on every third record.
bool flagOf(int i) { return i % 3 == 0; }
bool hasMemo(int i) { return i % 100 == 0; }
// Only records divisible by 100 carry a memo, and of those the ones divisible by 300 contain
// "dringend": record 300 gets "Notiz 300 dringend zurueckrufen", record 100 "Notiz 100 erledigt",
// so the LIKE statement finds 3,333 of 1,000,000.
std::string memoOf(int i) { return "Notiz " + std::to_string(i) + (i % 300 == 0 ? " dringend zurueckrufen" : " erledigt"); }

// yyyymmdd of a Python ordinal.
std::string dateText(int ordinal) {
  // Days since 0000-03-01: ordinal 1, 0001-01-01, is day 306.
  const int64_t z = int64_t(ordinal) + 305;
  // Splits the day count into 400-year eras of 146,097 days and the day within the era, so the
  // rest works in 0..146096.
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  // Year within the era, the subtractions taking out leap days; ordinal 737425 gives z 737730, era
  // 5, doe 7245 and yoe 19.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  // Day within the year counted from March: 306 in that example.
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March, 10 meaning January: (5*306+2)/153 gives 10.
  const int64_t mp = (5 * doy + 2) / 153;
  // Day of the month: 306 - 306 + 1 gives 1.
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next calendar year, so the example's 2019 becomes 2020 and
  // the text reads 20200101.
  if (m <= 2) ++y;
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", int(y), int(m), int(d));
  return text;
}

// An order-free hash of rows given as texts, and their number.
struct RowHash {
  // Sum of per-row hashes, wrapping modulo 2^64; addition makes the total independent of row
  // order, while a duplicated row counts twice.
  uint64_t sum = 0;
  // Rows added; ours() and sqlite() set it to -1 when a statement fails and to the change count
  // for data-changing statements.
  int64_t rows = 0;
  // Each row is hashed on its own before being added, so two engines agree only when they produce
  // the same collection of row texts.
  void add(const std::string& row) {
    uint64_t h = 1469598103934665603ull;
    for (const char c : row) h = (h ^ uint8_t(c)) * 1099511628211ull;
    sum += h;
    ++rows;
  }
  // Both the sum and the count must match.
  bool operator==(const RowHash&) const = default;
};

// A value as both engines' texts agree on it: numbers to two places.
std::string numberText(double v) {
  char text[48];
  // Rounds to two places before printing, and adding 0.0 turns -0.0 into 0.0 so neither side
  // prints "-0.00"; integers come out as e.g. "5.00", so an integer from one engine matches a real
  // from the other.
  std::snprintf(text, sizeof text, "%.2f", std::round(v * 100.0) / 100.0 + 0.0);
  return text;
}

// One result column: its type letter and the byte width a text value takes in a record buffer.
struct Column {
  char letter;
  int32_t size;
};

// Asks once with no buffer to learn the length, then again to fill a string of that size.
std::vector<Column> structureOf(int32_t query) {
  int32_t length = 0;
  char error[1024];
  vantor::sql::dll_sql_GetStructure(query, nullptr, &length, error, sizeof error);
  // A negative length yields an empty text and so no columns.
  std::string text(size_t(std::max(length, 0)), '\0');
  vantor::sql::dll_sql_GetStructure(query, text.data(), &length, error, sizeof error);
  std::vector<Column> columns;
  for (size_t at = 0; at < text.size();) {
    // Each column's entry starts with its name ended by CRLF; the type letter follows directly,
    // and four hexadecimal digits giving the size start three characters after the letter.
    const size_t nameEnd = text.find("\r\n", at);
    if (nameEnd == std::string::npos) break;
    columns.push_back({text[nameEnd + 2], int32_t(std::stoul(text.substr(nameEnd + 5, 4), nullptr, 16))});
    // Skips past the CRLF that ends the entry, to the next column's name.
    at = text.find("\r\n", nameEnd + 5) + 2;
  }
  return columns;
}

// Adds the rows of a record buffer to `hash`.
void hashRecords(const std::string& records, const std::vector<Column>& columns, RowHash& hash) {
  // The buffer starts with the record count as eight hexadecimal digits.
  const int32_t count = int32_t(std::stoul(records.substr(0, 8), nullptr, 16));
  size_t at = 8;
  for (int32_t r = 0; r < count; ++r) {
    // Each record begins with eight bytes that are not read here.
    at += 8;
    std::string row;
    for (const Column& column : columns) {
      // Every field starts with one byte that is zero for NULL, followed by its value; a NULL
      // still takes its full width.
      const bool present = records[at] != 0;
      const char* value = records.data() + at + 1;
      std::string text = "NULL";
      switch (column.letter) {
        case 'C':
          // Text ends at its first zero byte or at the column width; the field takes the flag
          // byte, the width and one more byte.
          if (present) text.assign(value, strnlen(value, size_t(column.size)));
          at += 2 + size_t(column.size);
          break;
        case 'I':
        case 'D': {
          int32_t v = 0;
          std::memcpy(&v, value, 4);
          if (present) text = numberText(v);
          at += 5;
          break;
        }
        case 'N': {
          double v = 0;
          std::memcpy(&v, value, 8);
          if (present) text = numberText(v);
          at += 9;
          break;
        }
        case 'L': {
          int16_t v = 0;
          std::memcpy(&v, value, 2);
          if (present) text = v != 0 ? "1" : "0";
          at += 3;
          break;
        }
        // An unknown type letter stops the walk, so the current and later rows are not hashed and
        // the result no longer matches SQLite's.
        default: return;
      }
      // Fields are joined with "|", as in sqlite().
      row += (row.empty() ? "" : "|") + text;
    }
    hash.add(row);
  }
}

// State shared by all benchmarks: the folder of tables, the SQLite connection and the SQL library
// session; ready is true only when every setup step succeeded.
struct Data {
  std::string folder;
  bool keep = false;
  sqlite3* db = nullptr;
  sql_bench::PreparedFolder* session = nullptr;
  bool ready = false;

  Data() {
    // A non-empty MXE_BENCH_DATA keeps the folder after the run; otherwise a fresh temporary
    // folder is made and removed at exit.
    if (const char* kept = std::getenv("MXE_BENCH_DATA"); kept != nullptr && *kept != 0) {
      folder = kept;
      keep = true;
      fs::create_directories(folder);
    } else {
      char pattern[] = "/tmp/mxesql-everyday-XXXXXX";
      folder = mkdtemp(pattern);
    }
    // Without the engine, ready stays false and every benchmark skips.
    if (!vantor::LoadEngineOnce()) return;
    // Tables are written only when t.dbf is missing, so a kept folder is reused; engine and SQLite
    // tables are written together in one pass.
    if (!fs::exists(folder + "/t.dbf")) writeTables();
    if (sqlite3_open((folder + "/everyday.sqlite").c_str(), &db) != SQLITE_OK) return;
    // Whatever folder the session took from its pattern is removed, and the session is pointed at
    // the data folder before prepare(), so prepare() works where the tables are.
    session = new sql_bench::PreparedFolder(folder + "/XXXXXX");
    std::error_code ec;
    fs::remove_all(session->folder, ec);
    session->folder = folder;
    session->prepare();
    ready = session->ready;
  }
  ~Data() {
    // The folder goes unless it is to be kept.
    if (session != nullptr) {
      char error[256];
      // The prepared query is released and zeroed so the session holds no released handle when
      // deleted.
      vantor::sql::dll_sql_UnPrepareSQL(session->query, error, sizeof error);
      session->query = 0;
      // With a kept folder the session is given a path inside it, so the data folder itself is not
      // the session's folder when the session is deleted.
      if (keep) session->folder = folder + "/none";
      delete session;
    }
    // sqlite3_close accepts a null pointer, which db is when opening failed or never happened.
    sqlite3_close(db);
    std::error_code ec;
    if (!keep) fs::remove_all(folder, ec);
  }

  void writeTables() {
    const std::string t = folder + "/t.dbf";
    // The last argument matches the number of fields created below.
    zr::zr_CreateNew(t.c_str(), "T", ZR_TABLE_FOX, 6);
    zr::zr_CreateField("ID", "N", 8, 0);
    zr::zr_CreateField("NAME", "C", 20, 0);
    zr::zr_CreateField("DAY", "D", 8, 0);
    zr::zr_CreateField("AMT", "N", 10, 2);
    zr::zr_CreateField("FLAG", "L", 1, 0);
    zr::zr_CreateField("MEMO", "M", 10, 0);
    zr::zr_CreateExec();
    // A connection of its own, closed at the end before the constructor opens the file again.
    sqlite3* lite = nullptr;
    sqlite3_open((folder + "/everyday.sqlite").c_str(), &lite);
    sqlite3_exec(lite, "CREATE TABLE t (ID INTEGER, NAME TEXT, DAY INTEGER, AMT REAL, FLAG INTEGER, MEMO TEXT)", nullptr,
                 nullptr, nullptr);
    // One transaction covers every SQLite insert of t and s and is committed only at the end.
    sqlite3_exec(lite, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(lite, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (int i = 1; i <= kRows; ++i) {
      // Each engine record is appended blank and then filled, so records without a memo keep a
      // blank MEMO while SQLite gets NULL.
      zr::zr_AppendBlank();
      const std::string name = nameOf(i);
      zr::zr_PutLong("ID", i);
      zr::zr_PutString("NAME", name.c_str());
      // The engine gets the date as yyyymmdd text, SQLite the ordinal as an integer.
      zr::zr_PutString("DAY", dateText(dayOf(i)).c_str());
      zr::zr_PutDouble("AMT", amountOf(i));
      zr::zr_PutLogical("FLAG", flagOf(i) ? 1 : 0);
      sqlite3_bind_int(insert, 1, i);
      // SQLITE_TRANSIENT makes SQLite copy the text, since name and memo are gone after the
      // iteration.
      sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 3, dayOf(i));
      sqlite3_bind_double(insert, 4, amountOf(i));
      sqlite3_bind_int(insert, 5, flagOf(i) ? 1 : 0);
      if (hasMemo(i)) {
        const std::string memo = memoOf(i);
        zr::zr_PutMemo("MEMO", memo.c_str());
        sqlite3_bind_text(insert, 6, memo.c_str(), -1, SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(insert, 6);
      }
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    zr::zr_Commit();
    zr::zr_Close();
    // The subquery's table, and the empty table INSERT ... SELECT fills.
    const std::string s = folder + "/s.dbf";
    zr::zr_CreateNew(s.c_str(), "S", ZR_TABLE_FOX, 1);
    zr::zr_CreateField("ID", "N", 8, 0);
    zr::zr_CreateExec();
    sqlite3_exec(lite, "CREATE TABLE s (ID INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(lite, "INSERT INTO s VALUES (?)", -1, &insert, nullptr);
    for (int i = 1; i <= kSubqueryRows; ++i) {
      // Steps of 97 through the IDs: i = 1 gives 98 and i = 10,000 gives 970,001; with 1,000,000
      // records all 10,000 are distinct, so NOT IN leaves 990,000 records.
      const int id = int(int64_t(i) * 97 % kRows) + 1;
      zr::zr_AppendBlank();
      zr::zr_PutLong("ID", id);
      sqlite3_bind_int(insert, 1, id);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    zr::zr_Commit();
    zr::zr_Close();
    const std::string target = folder + "/target.dbf";
    // target has t's fields except MEMO and stays empty; BM_InsertSelect copies it to a fresh
    // table each round.
    zr::zr_CreateNew(target.c_str(), "TARGET", ZR_TABLE_FOX, 5);
    zr::zr_CreateField("ID", "N", 8, 0);
    zr::zr_CreateField("NAME", "C", 20, 0);
    zr::zr_CreateField("DAY", "D", 8, 0);
    zr::zr_CreateField("AMT", "N", 10, 2);
    zr::zr_CreateField("FLAG", "L", 1, 0);
    zr::zr_CreateExec();
    zr::zr_Close();
    sqlite3_exec(lite, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(lite);
  }
};

Data& data() {
  // Built on first use, which runPair and BM_GroupedRowByRow trigger before any timing, and
  // destroyed at program exit.
  static Data d;
  return d;
}

double cpuOf(const std::function<void()>& body) {
  const double before = sql_bench::cpuSeconds();
  body();
  return sql_bench::cpuSeconds() - before;
}

// Our statement: its result's rows hashed (read in one call), or the rows
// a data-changing statement counted.
RowHash ours(const std::string& sql, bool changes) {
  Data& d = data();
  RowHash hash;
  char error[4096];
  // Data-changing statements go through ExecSQL, which writes either the error or the number of
  // changed rows into out.
  if (changes) {
    char out[4096];
    if (vantor::sql::dll_sql_ExecSQL(d.session->query, sql.c_str(), nullptr, 0, out, sizeof out) != 0) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), out);
      hash.rows = -1;
      return hash;
    }
    // The count arrives as hexadecimal text, e.g. "C350" for 50,000; sum stays 0, as in sqlite()
    // where such a statement yields no rows, so only the counts are compared.
    hash.rows = std::strtol(out, nullptr, 16);
    return hash;
  }
  int32_t records = 0, fields = 0, size = 0, fetched = 0, bytes = 0;
  if (vantor::sql::dll_sql_OpenSQL(d.session->query, sql.c_str(), &records, &fields, &size, error, sizeof error) != 0) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), error);
    hash.rows = -1;
    return hash;
  }
  // Room for the eight-byte header and every record with its eight-byte prefix, the layout
  // hashRecords walks.
  std::string buffer(8 + size_t(records) * (8 + size_t(size)), '\0');
  vantor::sql::dll_sql_GetRecord(d.session->query, buffer.data(), 1, records, &fetched, &bytes, error, sizeof error);
  // The structure is read while the result is still open, before CloseSQL.
  hashRecords(buffer, structureOf(d.session->query), hash);
  vantor::sql::dll_sql_CloseSQL(d.session->query, error, sizeof error);
  return hash;
}

RowHash sqlite(const std::string& sql, bool changes) {
  Data& d = data();
  RowHash hash;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(d.db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(d.db));
    hash.rows = -1;
    return hash;
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      std::string text;
      switch (sqlite3_column_type(statement, c)) {
        case SQLITE_NULL: text = "NULL"; break;
        case SQLITE_INTEGER:
        // Integers and reals both go through numberText, so they compare with the engine's numbers
        // whatever their storage type.
        case SQLITE_FLOAT: text = numberText(sqlite3_column_double(statement, c)); break;
        default: text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
      }
      row += (row.empty() ? "" : "|") + text;
    }
    hash.add(row);
  }
  sqlite3_finalize(statement);
  // The rows changed by the last statement replace the stepped count, which is zero for such
  // statements.
  if (changes) hash.rows = sqlite3_changes(d.db);
  return hash;
}

// One statement in both dialects, with what each needs set up beforehand
// (untimed) in round k.
struct Pair {
  // Produce the statement text for round k, so each round may target a table of its own.
  std::function<std::string(int)> ours, sqlite;
  bool changes = false;
  // Run before the matching engine's timed part; null means nothing to set up.
  std::function<void(int)> prepareOurs = nullptr, prepareSqlite = nullptr;
  int rounds = kRounds;
};

void runPair(benchmark::State& state, const Pair& pair) {
  Data& d = data();
  if (!d.ready) {
    state.SkipWithError("the SQL library or the tables are not ready");
    return;
  }
  for (auto _ : state) {
    double bestOurs = 1e30, bestSqlite = 1e30;
    bool same = true;
    int64_t rows = 0;
    for (int k = 0; k < pair.rounds; ++k) {
      // Setup runs outside cpuOf, so copying or creating tables is not timed; SQLite's setup runs
      // after ours has finished.
      if (pair.prepareOurs) pair.prepareOurs(k);
      RowHash a, b;
      const double ourTime = cpuOf([&] { a = ours(pair.ours(k), pair.changes); });
      if (pair.prepareSqlite) pair.prepareSqlite(k);
      const double theirTime = cpuOf([&] { b = sqlite(pair.sqlite(k), pair.changes); });
      bestOurs = std::min(bestOurs, ourTime);
      bestSqlite = std::min(bestSqlite, theirTime);
      // One failing or differing round makes the whole result not the same.
      same = same && a == b && a.rows >= 0;
      rows = a.rows;
    }
    // The benchmark's own time column shows our best time; SQLite's appears only in the counters.
    state.SetIterationTime(bestOurs);
    state.counters["ours_s"] = bestOurs;
    state.counters["sqlite_s"] = bestSqlite;
    // Above 1 means ours is slower: 0.30 s against 0.10 s gives 3; the floor keeps a zero SQLite
    // time from dividing by zero.
    state.counters["ratio"] = bestOurs / std::max(bestSqlite, 1e-9);
    state.counters["rows"] = double(rows);
    state.counters["same"] = same ? 1 : 0;
    state.counters["peak_MB"] = sql_bench::peakResidentMB();
  }
}

Pair both(std::string sql) {
  return {[sql](int) { return sql; }, [sql](int) { return sql; }};
}

void BM_GroupByName(benchmark::State& state) {
  runPair(state, both("SELECT NAME, COUNT(*), SUM(AMT) FROM t GROUP BY NAME"));
}

void BM_GroupByNameHaving(benchmark::State& state) {
  runPair(state, both("SELECT NAME, COUNT(*) FROM t GROUP BY NAME HAVING COUNT(*) > 1"));
}

void BM_MemoLike(benchmark::State& state) {
  // Only the brackets around MEMO differ between the two texts.
  runPair(state, {[](int) { return std::string("SELECT ID FROM t WHERE [MEMO] LIKE '%dringend%'"); },
                  [](int) { return std::string("SELECT ID FROM t WHERE MEMO LIKE '%dringend%'"); }});
}

// One round: the statement takes long enough to measure once.
void BM_NotInSubquery(benchmark::State& state) {
  Pair pair = both("SELECT COUNT(*) FROM t WHERE ID NOT IN (SELECT ID FROM s)");
  pair.rounds = 1;
  runPair(state, pair);
}

void BM_UpdateHalf(benchmark::State& state) {
  // Touches IDs up to half of kRows, 500,000 by default; each round adds 1 again in both stores,
  // and the change stays in t for later benchmarks and, with a kept folder, later runs.
  Pair pair = both("UPDATE t SET AMT = AMT + 1 WHERE ID <= " + std::to_string(kRows / 2));
  pair.changes = true;
  runPair(state, pair);
}

// Into an empty table of its own each round.
void BM_InsertSelect(benchmark::State& state) {
  // At most 100,000 rows, fewer when the table is smaller.
  const std::string rows = std::to_string(std::min(kRows, 100000));
  Pair pair{[rows](int k) {
              return "INSERT INTO ins" + std::to_string(k) + " SELECT ID, NAME, [DAY], AMT, FLAG FROM t WHERE ID <= " + rows;
            },
            [rows](int k) {
              return "INSERT INTO ins" + std::to_string(k) + " SELECT ID, NAME, DAY, AMT, FLAG FROM t WHERE ID <= " + rows;
            }};
  pair.changes = true;
  pair.prepareOurs = [](int k) {
    const std::string folder = data().folder;
    // An empty copy of target replaces whatever the table held before.
    fs::copy_file(folder + "/target.dbf", folder + "/ins" + std::to_string(k) + ".dbf", fs::copy_options::overwrite_existing);
  };
  pair.prepareSqlite = [](int k) {
    const std::string name = "ins" + std::to_string(k);
    // Dropping first makes the table empty again, also in a kept folder.
    sqlite3_exec(data().db, ("DROP TABLE IF EXISTS " + name).c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(data().db, ("CREATE TABLE " + name + " (ID INTEGER, NAME TEXT, DAY INTEGER, AMT REAL, FLAG INTEGER)").c_str(),
                 nullptr, nullptr, nullptr);
  };
  runPair(state, pair);
}

// From a copy of the table of its own each round.
void BM_DeleteTenth(benchmark::State& state) {
  // With 1,000,000 records this is 900,000, so IDs 900,001 to 1,000,000, 100,000 rows, are
  // deleted.
  const std::string from = std::to_string(kRows - kRows / 10);
  Pair pair{[from](int k) { return "DELETE FROM del" + std::to_string(k) + " WHERE ID > " + from; },
            [from](int k) { return "DELETE FROM del" + std::to_string(k) + " WHERE ID > " + from; }};
  pair.changes = true;
  pair.prepareOurs = [](int k) {
    const std::string folder = data().folder, name = folder + "/del" + std::to_string(k);
    fs::copy_file(folder + "/t.dbf", name + ".dbf", fs::copy_options::overwrite_existing);
    // The memo file is copied along with the table, since t has a MEMO field.
    fs::copy_file(folder + "/t.fpt", name + ".fpt", fs::copy_options::overwrite_existing);
  };
  pair.prepareSqlite = [](int k) {
    const std::string name = "del" + std::to_string(k);
    sqlite3_exec(data().db, ("DROP TABLE IF EXISTS " + name).c_str(), nullptr, nullptr, nullptr);
    // A full copy, so t itself keeps all its records.
    sqlite3_exec(data().db, ("CREATE TABLE " + name + " AS SELECT * FROM t").c_str(), nullptr, nullptr, nullptr);
  };
  runPair(state, pair);
}

// A grouped result read one row per call, as a program that shows it row
// by row reads it; SQLite steps through the same rows.
void BM_GroupedRowByRow(benchmark::State& state) {
  Data& d = data();
  if (!d.ready) {
    state.SkipWithError("the SQL library or the tables are not ready");
    return;
  }
  // IDs are unique, so the result has one row per ID up to the argument: 20,000 or 80,000 rows
  // when the table has that many.
  const std::string sql = "SELECT ID, COUNT(*) FROM t WHERE ID <= " + std::to_string(state.range(0)) + " GROUP BY ID";
  for (auto _ : state) {
    double bestOurs = 1e30, bestSqlite = 1e30;
    int64_t rows = 0, theirRows = 0;
    for (int k = 0; k < kRounds; ++k) {
      bestOurs = std::min(bestOurs, cpuOf([&] {
        char error[1024];
        int32_t records = 0, fields = 0, size = 0;
        if (vantor::sql::dll_sql_OpenSQL(d.session->query, sql.c_str(), &records, &fields, &size, error, sizeof error) != 0)
          return;
        // Room for one record: header, prefix and record size.
        std::string buffer(16 + size_t(size), '\0');
        rows = 0;
        for (int32_t r = 1; r <= records; ++r) {
          int32_t fetched = 0, bytes = 0;
          // One call per row, from record r with a count of 1.
          vantor::sql::dll_sql_GetRecord(d.session->query, buffer.data(), r, 1, &fetched, &bytes, error, sizeof error);
          rows += fetched;
        }
        vantor::sql::dll_sql_CloseSQL(d.session->query, error, sizeof error);
      }));
      // SQLite's time includes building and hashing each row's text in sqlite(), while ours here
      // only fetches; only row counts are compared.
      bestSqlite = std::min(bestSqlite, cpuOf([&] { theirRows = sqlite(sql, false).rows; }));
    }
    state.SetIterationTime(bestOurs);
    state.counters["ours_s"] = bestOurs;
    state.counters["sqlite_s"] = bestSqlite;
    state.counters["ratio"] = bestOurs / std::max(bestSqlite, 1e-9);
    state.counters["rows"] = double(rows);
    state.counters["same"] = rows == theirRows ? 1 : 0;
  }
}

}  // namespace

// UseManualTime makes the reported time the value given to SetIterationTime, our best processor
// time.
BENCHMARK(BM_GroupByName)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_GroupByNameHaving)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_InsertSelect)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_MemoLike)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_UpdateHalf)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_DeleteTenth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_NotInSubquery)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_GroupedRowByRow)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
