// Rows that a statement drops or folds while its scan runs (TOP with ORDER
// BY keeps only the rows that can still be among the first n; GROUP BY keeps
// only the first row of each group) must come out as they do when every row
// is produced first: the same rows in the same order, ties in scan order.
#include <gtest/gtest.h>

#include <algorithm>

#include "dbf_fixture.h"
#include "record_rows.h"
#include "sql_session.h"

namespace mxesql {
namespace {

using testing::Rows;
using testing::SqlSession;

class ScanRows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    // Enough rows for the TOP selection to cut several times, with many
    // equal keys and texts that differ only in case.
    ready_ = testing::runPython(folder_->path(), R"(
t = dbf.Table('many.dbf', 'ID N(6,0); K N(3,0); P N(8,2); NAME C(6)', dbf_type='vfp')
t.open(dbf.READ_WRITE)
for i in range(4000):
    t.append((i, i * 7 % 10, (i * 37 % 500) / 4.0, ['ab', 'AB', 'Ab', 'cd', ''][i % 5]))
t.close()
t = dbf.Table('cases.dbf', 'K C(4); V N(3,0)', dbf_type='vfp')
t.open(dbf.READ_WRITE)
for row in [('a', 1), ('A', 2), ('a', 3), ('b', 4), ('b', 5), ('B', 6), (None, 7), ('', 8)]:
    t.append(row)
t.close()
for name in ['twina.dbf', 'twinb.dbf']:
    t = dbf.Table(name, 'ID N(6,0); Q N(6,0); R N(6,0); X N(12,2); Y N(12,2)', dbf_type='vfp')
    t.open(dbf.READ_WRITE)
    for i in range(300):
        t.append((i, None if i % 11 == 0 else (i * 13 % 7) - 3, None if i % 5 == 0 else i % 9 - 4,
                  None if i % 7 == 0 else ((i * 29 % 9) - 4) / 4.0, None if i % 3 == 0 else i / 8.0))
    t.close()
t = dbf.Table('signed.dbf', 'ID N(6,0); Q N(4,0); X N(7,2)', dbf_type='vfp')
t.open(dbf.READ_WRITE)
for i in range(6000):
    t.append((i, None if i % 11 == 0 else (i * 13 % 7) - 3, None if i % 7 == 0 else ((i * 29 % 9) - 4) / 4.0))
t.close()
)") && testing::loadSqlLibrary();
  }
  static void TearDownTestSuite() { delete folder_; }

  Rows rows(const std::string& sql) {
    SqlSession s(folder_->path());
    const testing::Opened o = s.open(sql);
    if (o.result != 0) return {"error: " + o.error};
    return testing::decodeRecords(s.records(1, o.records), testing::parseStructure(s.structure()));
  }

  static testing::TempFolder* folder_;
  static bool ready_;
};

testing::TempFolder* ScanRows::folder_ = nullptr;
bool ScanRows::ready_ = false;

TEST_F(ScanRows, TopWithOrderByGivesTheFirstRowsOfTheFullSort) {
  ASSERT_TRUE(ready_);
  struct Case {
    const char* order;
    int first, count;  // TOP first (count 0) or TOP first, count
  };
  const Case cases[] = {
      {"K", 5, 0},         {"K DESC", 7, 0},     {"NAME, K DESC", 12, 0}, {"P DESC, NAME", 1, 0},
      {"NAME DESC", 900, 0}, {"K, P", 3, 4},     {"P", 4000, 0},          {"K", 5000, 0},
  };
  for (const Case& c : cases) {
    const Rows all = rows(std::string("SELECT ID, K, NAME FROM many ORDER BY ") + c.order);
    ASSERT_EQ(all.size(), 4000u) << c.order;
    const std::string top = c.count == 0 ? std::to_string(c.first) : std::to_string(c.first) + ", " + std::to_string(c.count);
    const size_t from = c.count == 0 ? 0 : static_cast<size_t>(c.first - 1);
    const size_t to = std::min(all.size(), c.count == 0 ? static_cast<size_t>(c.first) : from + static_cast<size_t>(c.count));
    EXPECT_EQ(rows("SELECT TOP " + top + " ID, K, NAME FROM many ORDER BY " + c.order),
              Rows(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(to)))
        << c.order;
  }
}

TEST_F(ScanRows, TopOverNumbersWithNullsAndNegativesGivesTheFirstRowsOfTheFullSort) {
  ASSERT_TRUE(ready_);
  // A row is dropped early by its first key's number alone: null numbers
  // (which sort as zero), negative ones, ties and computed keys must still
  // give the rows of the full sort. The n-th row lies among the zeros.
  const char* const orders[] = {"Q", "Q, ID DESC", "X DESC, ID", "X, ID DESC", "E, ID", "E DESC", "F DESC, Q", "F"};
  for (const char* order : orders) {
    const std::string columns = "ID, Q, X, Q * 3 - 5 AS E, X * 2 + Q AS F FROM signed ORDER BY ";
    const Rows all = rows("SELECT " + columns + order);
    ASSERT_EQ(all.size(), 6000u) << order;
    EXPECT_EQ(rows("SELECT TOP 2500 " + columns + order), Rows(all.begin(), all.begin() + 2500)) << order;
  }
}

TEST_F(ScanRows, GroupsAreTheRunsOfEqualKeysInSortOrder) {
  ASSERT_TRUE(ready_);
  // Texts that differ in case are groups of their own, next to each other;
  // a blank text is null.
  EXPECT_EQ(rows("SELECT K, SUM(V) AS S, COUNT(*) AS N FROM cases GROUP BY K"),
            (Rows{"NULL|15|2", "a|4|2", "A|2|1", "b|9|2", "B|6|1"}));
  // Many rows into few groups, with the columns of each group's first row.
  EXPECT_EQ(rows("SELECT K, MIN(ID) AS LO, MAX(P) AS HI, COUNT(*) AS N, SUM(P) AS S, ID FROM many "
                 "GROUP BY K HAVING MIN(ID) < 3"),
            (Rows{"0|0|122.5|400|24500|0", "4|2|123.5|400|24900|2", "7|1|124.25|400|25200|1"}));
  // A HAVING condition without aggregates keeps the groups it holds for.
  EXPECT_EQ(rows("SELECT K, COUNT(*) AS N FROM many GROUP BY K HAVING K > 6"), (Rows{"7|400", "8|400", "9|400"}));
  EXPECT_EQ(rows("SELECT NAME, COUNT(*) AS N, AVG(K) AS A FROM many GROUP BY NAME"),
            (Rows{"NULL|800|6", "ab|800|2", "Ab|800|6", "AB|800|4", "cd|800|4"}));
  EXPECT_EQ(rows("SELECT COUNT(*) AS N, SUM(K) AS S FROM many WHERE ID < 0"), (Rows{"0|0"}));
}

TEST_F(ScanRows, ColumnComparisonsSelectAsTheirMirroredForms) {
  ASSERT_TRUE(ready_);
  // A condition of column comparisons with constants is read per row apart
  // from the expression; written with the constant first it is not, and
  // both must select the same rows: null columns (false when compared
  // alone, 0 in arithmetic), negative remainders and quotients, wrapping
  // products and sums along a chain of operations by constants and by
  // columns, whole numbers compared with floats, float arithmetic rounded
  // step by step (never folded into one constant), negative zero, AND
  // chains with parts the engine filter takes over, and the null row of an
  // outer join.
  struct Case {
    const char* condition;
    const char* mirrored;
  };
  const Case cases[] = {
      {"Q MOD 3 = -1", "-1 = Q MOD 3"},
      {"Q MOD 3 <> 0", "0 <> Q MOD 3"},
      {"Q DIV 2 = -1", "-1 = Q DIV 2"},
      {"Q DIV -2 > 0", "0 < Q DIV -2"},
      {"Q + 5 >= 6", "6 <= Q + 5"},
      {"Q - 1 < -2", "-2 > Q - 1"},
      {"Q * 1073741824 <= 0", "0 >= Q * 1073741824"},
      {"ID MOD 10 = 3 AND Q > 0", "3 = ID MOD 10 AND 0 < Q"},
      {"ID MOD 7 = 2 AND Q MOD 2 = 0 AND Q <= 2", "2 = ID MOD 7 AND 0 = Q MOD 2 AND 2 >= Q"},
      {"Q <> 1 AND ID - 100 < 0", "1 <> Q AND 0 > ID - 100"},
      {"Q * 2 + 1 > 3", "3 < Q * 2 + 1"},
      {"Q * 2 + 1 > -5", "-5 < Q * 2 + 1"},
      {"Q * 65536 * 32768 < 0", "0 > Q * 65536 * 32768"},
      {"Q + 2147483647 + 1 < 0", "0 > Q + 2147483647 + 1"},
      {"(Q - 7) DIV 2 MOD 3 = -1", "-1 = (Q - 7) DIV 2 MOD 3"},
      {"Q < 0.5", "0.5 > Q"},
      {"Q * 2 - 1 >= -0.5", "-0.5 <= Q * 2 - 1"},
      {"Q * 1.5 - 1 < 2", "2 > Q * 1.5 - 1"},
      {"Q / 2 = -1.5", "-1.5 = Q / 2"},
      {"X < 0.25", "0.25 > X"},
      {"X = 0", "0 = X"},
      {"X <> 0.5", "0.5 <> X"},
      {"X * 4 + 1 = 0", "0 = X * 4 + 1"},
      {"X / 4 - 0.0625 >= 0", "0 <= X / 4 - 0.0625"},
      {"X - 0.1 + 0.1 <= 0.25", "0.25 >= X - 0.1 + 0.1"},
      {"X * 0.1 = 0.025", "0.025 = X * 0.1"},
      {"X * -1 >= 0", "0 <= X * -1"},
      {"Q * 2 + 1 > 0 AND X < 0.5", "0 < Q * 2 + 1 AND 0.5 > X"},
      {"ID MOD 10 = 3 AND X * 2 >= -1 AND Q - 1 < 1", "3 = ID MOD 10 AND -1 <= X * 2 AND 1 > Q - 1"},
      {"X > 0.25 AND ID * 3 + 1 < 9000 AND Q < 2.5", "0.25 < X AND 9000 > ID * 3 + 1 AND 2.5 > Q"},
      {"ID + Q > 100 AND ID * Q < 50", "100 < ID + Q AND 50 > ID * Q"},
      {"ID * ID * ID * ID < 0", "0 > ID * ID * ID * ID"},
      {"Q * X < 0", "0 > Q * X"},
      {"X * X - Q >= 1", "1 <= X * X - Q"},
  };
  for (const Case& c : cases) {
    const Rows selected = rows(std::string("SELECT ID, Q FROM signed WHERE ") + c.condition);
    ASSERT_FALSE(selected.empty() || selected.front().rfind("error", 0) == 0) << c.condition;
    EXPECT_EQ(selected, rows(std::string("SELECT ID, Q FROM signed WHERE ") + c.mirrored)) << c.condition;
  }
  // The ends of the whole numbers, where a relation holds for every value
  // or for none.
  const Case ends[] = {
      {"Q < -2147483648", "-2147483648 > Q"}, {"Q > 2147483647", "2147483647 < Q"},
      {"Q >= -2147483648", "-2147483648 <= Q"}, {"Q <= 2147483647", "2147483647 >= Q"},
      {"Q <> -2147483648", "-2147483648 <> Q"}, {"Q - 1 < -2147483647", "-2147483647 > Q - 1"},
  };
  for (const Case& c : ends) {
    const Rows selected = rows(std::string("SELECT ID, Q FROM signed WHERE ") + c.condition);
    ASSERT_TRUE(selected.empty() || selected.front().rfind("error", 0) != 0) << c.condition << ": " << selected.front();
    EXPECT_EQ(selected, rows(std::string("SELECT ID, Q FROM signed WHERE ") + c.mirrored)) << c.condition;
  }
  // Records 1 to 8 of signed have a match in cases; every other row is a
  // null row, whose V reads 0 in arithmetic and null when compared alone.
  const std::string join = "SELECT a.ID, b.V FROM signed a LEFT JOIN cases b ON a.ID = b.V WHERE ";
  EXPECT_EQ(rows(join + "b.V MOD 2 = 0").size(), 5996u);
  EXPECT_EQ(rows(join + "b.V MOD 2 = 0"), rows(join + "0 = b.V MOD 2"));
  EXPECT_EQ(rows(join + "b.V <> 0"), (Rows{"1|1", "2|2", "3|3", "4|4", "5|5", "6|6", "7|7", "8|8"}));
  EXPECT_EQ(rows(join + "b.V / 2 + 1 <= 2.5").size(), 5995u);  // V 1 to 3 and the 5992 null rows
  EXPECT_EQ(rows(join + "b.V / 2 + 1 <= 2.5"), rows(join + "2.5 >= b.V / 2 + 1"));
  EXPECT_EQ(rows(join + "b.V < 2.5"), (Rows{"1|1", "2|2"}));
}

TEST_F(ScanRows, ComputedColumnsReadAsTheirMirroredForms) {
  ASSERT_TRUE(ready_);
  // A result column that is a column's arithmetic by constants or columns is
  // read per row apart from the expression; written with a constant first it
  // is not, and both must give the same values: null columns (0 in
  // arithmetic), wrapping products, floats, and the null row of an outer join.
  const Rows computed = rows("SELECT ID, Q * 2 + 1 AS A, X / 4 - 1 AS B, Q * 1.5 AS C, Q * 65536 * 32768 AS D, "
                             "Q * X AS G, ID * Q + ID AS H FROM signed");
  ASSERT_EQ(computed.size(), 6000u);
  EXPECT_EQ(computed, rows("SELECT ID, 1 + 2 * Q AS A, -1 + X / 4 AS B, 1.5 * Q AS C, 32768 * (65536 * Q) AS D, "
                           "(0 + X) * Q AS G, ID + (0 + ID) * Q AS H FROM signed"));
  const std::string join = " FROM signed a LEFT JOIN cases b ON a.ID = b.V WHERE a.ID < 20";
  EXPECT_EQ(rows("SELECT a.ID, b.V * 2 - 1 AS E, b.V / 4 AS F" + join), rows("SELECT a.ID, -1 + 2 * b.V AS E, 1 * b.V / 4 AS F" + join));
}

TEST_F(ScanRows, UpdateValuesWriteAsTheirMirroredForms) {
  ASSERT_TRUE(ready_);
  // An UPDATE's value that is a column, or a column with operations by
  // constants, is read per record apart from the expression; twin tables changed with it
  // and with a form that is not read so (the constant first) must end the
  // same: null columns (0 in arithmetic, null when a column alone is set),
  // negative remainders and quotients, float arithmetic, a whole number
  // divided into a float.
  struct Case {
    const char* set;
    const char* mirrored;
  };
  const Case cases[] = {
      {"Q = Q + 1, X = X * 2", "Q = 1 + Q, X = 2 * X"},
      {"Q = Q * -3, X = X - 0.25, Y = Y + 1", "Q = -3 * Q, X = -0.25 + X, Y = 1 + Y"},
      {"Q = Q MOD 4, R = R DIV -2", "Q = (0 + Q) MOD 4, R = (0 + R) DIV -2"},
      {"Q = Q * 2 + 1, X = X * 2 - 0.5, Y = R / 4 + 1", "Q = 1 + 2 * Q, X = -0.5 + 2 * X, Y = 1 * R / 4 + 1"},
      {"Q = Q * R - R, X = X * Y + Q", "Q = (0 + Q) * R - R, X = (0 + X) * Y + Q"},
  };
  SqlSession s(folder_->path());
  // A column alone: null where the column it comes from is, both read
  // before either is written.
  const Rows before = rows("SELECT ID, R, Q, Y FROM twina");
  ASSERT_NE(std::count(before.front().begin(), before.front().end(), 'N'), 0) << before.front();  // nulls in record 0
  for (const char* table : {"twina", "twinb"})
    EXPECT_EQ(s.exec(std::string("UPDATE ") + table + " SET Q = R, R = Q, X = Y"), "0000012C");  // 300 records
  EXPECT_EQ(rows("SELECT ID, Q, R, X FROM twina"), before);
  for (const Case& c : cases) {
    for (const char* where : {"", " WHERE ID MOD 3 = 1"}) {
      EXPECT_EQ(s.exec(std::string("UPDATE twina SET ") + c.set + where), s.exec(std::string("UPDATE twinb SET ") + c.mirrored + where))
          << c.set << where;
      const Rows changed = rows("SELECT ID, Q, R, X, Y FROM twina");
      ASSERT_EQ(changed.size(), 300u) << c.set;
      EXPECT_EQ(changed, rows("SELECT ID, Q, R, X, Y FROM twinb")) << c.set << where;
    }
  }
}

}  // namespace
}  // namespace mxesql
