// Single-table SELECTs with WHERE, expressions and functions over 10,000 rows
// give the rows SQLite gives on the same data, for what both dialects share.
//
// Where the dialects differ, the data and the statements keep to the common
// part:
// - A blank field is null here (an empty text counts as null); the SQLite
//   table holds NULL where python3-dbf left a field blank.
// - Texts compare with case here (the database is case-sensitive) and LIKE
//   too; SQLite compares texts by bytes and is told to make LIKE case-sensitive.
//   Texts are upper-case letters and digits, so the text order is the same.
// - '/' of two integers is a float here and an integer in SQLite: not used.
// - Dates are compared as their day numbers: the record format's day number
//   (0001-01-01 is day 1) is Python's date ordinal, which the SQLite table holds.
// - Logical values are -1/0 in the record format and 1/0 in SQLite.
// - NOT over a comparison with a null is true here and null in SQLite: not used.
// - Nulls do not spread through arithmetic and text operators here (a blank
//   number reads as 0, a blank text as ''); columns computed from fields that
//   may be blank are selected only where the fields are not null.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include "dbf_fixture.h"
#include "record_rows.h"
#include "sql_session.h"

namespace mxesql {
namespace {

using testing::decodeRecords;
using testing::parseStructure;
using testing::Rows;

class SqlCompareWithSqlite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    ASSERT_TRUE(testing::runPython(folder_->path(), R"(
import random, sqlite3
random.seed(7)
cities = ['BERLIN', 'BONN', 'KOELN', 'MAINZ', None]
t = dbf.Table('goods.dbf', 'ID N(6,0); NAME C(12); CITY C(10); QTY N(5,0); PRICE N(9,2); SOLD D; FLAG L', dbf_type='vfp')
t.open(dbf.READ_WRITE)
db = sqlite3.connect('goods.sqlite')
db.execute('CREATE TABLE goods (ID INTEGER, NAME TEXT, CITY TEXT, QTY INTEGER, PRICE REAL, SOLD INTEGER, FLAG INTEGER)')
for i in range(10000):
    name = ''.join(random.choice('ABCDEFGH0123') for _ in range(random.randint(1, 10)))
    city = random.choice(cities)
    qty = random.choice([None] + list(range(-20, 200)))
    price = round(random.uniform(0, 50), 2)
    day = datetime.date(2000, 1, 1) + datetime.timedelta(random.randint(0, 3000))
    flag = random.choice([True, False])
    t.append((i, name, city, qty, price, day, flag))
    db.execute('INSERT INTO goods VALUES (?, ?, ?, ?, ?, ?, ?)',
               (i, name, city, qty, price, day.toordinal(), 1 if flag else 0))
t.close()
db.commit()
db.close()
)")) << "the fixture could not be written";
    ASSERT_TRUE(testing::loadSqlLibrary()) << vantor::SQLLibraryLoadError();
  }
  static void TearDownTestSuite() { delete folder_; }

  static Rows sqliteRows(const std::string& sql) {
    sqlite3* db = nullptr;
    Rows rows;
    if (sqlite3_open(folder_->file("goods.sqlite").c_str(), &db) != SQLITE_OK) return rows;
    sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const std::string text = testing::sqliteText(statement, c);
        row += (c == 0 ? "" : "|") + text;
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }

  static Rows ourRows(const std::string& sql) {
    testing::SqlSession s(folder_->path());
    const testing::Opened o = s.open(sql);
    EXPECT_EQ(o.result, 0) << sql << ": " << o.error;
    return decodeRecords(s.records(1, o.records), parseStructure(s.structure()));
  }

  static testing::TempFolder* folder_;
};

testing::TempFolder* SqlCompareWithSqlite::folder_ = nullptr;

TEST_F(SqlCompareWithSqlite, SameRowsForTheSharedDialect) {
  struct Pair {
    const char* ours;
    const char* sqlite;
  };
  const Pair pairs[] = {
      {"SELECT ID, NAME, QTY FROM goods WHERE QTY > 50 AND CITY = 'BERLIN'",
       "SELECT ID, NAME, QTY FROM goods WHERE QTY > 50 AND CITY = 'BERLIN'"},
      {"SELECT ID, QTY * 2 + 1 AS A, PRICE * QTY AS B FROM goods WHERE PRICE BETWEEN 10 AND 20 AND QTY IS NOT NULL",
       "SELECT ID, QTY * 2 + 1, PRICE * QTY FROM goods WHERE PRICE BETWEEN 10 AND 20 AND QTY IS NOT NULL"},
      {"SELECT ID, UPPER(NAME) AS U, LENGTH(CITY) AS L FROM goods WHERE (NAME LIKE 'AB%' OR QTY IN (1, 2, 3)) AND CITY IS NOT NULL",
       "SELECT ID, UPPER(NAME), LENGTH(CITY) FROM goods WHERE (NAME LIKE 'AB%' OR QTY IN (1, 2, 3)) AND CITY IS NOT NULL"},
      {"SELECT ID, SOLD, FLAG FROM goods WHERE FLAG = TRUE AND SOLD >= #1/1/2005#",
       "SELECT ID, SOLD, FLAG FROM goods WHERE FLAG = 1 AND SOLD >= 731947"},
      {"SELECT ID, QTY MOD 7 AS M, ABS(QTY - 100) AS D FROM goods WHERE ID < 300 AND QTY IS NOT NULL",
       "SELECT ID, QTY % 7, ABS(QTY - 100) FROM goods WHERE ID < 300 AND QTY IS NOT NULL"},
      {"SELECT ID, COPY(NAME, 2, 3) AS S, RTRIM(NAME) + '-' + CITY AS J FROM goods "
       "WHERE QTY >= 150 AND CITY IS NOT NULL AND LENGTH(NAME) > 1",
       "SELECT ID, substr(NAME, 2, 3), RTRIM(NAME) || '-' || CITY FROM goods "
       "WHERE QTY >= 150 AND CITY IS NOT NULL AND LENGTH(NAME) > 1"},
      {"SELECT ID, NAME FROM goods WHERE CITY IS NULL AND PRICE > 49",
       "SELECT ID, NAME FROM goods WHERE CITY IS NULL AND PRICE > 49"},
      {"SELECT ID FROM goods WHERE QTY < 0 OR (QTY = 0 AND NAME = 'A')",
       "SELECT ID FROM goods WHERE QTY < 0 OR (QTY = 0 AND NAME = 'A')"},
      {"SELECT ID, PRICE FROM goods WHERE ID = 4711", "SELECT ID, PRICE FROM goods WHERE ID = 4711"},
      // Grouping by a text (thousands of groups, most of one row) and by a
      // number, with the aggregates of each group and a HAVING condition.
      {"SELECT NAME, COUNT(*) AS N, SUM(QTY) AS S FROM goods WHERE QTY IS NOT NULL GROUP BY NAME",
       "SELECT NAME, COUNT(*), SUM(QTY) FROM goods WHERE QTY IS NOT NULL GROUP BY NAME"},
      {"SELECT NAME, COUNT(*) AS N FROM goods GROUP BY NAME HAVING COUNT(*) > 1",
       "SELECT NAME, COUNT(*) FROM goods GROUP BY NAME HAVING COUNT(*) > 1"},
      {"SELECT CITY, QTY, COUNT(*) AS N, MIN(NAME) AS M FROM goods WHERE CITY IS NOT NULL AND QTY IS NOT NULL "
       "GROUP BY CITY, QTY HAVING COUNT(*) > 12",
       "SELECT CITY, QTY, COUNT(*), MIN(NAME) FROM goods WHERE CITY IS NOT NULL AND QTY IS NOT NULL "
       "GROUP BY CITY, QTY HAVING COUNT(*) > 12"},
      {"SELECT QTY, COUNT(*) AS N FROM goods WHERE QTY IS NOT NULL GROUP BY QTY",
       "SELECT QTY, COUNT(*) FROM goods WHERE QTY IS NOT NULL GROUP BY QTY"},
      {"SELECT COUNT(*) AS N FROM goods WHERE ID NOT IN (SELECT QTY FROM goods WHERE QTY IS NOT NULL)",
       "SELECT COUNT(*) FROM goods WHERE ID NOT IN (SELECT QTY FROM goods WHERE QTY IS NOT NULL)"},
  };
  for (const Pair& p : pairs) {
    Rows ours = ourRows(p.ours);
    Rows theirs = sqliteRows(p.sqlite);
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_FALSE(theirs.empty()) << p.sqlite;
    EXPECT_EQ(ours, theirs) << p.ours;
  }
}

}  // namespace
}  // namespace mxesql
