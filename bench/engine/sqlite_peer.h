// SQLite as the peer of the order benchmarks, through its library the way a
// program would use it: one table on disk, the same rows, the work in one
// transaction.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace bench_sqlite {

class Database {
 public:
  // A new database with the table `bench` as `create` makes it (by default
  // the orders' two columns); its writes are not forced to the disk, as an
  // xBase table's below the full commit level are not.
  explicit Database(const std::filesystem::path& file,
                    const char* create = "CREATE TABLE bench (name TEXT, amount REAL)") {
    std::filesystem::remove(file);
    ok_ = sqlite3_open(file.c_str(), &db_) == SQLITE_OK && run("PRAGMA synchronous = OFF") && run(create);
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool ok() const { return ok_; }
  bool run(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  // Runs `bind(statement, i)` and the prepared `insert` for rows from..to in one transaction.
  template <class Bind>
  bool insertRows(const char* insert, int32_t from, int32_t to, Bind bind) {
    sqlite3_stmt* statement = nullptr;
    if (!run("BEGIN") || sqlite3_prepare_v2(db_, insert, -1, &statement, nullptr) != SQLITE_OK) return false;
    bool good = true;
    for (int32_t i = from; good && i <= to; ++i) {
      bind(statement, i);
      good = sqlite3_step(statement) == SQLITE_DONE && sqlite3_reset(statement) == SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return good && run("COMMIT");
  }

  // Inserts rows from..to in one transaction, `nameOf` and `amountOf` giving their values.
  template <class NameOf, class AmountOf>
  bool insert(int32_t from, int32_t to, NameOf nameOf, AmountOf amountOf) {
    char name[64];
    return insertRows("INSERT INTO bench VALUES (?, ?)", from, to, [&](sqlite3_stmt* statement, int32_t i) {
      nameOf(name, sizeof name, i);
      sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
      sqlite3_bind_double(statement, 2, amountOf(i));
    });
  }

 private:
  sqlite3* db_ = nullptr;
  bool ok_ = false;
};

}  // namespace bench_sqlite
