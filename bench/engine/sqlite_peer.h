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
  explicit Database(const std::filesystem::path& file) {
    std::filesystem::remove(file);
    ok_ = sqlite3_open(file.c_str(), &db_) == SQLITE_OK &&
          run("CREATE TABLE bench (name TEXT, amount REAL)");
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool ok() const { return ok_; }
  bool run(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  // Inserts rows from..to in one transaction, `nameOf` and `amountOf` giving their values.
  template <class NameOf, class AmountOf>
  bool insert(int32_t from, int32_t to, NameOf nameOf, AmountOf amountOf) {
    sqlite3_stmt* insert = nullptr;
    if (!run("BEGIN") || sqlite3_prepare_v2(db_, "INSERT INTO bench VALUES (?, ?)", -1, &insert, nullptr) != SQLITE_OK)
      return false;
    char name[64];
    bool good = true;
    for (int32_t i = from; good && i <= to; ++i) {
      nameOf(name, sizeof name, i);
      sqlite3_bind_text(insert, 1, name, -1, SQLITE_STATIC);
      sqlite3_bind_double(insert, 2, amountOf(i));
      good = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    return good && run("COMMIT");
  }

 private:
  sqlite3* db_ = nullptr;
  bool ok_ = false;
};

}  // namespace bench_sqlite
