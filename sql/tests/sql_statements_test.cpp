// Statements beyond the single-table SELECT through libmxesql7.so, on small
// tables that python3-dbf wrote: crosstabs, the joins, subqueries and
// rewritings where a careless engine goes wrong, the shaping of results, the
// data-changing statements and the statements that do nothing or refuse.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "dbf_fixture.h"
#include "failing_calls.h"
#include "record_rows.h"
#include "sql_session.h"

namespace mxesql {
namespace {

using testing::Rows;
using testing::SqlSession;

class SqlStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<testing::TempFolder>();
    ASSERT_TRUE(testing::runPython(folder_->path(), R"(
def table(name, spec, rows):
    t = dbf.Table(name + '.dbf', spec, dbf_type='vfp')
    t.open(dbf.READ_WRITE)
    for row in rows:
        t.append(row)
    t.close()
table('sales', 'CUST C(4); YR C(4); QTY N(5,0)', [
    ('A', '2001', 5), ('A', '2001', 3), ('A', '2002', 7), ('B', '2003', 4), ('B', '2001', 1),
    ('C', '2002', None), ('C', '2002', 2), ('D', '2004', 6)])
table('pairs', 'ID N(3,0); F N(3,0); NAME C(24)', [
    (1, 10, 'ONE'), (2, 20, 'TWO'), (3, 30, "O'BRIEN"), (4, 40, 'DummyDate(5)'), (5, 50, 'X')])
table('links', 'ID N(3,0); F N(3,0); NAME C(24)', [
    (1, 5, 'A'), (1, 15, 'B'), (2, 1, 'C'), (2, 25, 'D'), (9, 99, 'E'), (3, 30, "X') OR ('1' = '1")])
table('kinds', 'ID N(3,0); NAME C(10); DY D; FLAG L; NOTE M; AMOUNT N(8,2)', [
    (1, 'FIRST', datetime.date(2001, 2, 3), True, 'a note', 1.5),
    (2, 'SECOND', datetime.date(2002, 3, 4), False, 'another', 2.25)])
table('spare', 'ID N(3,0); NAME C(10)', [])
table('folks', 'ID N(3,0); NAME C(10); QTY N(9,0); GRP C(1)', [
    (1, 'Al', 900000000, 'A'), (2, 'Bernhard', 900000000, 'A'), (3, 'Berndt', 900000000, 'B'),
    (4, 'Christiane', 5, 'B')])
table('widths', 'NAME C(10); N N(3,0); HIRED D', [
    ('Al', 2, datetime.date(2001, 5, 1)), ('Bernhard', 8, datetime.date(2000, 9, 27)),
    ('Christiane', 10, datetime.date(2001, 3, 10))])
table('levels', 'LV N(3,0); YR C(4)', [(0, '2001'), (None, '2001'), (0, '2002'), (None, '2002'), (1, '2001')])
table('doubles', 'ID N(3,0); DBL B', [(1, 2.5), (2, -0.125), (3, 1e10)])
from decimal import Decimal
table('binaries', 'ID N(3,0); K I; AMOUNT Y; AT T', [
    (1, 10000000, Decimal('12.5'), datetime.datetime(2010, 5, 17, 10, 30, 15, 250000)),
    (2, -5, Decimal('-1.2345'), None)])
table('moments', 'ID N(3,0); K I; DBL B; AMOUNT Y; AT T; NAME C(4)', [
    (1, 10, 1.25, Decimal('12.5'), datetime.datetime(2010, 5, 17, 10, 30, 15, 250000), 'a'),
    (2, -5, -0.5, Decimal('-1.2345'), None, 'b'),
    (3, 0, 0.0, Decimal('0'), datetime.datetime(2010, 5, 17), 'c'),
    (4, 7, 6.5, Decimal('100000.5'), datetime.datetime(1999, 12, 31, 23, 59, 59), 'd'),
    (5, 300, 1e10, Decimal('7.25'), datetime.datetime(2010, 5, 16, 12), 'e'),
    (6, 2000000000, -0.001, Decimal('0.0001'), datetime.datetime(1899, 12, 29, 12), 'f')])
table('amounts', 'ID N(3,0); GRP C(1); SAL N(10,2); AMT Y; DY D; AT T', [
    (1, 'A', -8266.84, Decimal('-8266.84'), datetime.date(2001, 2, 3), datetime.datetime(2010, 5, 17, 10, 30)),
    (2, 'A', -1383.25, Decimal('-1383.25'), datetime.date(1999, 12, 31), datetime.datetime(2009, 1, 1)),
    (3, 'B', 95032.52, Decimal('95032.52'), datetime.date(2010, 1, 9), datetime.datetime(2011, 1, 1)),
    (4, 'B', 9831.42, Decimal('9831.42'), datetime.date(2000, 10, 2), datetime.datetime(2000, 1, 1))])
table('many', 'ID N(5,0)', [(i,) for i in range(101)])
table('marks', 'ID N(5,0)', [(1,), (2,), (3,), (4,), (5,), (6,)])
t = dbf.Table('marks.dbf')
t.open(dbf.READ_WRITE)
dbf.delete(t[4])
t.close()
t = dbf.Table('names.dbf', 'NAME C(12)', dbf_type='vfp', codepage='cp1252')
t.open(dbf.READ_WRITE)
for n in [
    'Zebra', '\xc4pfel', 'apfel', 'Apfel', 'B\xe4r', 'Bar', 'Stra\xdfe', 'Strasse', 'Strase', '\xd6l', 'Ofen',
    '\xc4hre', 'Ahorn', '\xdcbel', 'Ufer', 'M\xfcller', 'Muller', 'Mueller']:
    t.append((n,))
t.close()
)")) << "python3-dbf could not write the fixture";
    ASSERT_TRUE(testing::loadSqlLibrary()) << vantor::SQLLibraryLoadError();
  }

  // The rows of a query, or the error text as the only row.
  Rows rows(SqlSession& s, const std::string& sql) {
    const testing::Opened o = s.open(sql);
    if (o.result != 0) return {"error: " + o.error};
    return testing::decodeRecords(s.records(1, o.records), testing::parseStructure(s.structure()));
  }
  Rows rows(const std::string& sql) {
    SqlSession s(folder_->path(), {}, {}, "", 1);
    return rows(s, sql);
  }
  // The names and letters of a result's columns, "NAME:L" each.
  std::string columns(const std::string& sql) {
    SqlSession s(folder_->path());
    if (s.open(sql).result != 0) return "error";
    std::string text = s.structure(), out;
    for (size_t at = 0; at < text.size();) {
      const size_t nameEnd = text.find("\r\n", at);
      out += (out.empty() ? "" : " ") + text.substr(at, nameEnd - at) + ":" + text[nameEnd + 2];
      at = text.find("\r\n", nameEnd + 5) + 2;
    }
    return out;
  }
  std::string exec(const std::string& sql) {
    SqlSession s(folder_->path(), {}, {}, "", 1);
    return s.exec(sql);
  }
  // What python3-dbf makes of `table`: the Python expression `what` over it (t).
  std::string readByPython(const std::string& table, const std::string& what) {
    if (!testing::runPython(folder_->path(), "t = dbf.Table('" + table + ".dbf')\nt.open(dbf.READ_ONLY)\nprint(" +
                                                  what + ")\nt.close()\n"))
      return "python3-dbf failed";
    std::ifstream log(folder_->file("fixture.log"));
    std::string line;
    std::getline(log, line);
    return line;
  }

  std::unique_ptr<testing::TempFolder> folder_;
};

bool failsWith(const Rows& result, const std::string& code) {
  return result.size() == 1 && result[0].rfind("error: ", 0) == 0 && result[0].find("Code: " + code + ".") != std::string::npos;
}

TEST_F(SqlStatements, CrosstabsFoldTheRowsOfEachGroupIntoPivotColumns) {
  // One row per customer, one column per year in order, each cell the sum of
  // the quantities of that customer and year; a cell without rows is null, so
  // is a cell where the argument is null in some row.
  EXPECT_EQ(columns("TRANSFORM SUM(QTY) SELECT CUST FROM sales GROUP BY CUST PIVOT YR"),
            "CUST:C 2001:N 2002:N 2003:N 2004:N");
  EXPECT_EQ(rows("TRANSFORM SUM(QTY) SELECT CUST FROM sales GROUP BY CUST PIVOT YR"),
            (Rows{"A|8|7|NULL|NULL", "B|1|NULL|4|NULL", "C|NULL|NULL|NULL|NULL", "D|NULL|NULL|NULL|6"}));
  // The IN list gives exactly its columns, in its order.
  EXPECT_EQ(rows("TRANSFORM SUM(QTY) SELECT CUST FROM sales GROUP BY CUST PIVOT YR IN ('2003', '2001')"),
            (Rows{"A|NULL|8", "B|4|1", "C|NULL|NULL", "D|NULL|NULL"}));
  // COUNT(*) gives integer cells; a deviation over one row is 0.
  EXPECT_EQ(columns("TRANSFORM COUNT(*) SELECT CUST FROM sales GROUP BY CUST PIVOT YR"),
            "CUST:C 2001:I 2002:I 2003:I 2004:I");
  EXPECT_EQ(rows("TRANSFORM COUNT(*) SELECT CUST FROM sales GROUP BY CUST PIVOT YR"),
            (Rows{"A|2|1|NULL|NULL", "B|1|NULL|1|NULL", "C|NULL|2|NULL|NULL", "D|NULL|NULL|NULL|1"}));
  EXPECT_EQ(rows("TRANSFORM STDEV(QTY) SELECT CUST FROM sales WHERE CUST = 'B' GROUP BY CUST PIVOT YR"),
            (Rows{"B|0|0"}));
  // The pivot values may come from a subquery.
  EXPECT_EQ(rows("TRANSFORM MAX(QTY) SELECT CUST FROM sales WHERE CUST < 'C' GROUP BY CUST "
                 "PIVOT YR IN (SELECT YR FROM sales WHERE CUST = 'D')"),
            (Rows{"A|NULL", "B|NULL"}));
  // A null group value is a group of its own, apart from 0, as in GROUP BY.
  EXPECT_EQ(rows("TRANSFORM COUNT(*) SELECT LV FROM levels GROUP BY LV PIVOT YR"),
            (Rows{"NULL|1|1", "0|1|1", "1|1|NULL"}));
  EXPECT_TRUE(failsWith(rows("TRANSFORM SUM(QTY) SELECT CUST, YR FROM sales GROUP BY YR, CUST PIVOT YR"), "566"));
  EXPECT_TRUE(failsWith(rows("TRANSFORM SUM(QTY) SELECT CUST FROM sales GROUP BY CUST, CUST PIVOT YR"), "564"));
}

TEST_F(SqlStatements, JoinsKeepEveryMatchOnceAndOnlyMatches) {
  // A seek finds the first record of its key; a record of the key that fails
  // the rest of the condition does not end the run.
  EXPECT_EQ(rows("SELECT p.ID, l.NAME FROM pairs p JOIN links l ON p.ID = l.ID AND p.F < l.F ORDER BY 2"),
            (Rows{"1|B", "2|D"}));
  // Only an equality seeks: other comparisons read every record.
  EXPECT_EQ(rows("SELECT p.ID, l.NAME FROM pairs p JOIN links l ON p.F > l.F WHERE p.ID = 1 ORDER BY 2"),
            (Rows{"1|A", "1|C"}));
  // An outer record without a match gives one null row, also through a
  // further level of outer joins.
  EXPECT_EQ(rows("SELECT p.ID, l.NAME, k.NAME FROM pairs p LEFT JOIN links l ON p.ID = l.ID AND p.F = l.F "
                 "LEFT JOIN kinds k ON l.ID = k.ID ORDER BY 1"),
            (Rows{"1|NULL|NULL", "2|NULL|NULL", "3|X') OR ('1' = '1|NULL", "4|NULL|NULL", "5|NULL|NULL"}));
  // An equality under OR or NOT is a condition, not a join.
  EXPECT_EQ(rows("SELECT p.ID, l.NAME FROM pairs p, links l WHERE p.ID = l.ID AND (p.F = l.F OR l.NAME = 'A') ORDER BY 2"),
            (Rows{"1|A", "3|X') OR ('1' = '1"}));
  EXPECT_EQ(rows("SELECT p.ID, l.NAME FROM pairs p, links l WHERE p.ID = l.ID AND NOT (p.F = l.F) ORDER BY 2"),
            (Rows{"1|A", "1|B", "2|C", "2|D"}));
  EXPECT_TRUE(failsWith(rows("SELECT p.ID FROM pairs p, links l WHERE p.F = l.F OR p.ID = 1"), "578"));
  // A table named twice is two tables.
  EXPECT_EQ(rows("SELECT a.ID, b.ID FROM links a JOIN links b ON a.ID = b.ID WHERE a.F < b.F ORDER BY 1"),
            (Rows{"1|1", "2|2"}));
  // RIGHT JOIN keeps the rows of the right table.
  EXPECT_EQ(rows("SELECT l.NAME, p.ID FROM pairs p RIGHT JOIN links l ON p.ID = l.ID WHERE l.ID > 2 ORDER BY 1"),
            (Rows{"E|NULL", "X') OR ('1' = '1|3"}));
  // A full outer join is refused rather than answered with no rows.
  EXPECT_TRUE(failsWith(rows("SELECT p.ID FROM pairs p FULL OUTER JOIN links l ON p.ID = l.ID"), "518"));
  // An inner join with an empty table has no rows.
  EXPECT_EQ(rows("SELECT p.ID FROM pairs p JOIN spare s ON p.ID = s.ID"), Rows{});
}

TEST_F(SqlStatements, SubqueryValuesAndLiteralsStayValues) {
  // A stored value that looks like SQL compares as a value.
  EXPECT_EQ(rows("SELECT ID FROM pairs WHERE NAME IN (SELECT NAME FROM links) ORDER BY 1"), Rows{});
  EXPECT_EQ(rows("SELECT ID FROM pairs WHERE NAME NOT IN (SELECT NAME FROM links WHERE ID < 3) ORDER BY 1"),
            (Rows{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(rows("SELECT ID FROM links WHERE NAME IN (SELECT NAME FROM links WHERE ID = 3)"), Rows{"3"});
  // x IN (empty) is false, x NOT IN (empty) true; = ALL needs every row, = ANY one.
  EXPECT_EQ(rows("SELECT ID FROM pairs WHERE ID IN (SELECT ID FROM spare)"), Rows{});
  EXPECT_EQ(rows("SELECT COUNT(*) AS N FROM pairs WHERE ID NOT IN (SELECT ID FROM spare)"), Rows{"5"});
  EXPECT_EQ(rows("SELECT ID FROM pairs WHERE ID = ALL (SELECT ID FROM links WHERE F < 2)"), Rows{"2"});
  EXPECT_EQ(rows("SELECT ID FROM pairs WHERE ID = ALL (SELECT ID FROM links WHERE F < 20)"), Rows{});
  EXPECT_EQ(rows("SELECT ID FROM pairs WHERE ID = ANY (SELECT ID FROM links WHERE F < 20) ORDER BY 1"), (Rows{"1", "2"}));
  EXPECT_TRUE(failsWith(rows("SELECT ID FROM pairs WHERE ID IN (SELECT ID FROM links) AND F NOT IN (SELECT F FROM links)"), "579"));
  EXPECT_TRUE(failsWith(rows("SELECT ID FROM pairs WHERE ID IN (SELECT ID, F FROM links)"), "533"));
  // Markers of the statement text inside a literal are the literal's text.
  EXPECT_EQ(rows("SELECT ID FROM pairs WHERE NAME = 'DummyDate(5)'"), Rows{"4"});
  EXPECT_EQ(rows("SELECT ID, '\\f\"NAME\"' AS T FROM pairs WHERE ID = 1"), Rows{"1|\\f\"NAME\""});
  // So are table and alias prefixes: the condition handed to the engine
  // names bare fields, and a literal keeps its "p." and "pairs.".
  EXPECT_EQ(rows("SELECT ID FROM pairs p WHERE p.NAME = 'p.ONE' OR NAME = 'pairs.TWO' OR ID = 5"), Rows{"5"});
  EXPECT_EQ(rows("SELECT p.ID, l.NAME FROM pairs p JOIN links l ON p.ID = l.ID WHERE l.NAME = 'l.A' OR l.F = 15"),
            Rows{"1|B"});
  // A title stands for its expression with its own precedence.
  EXPECT_EQ(rows("SELECT ID, F + 1 AS G FROM pairs WHERE G * 2 = 22"), Rows{"1|11"});
}

TEST_F(SqlStatements, AggregatesTopDistinctUnionAndNames) {
  // TOP counts the rows of the result, after grouping.
  EXPECT_EQ(rows("SELECT TOP 1 COUNT(*) AS N FROM sales"), Rows{"8"});
  EXPECT_EQ(rows("SELECT TOP 2 DISTINCT CUST FROM sales"), (Rows{"A", "B"}));
  EXPECT_EQ(rows("SELECT TOP 3, 2 ID FROM pairs ORDER BY ID"), (Rows{"3", "4"}));
  EXPECT_EQ(rows("SELECT TOP 6, 2 ID FROM pairs ORDER BY ID"), Rows{});
  // A half rounds to the even neighbour: 2.5 of 5 rows is 2, 3.5 of 7 is 4.
  EXPECT_EQ(rows("SELECT TOP 50 PERCENT ID FROM pairs ORDER BY ID"), (Rows{"1", "2"}));
  EXPECT_EQ(rows("SELECT TOP 50 PERCENT QTY FROM sales WHERE CUST <> 'D' ORDER BY QTY"), (Rows{"NULL", "1", "2", "3"}));
  // Aggregates over no rows: a count, no minimum, no groups.
  EXPECT_EQ(rows("SELECT COUNT(*) AS N FROM spare"), Rows{"0"});
  EXPECT_EQ(rows("SELECT MAX(ID) AS M FROM spare"), Rows{});
  EXPECT_EQ(rows("SELECT NAME, COUNT(*) AS N FROM spare GROUP BY NAME"), Rows{});
  // DISTINCT counts each value once per group; HAVING drops groups.
  EXPECT_EQ(rows("SELECT CUST, COUNT(DISTINCT YR) AS N FROM sales GROUP BY CUST"),
            (Rows{"A|2", "B|2", "C|1", "D|1"}));
  EXPECT_EQ(rows("SELECT CUST, SUM(QTY) AS S FROM sales GROUP BY CUST HAVING COUNT(*) > 1 ORDER BY S DESC"),
            (Rows{"A|15", "B|5", "C|2"}));
  EXPECT_EQ(rows("SELECT MIN(NAME) AS A, MAX(NAME) AS B FROM pairs"), (Rows{"DummyDate(5)|X"}));
  // Rows that differ only in a hidden ORDER BY column are one row.
  EXPECT_EQ(rows("SELECT DISTINCT CUST FROM sales ORDER BY QTY"), (Rows{"C", "B", "A", "D"}));
  // A UNION ignores the extra columns of its second SELECT and removes duplicates.
  EXPECT_EQ(rows("SELECT ID FROM pairs WHERE ID < 3 UNION SELECT ID, F FROM links"),
            (Rows{"1", "2", "9", "3"}));
  EXPECT_EQ(columns("SELECT p.NAME, l.NAME, p.ID AS A, l.ID AS A FROM pairs p JOIN links l ON p.ID = l.ID"),
            "NAME:C NAME_2:C A:I A_2:I");
  // The later columns of one name are numbered in column order, also among
  // other names and past the width that is sorted.
  EXPECT_EQ(columns("SELECT ID AS B, F AS A, NAME AS B, ID AS C, F AS B FROM pairs"), "B:I A:I B_2:C C:I B_3:I");
  std::string wide = "SELECT ID AS K0";
  for (int i = 1; i < 40; ++i) wide += ", ID AS K" + std::to_string(i % 2);
  const std::string wideColumns = columns(wide + " FROM pairs");
  EXPECT_EQ(wideColumns.substr(0, 40), "K0:I K1:I K0_2:I K1_2:I K0_3:I K1_3:I K0") << wideColumns;
}

// The rows of a subquery in FROM make a table the result still reads after
// the statement, and after the next one of another query on the same tables.
TEST_F(SqlStatements, ASubqueryInFromIsATableOfTheQuery) {
  SqlSession s(folder_->path(), {}, {}, "", 1);
  EXPECT_EQ(rows(s, "SELECT X.NAME FROM (SELECT NAME FROM pairs WHERE ID < 4) X"), (Rows{"ONE", "TWO", "O'BRIEN"}));
  EXPECT_EQ(rows(s, "SELECT CUST, N FROM (SELECT CUST, COUNT(*) AS N FROM sales GROUP BY CUST) WHERE N > 1"),
            (Rows{"A|3", "B|2", "C|2"}));
  SqlSession other(folder_->path(), {}, {}, "", 1);
  EXPECT_EQ(rows(other, "SELECT Y.ID FROM (SELECT ID FROM links WHERE F > 20) Y"), (Rows{"2", "9", "3"}));
  EXPECT_EQ(testing::decodeRecords(s.records(1, 3), testing::parseStructure(s.structure())),
            (Rows{"A|3", "B|2", "C|2"}));
}

// The letters a result column carries are those the interface's readers
// know: I for every integer, also a count; blank for the types they do not.
TEST_F(SqlStatements, ColumnsCarryTheLettersTheReadersKnow) {
  EXPECT_EQ(columns("SELECT CUST, COUNT(*) AS N, SUM(QTY) AS S, QTY FROM sales GROUP BY CUST, QTY"),
            "CUST:C N:I S:I QTY:I");
  EXPECT_EQ(rows("SELECT COUNT(*) AS N FROM sales WHERE CUST = 'A'"), Rows{"3"});
  // A count read from a subquery's rows is a 64-bit field of that table, and
  // reads as the count itself does.
  EXPECT_EQ(columns("SELECT X.N, X.CUST FROM (SELECT CUST, COUNT(*) AS N FROM sales GROUP BY CUST) X"), "N:I CUST:C");
  EXPECT_EQ(columns("SELECT ID, DY, FLAG, NOTE, AMOUNT FROM kinds"), "ID:I DY:D FLAG:L NOTE:M AMOUNT:N");
  // A 64-bit result keeps the four bytes of I while its values fit them, and
  // reads as a number where one does not, never as its low 32 bits.
  EXPECT_EQ(columns("SELECT ID * 3000000000 - ID * 3000000000 AS Z, ID * 3000000000 AS P FROM pairs"), "Z:I P:N");
  EXPECT_EQ(rows("SELECT ID * 3000000000 AS P FROM pairs WHERE ID = 2"), Rows{"6000000000"});
}

// SUBSTRING(x FROM n) without FOR runs to the end of x, and its column is
// as wide as x whatever record the table stood on when the column was made:
// before, a fresh query cut every value to the length of the first name
// ("er" for "Bernhard"), in the result and in the sort keys alike.
TEST_F(SqlStatements, ASubstringToTheEndOfATextKeepsTheWidthOfTheText) {
  struct Case {
    const char* sql;
    Rows rows;
    int32_t width;  // of the first column
  };
  const Case cases[] = {
      {"SELECT SUBSTRING(NAME FROM 2) AS S FROM folks", {"l", "ernhard", "erndt", "hristiane"}, 10},
      {"SELECT UPPER(SUBSTRING(NAME FROM 3)) AS S FROM folks WHERE ID > 1", {"RNHARD", "RNDT", "RISTIANE"}, 10},
      {"SELECT SUBSTRING(NAME FROM 2) AS S, ID FROM folks ORDER BY S", {"erndt|3", "ernhard|2", "hristiane|4", "l|1"}, 10},
      {"SELECT SUBSTRING(NAME FROM 2 FOR 3) AS S FROM folks", {"l", "ern", "ern", "hri"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    SqlSession s(folder_->path());
    EXPECT_EQ(rows(s, c.sql), c.rows);
    EXPECT_EQ(testing::parseStructure(s.structure()).at(0), std::make_pair('C', c.width));
  }
}

// A text column holds every row's text whole: it is as wide as its longest
// text, or as the width its expression has, where that is wider. Where a
// value's length follows the row (a count or a pattern read from the
// columns, a name of a day, a number's digits), the texts widen the column.
// Before the widths were settled before the first row, the column took the
// width of whatever record the table stood on when it was made ('Be' for
// 'Bernhard' with a count from N, 'Wednesda' for a long day name), a number
// whose width does not count its digits (ROUND) added nothing to a text,
// and a UNION cut the second SELECT's texts to the first's widths. Widths no
// row changes stay as they are.
TEST_F(SqlStatements, TextColumnsHoldTheLongestValueAnyRowGives) {
  struct Case {
    const char* sql;
    Rows rows;
    int32_t width;  // of the first column; 0: any width that holds the longest value
  };
  const Case cases[] = {
      {"SELECT SUBSTR(NAME, 1, N) AS S FROM widths", {"Al", "Bernhard", "Christiane"}, 0},
      {"SELECT SUBSTR(NAME, 2, LENGTH(NAME) - 1) AS S FROM widths", {"l", "ernhard", "hristiane"}, 0},
      {"SELECT FORMAT('%s!', NAME) AS S FROM widths", {"Al!", "Bernhard!", "Christiane!"}, 0},
      {"SELECT FORMAT('%d-%s', N * 1000, NAME) AS S FROM widths", {"2000-Al", "8000-Bernhard", "10000-Christiane"}, 0},
      {"SELECT FORMATDATETIME('dddd', HIRED) AS S FROM widths", {"Tuesday", "Wednesday", "Saturday"}, 0},
      {"SELECT FORMATDATETIME('mmmm d', HIRED) AS S FROM widths", {"May 1", "September 27", "March 10"}, 0},
      {"SELECT IF(N < 5, 'x', ROUND(N * 1000.5)) AS S FROM widths", {"x", "8004", "10005"}, 0},
      {"SELECT IF(N < 5, 'x', FORMAT('%s?', NAME)) AS S FROM widths", {"x", "Bernhard?", "Christiane?"}, 0},
      {"SELECT 'n' + ROUND(N * 1000.0) AS S FROM widths", {"n2000", "n8000", "n10000"}, 0},
      {"SELECT NAME + '/' + SUBSTR(NAME, 1, N - 1) AS S FROM widths", {"Al/A", "Bernhard/Bernhar", "Christiane/Christian"}, 0},
      {"SELECT SUBSTR(NAME, 1, N) AS S, N FROM widths ORDER BY S DESC", {"Christiane|10", "Bernhard|8", "Al|2"}, 0},
      // A float of unknown range under a number pattern: 25 characters cut
      // the largest.
      {"SELECT FORMATFLOAT('#,##0.00', N * 10000000000.0 * 1000000000.0) AS S FROM widths",
       {"20,000,000,000,000,000,000.00", "80,000,000,000,000,000,000.00", "100,000,000,000,000,000,000.00"}, 0},
      {"SELECT FORMATFLOAT('0.0;(#,##0.0)', -N * 10000000000.0 * 100000000000.0) AS S FROM widths",
       {"(2,000,000,000,000,000,000,000.0)", "(8,000,000,000,000,000,000,000.0)",
        "(10,000,000,000,000,000,000,000.0)"}, 0},
      {"SELECT NAME AS S FROM widths WHERE N = 2 UNION SELECT 'a much longer text' AS S FROM widths WHERE N = 2", {"Al", "a much longer text"}, 0},
      {"SELECT SUBSTR(NAME, 1, 2) AS S FROM widths WHERE N = 2 UNION SELECT NAME AS S FROM widths", {"Al", "Bernhard", "Christiane"}, 0},
      {"SELECT NAME AS S FROM widths WHERE N = 2 UNION SELECT NAME + ' und ' + NAME AS S FROM widths WHERE N = 10",
       {"Al", "Christiane und Christiane"}, 0},
      {"SELECT CASE WHEN N = 5 THEN 'a' ELSE 'longer default' END AS S FROM widths WHERE N = 2", {"longer default"}, 0},
      {"SELECT 'x' + ROUND(12345.6) AS S, 'a' + (1 = 1) AS T FROM widths WHERE N = 2", {"x12346|aTRUE"}, 0},
      {"SELECT FORMATDATETIME('dddd mmmm', 36796) AS S FROM widths WHERE N = 2", {"Wednesday September"}, 0},
      // Widths no row changes.
      {"SELECT SUBSTR(NAME, 1, 3) AS S FROM widths", {"Al", "Ber", "Chr"}, 3},
      {"SELECT FORMAT('%5s', 'ab') AS S FROM widths WHERE N = 2", {"   ab"}, 5},
      {"SELECT FORMATDATETIME('dd.mm.yyyy', HIRED) AS S FROM widths", {"01.05.2001", "27.09.2000", "10.03.2001"}, 10},
      {"SELECT NAME + '!' AS S FROM widths WHERE N = 2", {"Al!"}, 11},
      // FORMATFLOAT's column starts at 25 characters.
      {"SELECT FORMATFLOAT('0.00', N) AS S FROM widths", {"2.00", "8.00", "10.00"}, 25},
      {"SELECT FORMATFLOAT('#,##0.00', 1234.5) AS S FROM widths WHERE N = 2", {"1,234.50"}, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    SqlSession s(folder_->path());
    EXPECT_EQ(rows(s, c.sql), c.rows);
    const testing::Columns structure = testing::parseStructure(s.structure());
    if (structure.empty()) continue;
    const auto [letter, width] = structure.front();
    EXPECT_EQ(letter, 'C');
    if (c.width > 0) {
      EXPECT_EQ(width, c.width);
    } else {
      size_t longest = 0;
      for (const std::string& row : c.rows) longest = std::max(longest, row.find('|') == std::string::npos ? row.size() : row.find('|'));
      EXPECT_GE(size_t(width), longest);
    }
  }
}

// A sum of whole numbers is 64-bit: it reads as I while its values fit 32
// bits and as N where one does not. Before, a sum past 2^31 failed the
// statement with "Integer overflow", alone and grouped.
TEST_F(SqlStatements, ASumOfWholeNumbersGoesPastThirtyTwoBits) {
  struct Case {
    const char* sql;
    Rows rows;
    const char* columns;
  };
  const Case cases[] = {
      {"SELECT SUM(QTY) AS S FROM folks", {"2700000005"}, "S:N"},
      {"SELECT GRP, SUM(QTY) AS S FROM folks GROUP BY GRP", {"A|1800000000", "B|900000005"}, "GRP:C S:I"},
      {"SELECT GRP, SUM(QTY) * 2 AS S FROM folks GROUP BY GRP", {"A|3600000000", "B|1800000010"}, "GRP:C S:N"},
      {"SELECT GRP, COUNT(*) AS N FROM folks GROUP BY GRP HAVING SUM(QTY) + SUM(QTY) > 3000000000", {"A|2"},
       "GRP:C N:I"},
      {"SELECT SUM(DISTINCT QTY) AS S FROM folks", {"900000005"}, "S:I"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(rows(c.sql), c.rows);
    EXPECT_EQ(columns(c.sql), c.columns);
  }
}

// Text order is German dictionary order: umlauts beside their base letters,
// "ß" beside "ss", lower case before upper case where that is all that differs.
TEST_F(SqlStatements, TextsSortAndCompareInGermanDictionaryOrder) {
  EXPECT_EQ(rows("SELECT NAME FROM names ORDER BY NAME"),
            (Rows{"Ahorn", "\xc4hre", "apfel", "Apfel", "\xc4pfel", "Bar", "B\xe4r", "Mueller", "Muller", "M\xfcller",
                  "Ofen", "\xd6l", "Strase", "Strasse", "Stra\xdf" "e", "\xdc" "bel", "Ufer", "Zebra"}));
  EXPECT_EQ(rows("SELECT NAME FROM names WHERE NAME < 'B' ORDER BY NAME DESC"),
            (Rows{"\xc4pfel", "Apfel", "apfel", "\xc4hre", "Ahorn"}));
  EXPECT_EQ(rows("SELECT MIN(NAME) AS A, MAX(NAME) AS Z FROM names WHERE NAME > 'T'"), (Rows{"\xdc" "bel|Zebra"}));
}

// SELECT ... INTO on a read-only connection fails with the engine's report
// in its error text; nothing reaches the standard error stream.
TEST_F(SqlStatements, AnAppendTheEngineRefusesFailsTheStatement) {
  SqlSession readOnly(folder_->path(), {}, {}, "", 1, 1);
  ::testing::internal::CaptureStderr();
  const std::string refused = readOnly.exec("SELECT ID, F, NAME FROM pairs INTO links FOR APPEND");
  const std::string shown = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(refused.find("Code: 121."), std::string::npos) << refused;
  EXPECT_NE(refused.find("File opened for read only"), std::string::npos) << refused;
  EXPECT_EQ(shown, "");
  EXPECT_EQ(rows("SELECT COUNT(*) AS N FROM links"), Rows{"6"});
}

TEST_F(SqlStatements, ChangesWriteTheTables) {
  // UPDATE reads every value before it writes one.
  EXPECT_EQ(exec("UPDATE pairs SET ID = F, F = ID WHERE ID < 3"), "00000002");
  EXPECT_EQ(rows("SELECT ID, F FROM pairs WHERE F < 3 ORDER BY 1"), (Rows{"10|1", "20|2"}));
  // NULL clears a field of every kind.
  EXPECT_EQ(exec("UPDATE kinds SET NAME = NULL, DY = NULL, FLAG = NULL, NOTE = NULL, AMOUNT = NULL WHERE ID = 1"),
            "00000001");
  EXPECT_EQ(rows("SELECT ID FROM kinds WHERE NAME IS NULL AND DY IS NULL AND FLAG IS NULL AND NOTE IS NULL "
                 "AND AMOUNT IS NULL"),
            Rows{"1"});
  // INSERT ... SELECT copies memo texts from the source records.
  EXPECT_EQ(exec("INSERT INTO kinds (ID, NOTE) SELECT ID + 10, NOTE FROM kinds WHERE ID = 2"), "00000001");
  SqlSession s(folder_->path(), {}, {}, "", 1);
  ASSERT_EQ(s.open("SELECT NOTE FROM kinds WHERE ID = 12").records, 1);
  EXPECT_EQ(s.blob(1, 1), "another");
  // A DELETE removes each matching record once, two in a row included.
  EXPECT_EQ(exec("DELETE FROM links WHERE ID < 3"), "00000004");
  EXPECT_EQ(rows("SELECT ID FROM links ORDER BY 1"), (Rows{"3", "9"}));
  // UPDATE ... = (subquery): record k takes row k; too few rows raise 523.
  EXPECT_EQ(exec("UPDATE links SET F = NULL = (SELECT ID FROM pairs ORDER BY ID)"), "00000002");
  EXPECT_EQ(rows("SELECT ID, F FROM links ORDER BY 1"), (Rows{"3|4", "9|3"}));
  EXPECT_NE(exec("UPDATE pairs SET F = NULL = (SELECT ID FROM links)").find("Code: 523."), std::string::npos);
  EXPECT_NE(exec("INSERT INTO pairs (ID, NOPE) VALUES (1, 2)").find("Code: 502."), std::string::npos);
  EXPECT_NE(exec("SELECT ID FROM pairs INTO nowhere FOR APPEND").find("Code: 580."), std::string::npos);
  // A table made by CREATE TABLE takes rows and DOUBLE values.
  EXPECT_EQ(exec("CREATE TABLE made (NAME CHARACTER(4), AMOUNT DOUBLE)"), "00000000");
  EXPECT_EQ(exec("SELECT NAME, F FROM pairs WHERE ID = 5 INTO made FOR APPEND"), "00000001");
  EXPECT_EQ(exec("INSERT INTO made VALUES ('B', 2.75)"), "00000001");
  EXPECT_EQ(rows("SELECT NAME, AMOUNT FROM made ORDER BY 1"), (Rows{"B|2.75", "X|NULL"}));
}

// A table named in another case than its file's, in a folder that cannot be
// listed (a folder one may enter but not read, or a process out of file
// descriptors): CREATE TABLE makes no second table beside it, and a SELECT
// fails instead of taking the table for missing.
TEST_F(SqlStatements, AFolderThatCannotBeListedHidesNoTableFromAStatement) {
  ASSERT_EQ(exec("CREATE TABLE made (NAME CHARACTER(4))"), "00000000");
  ASSERT_EQ(exec("INSERT INTO made VALUES ('A')"), "00000001");
  mxe7_test::failCalls(mxe7_test::Call::List, 1, -1, EACCES);
  const std::string created = exec("CREATE TABLE MADE (NAME CHARACTER(4))");
  const Rows selected = rows("SELECT NAME FROM MADE");
  mxe7_test::stopFailing(mxe7_test::Call::List);
  EXPECT_NE(created, "00000000");
  EXPECT_TRUE(selected.size() == 1 && selected[0].rfind("error: ", 0) == 0) << selected.size();
  int tables = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_->path())) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    tables += name == "made.dbf";
  }
  EXPECT_EQ(tables, 1);
  EXPECT_EQ(rows("SELECT NAME FROM MADE"), (Rows{"A"}));
}

// A SELECT reads its shared tables in runs; a change another user committed
// before the statement is still seen, also by a session whose tables stayed
// open from an earlier SELECT.
TEST_F(SqlStatements, ASelectSeesWhatAnotherUserCommittedBeforeIt) {
  SqlSession reader(folder_->path(), {}, {}, "", 1);
  EXPECT_EQ(rows(reader, "SELECT NAME FROM pairs WHERE ID > 3 ORDER BY ID"), (Rows{"DummyDate(5)", "X"}));
  SqlSession writer(folder_->path(), {}, {}, "", 1);
  EXPECT_EQ(writer.exec("UPDATE pairs SET NAME = 'CHANGED' WHERE ID = 5"), "00000001");
  EXPECT_EQ(rows(reader, "SELECT NAME FROM pairs WHERE ID > 3 ORDER BY ID"), (Rows{"DummyDate(5)", "CHANGED"}));
  EXPECT_EQ(rows(reader, "SELECT COUNT(*) FROM pairs WHERE NAME = 'CHANGED'"), Rows{"1"});
}

// A query that runs the same text again takes the statement from the parse
// of an earlier run; everything after the parse is done anew each time. The
// rows follow what other users changed, a table made since an error is read,
// and an error is reported with the same text each time.
TEST_F(SqlStatements, AStatementRunAgainReadsTheTablesAnew) {
  SqlSession reader(folder_->path(), {}, {}, "", 1), other(folder_->path(), {}, {}, "", 1);
  const std::string select = "SELECT ID, NAME FROM spare WHERE ID >= 2 ORDER BY ID";
  for (int run = 0; run < 3; ++run) EXPECT_EQ(rows(reader, select), Rows{}) << run;
  SqlSession writer(folder_->path(), {}, {}, "", 1);
  EXPECT_EQ(writer.exec("INSERT INTO spare VALUES (2, 'TWO')"), "00000001");
  EXPECT_EQ(rows(reader, select), Rows{"2|TWO"});
  EXPECT_EQ(writer.exec("INSERT INTO spare VALUES (3, 'THREE')"), "00000001");
  EXPECT_EQ(writer.exec("INSERT INTO spare VALUES (1, 'ONE')"), "00000001");
  EXPECT_EQ(writer.exec("UPDATE spare SET NAME = 'ZWEI' WHERE ID = 2"), "00000001");
  EXPECT_EQ(rows(reader, select), (Rows{"2|ZWEI", "3|THREE"}));
  EXPECT_EQ(rows(other, select), (Rows{"2|ZWEI", "3|THREE"})) << "another query handle";
  EXPECT_EQ(rows(reader, "SELECT NAME FROM spare WHERE ID = 3"), Rows{"THREE"}) << "another text between";
  EXPECT_EQ(rows(reader, select), (Rows{"2|ZWEI", "3|THREE"}));

  // A table that does not exist yet, then does.
  const std::string later = "SELECT CODE FROM later WHERE CODE <> 'X'";
  const Rows missing = rows(reader, later);
  EXPECT_TRUE(failsWith(missing, "537") || failsWith(missing, "610")) << missing[0];
  for (int run = 0; run < 2; ++run) EXPECT_EQ(rows(reader, later), missing) << run;
  EXPECT_EQ(writer.exec("CREATE TABLE later (CODE CHARACTER(4))"), "00000000");
  EXPECT_EQ(writer.exec("INSERT INTO later VALUES ('A')"), "00000001");
  EXPECT_EQ(rows(reader, later), Rows{"A"});
  // A column the table lacks fails the same way on every run.
  const std::string unknown = "SELECT NOPE FROM spare WHERE ID = 2";
  const Rows refused = rows(reader, unknown);
  EXPECT_TRUE(failsWith(refused, "528")) << refused[0];
  for (int run = 0; run < 2; ++run) EXPECT_EQ(rows(reader, unknown), refused) << run;
  // So does a text that does not parse.
  const std::string broken = "SELECT ID FROM spare WHERE";
  const Rows syntax = rows(reader, broken);
  EXPECT_TRUE(failsWith(syntax, "573")) << syntax[0];
  for (int run = 0; run < 2; ++run) EXPECT_EQ(rows(reader, broken), syntax) << run;
  EXPECT_EQ(rows(reader, select), (Rows{"2|ZWEI", "3|THREE"}));
}

// Whether deleted records are seen is a setting of each session, and the
// engine holds one such setting for the whole process: every statement,
// opened or executed, runs under its own session's, whatever ran before.
TEST_F(SqlStatements, EveryStatementRunsUnderItsSessionsSettings) {
  SqlSession hidden(folder_->path(), {}, {}, "", 1), shown(folder_->path(), {}, {}, "", 0);
  EXPECT_EQ(rows(shown, "SELECT COUNT(*) FROM marks"), Rows{"6"});
  EXPECT_EQ(hidden.exec("UPDATE marks SET ID = ID + 100 WHERE ID = 5"), "00000000");
  EXPECT_EQ(hidden.exec("DELETE FROM marks WHERE ID = 5"), "00000000");
  EXPECT_EQ(hidden.exec("UPDATE marks SET ID = ID + 10 WHERE ID > 3"), "00000002");
  EXPECT_EQ(rows(hidden, "SELECT ID FROM marks ORDER BY 1"), (Rows{"1", "2", "3", "14", "16"}));
  EXPECT_EQ(shown.exec("UPDATE marks SET ID = ID + 100 WHERE ID = 5"), "00000001");
  EXPECT_EQ(rows(hidden, "SELECT COUNT(*) FROM marks"), Rows{"5"});
  EXPECT_EQ(shown.exec("DELETE FROM marks WHERE ID = 105"), "00000001");
  EXPECT_EQ(rows(shown, "SELECT ID FROM marks ORDER BY 1"), (Rows{"1", "2", "3", "14", "16", "105"}));
}

// FoxPro keeps a B field as an eight-byte double: it reads, compares,
// computes and is written as a number, and other programs read what was written.
TEST_F(SqlStatements, AFoxProDoubleFieldIsANumber) {
  EXPECT_EQ(columns("SELECT DBL FROM doubles"), "DBL:N");
  EXPECT_EQ(rows("SELECT ID, DBL FROM doubles WHERE DBL > 0 ORDER BY DBL"), (Rows{"1|2.5", "3|10000000000"}));
  EXPECT_EQ(rows("SELECT SUM(DBL) AS S, MIN(DBL) AS M FROM doubles"), Rows{"10000000002.375|-0.125"});
  EXPECT_EQ(exec("UPDATE doubles SET DBL = DBL * 2 + ID WHERE ID < 3"), "00000002");
  EXPECT_EQ(exec("INSERT INTO doubles VALUES (4, 7.75)"), "00000001");
  EXPECT_EQ(exec("UPDATE doubles SET DBL = NULL WHERE ID = 3"), "00000001");
  EXPECT_EQ(rows("SELECT ID, DBL FROM doubles ORDER BY ID"), (Rows{"1|6", "2|1.75", "3|0", "4|7.75"}));
  EXPECT_EQ(readByPython("doubles", "' '.join('%d:%r' % (r.id, r.dbl) for r in t)"), "1:6.0 2:1.75 3:0.0 4:7.75");
}

// FoxPro keeps an I field as a 32-bit integer, a Y field as a currency (a
// 64-bit count of ten-thousandths) and a T field as a day and milliseconds,
// all binary: they read, compare and compute as such and are written in
// their forms, which other programs read. A query delivers them as I, Y and
// T columns.
TEST_F(SqlStatements, FoxProBinaryFieldsAreIntegersCurrenciesAndDateTimes) {
  EXPECT_EQ(columns("SELECT K, AMOUNT, AT FROM binaries"), "K:I AMOUNT:Y AT:T");
  const std::string numbers = "SELECT ID, K, CAST(AMOUNT AS DOUBLE) FROM binaries ORDER BY ID";
  const std::string dateTimes =
      "SELECT ID, FORMATDATETIME('yyyymmdd hh:nn:ss.zzz', AT) FROM binaries WHERE AT IS NOT NULL ORDER BY ID";
  EXPECT_EQ(rows(numbers), (Rows{"1|10000000|12.5", "2|-5|-1.2344999999999999"}));
  EXPECT_EQ(rows(dateTimes), Rows{"1|20100517 10:30:15.250"});
  EXPECT_EQ(rows("SELECT ID FROM binaries WHERE K > 0 AND AMOUNT > 12.4999 AND AT > '20100517'"), Rows{"1"});
  EXPECT_EQ(exec("UPDATE binaries SET K = K + 1500000000"), "00000002");
  EXPECT_EQ(exec("INSERT INTO binaries (ID, K, AMOUNT) VALUES (3, 1, 2.25)"), "00000001");
  EXPECT_EQ(exec("UPDATE binaries SET AMOUNT = AMOUNT * 2, AT = AT + 1 WHERE ID = 1"), "00000001");
  EXPECT_EQ(exec("UPDATE binaries SET AT = NULL, AMOUNT = NULL WHERE ID = 2"), "00000001");
  EXPECT_EQ(rows(numbers), (Rows{"1|1510000000|25", "2|1499999995|0", "3|1|2.25"}));
  EXPECT_EQ(rows(dateTimes), Rows{"1|20100518 10:30:15.250"});
  EXPECT_EQ(readByPython("binaries", "' '.join('%d:%d:%s:%s' % (r.id, r.k, r.amount, r.at) for r in t)"),
            "1:1510000000:25.0000:2010-05-18 10:30:15.250000 2:1499999995:0.0000:None 3:1:2.2500:None");
}

// Comparisons of those fields with constants are handed to the engine's
// filter where it selects what the statement does, as those of N and D
// fields are: the rows are the statement's own, which it selects when the
// condition is written so that no filter takes it (an OR with a comparison
// of two columns). A null (an empty date-time) is no row of any comparison,
// though the engine reads it as 0 or before every day; a currency compares
// as its value, also with a constant between two ten-thousandths; a time of
// day lies after its midnight, also before 1900, where the statement counts
// it away from the day.
TEST_F(SqlStatements, ConditionsOnFoxProBinaryFieldsSelectAsTheStatementDoes) {
  constexpr int32_t k17May2010 = 733909;  // days since 1 January 0001, that day 1
  const std::string params = testing::paramEntry("D17", 9, 1, testing::bytesOf<int32_t>(k17May2010)) +
                             testing::paramEntry("D16", 9, 1, testing::bytesOf<int32_t>(k17May2010 - 1)) +
                             testing::paramEntry("D1", 9, 1, testing::bytesOf<int32_t>(693596));  // 1 January 1900
  SqlSession s(folder_->path(), params);
  ASSERT_EQ(s.result, 0) << s.prepareError;
  const struct {
    const char* condition;
    Rows ids;
  } cases[] = {
      {"K > 5", {"1", "4", "5", "6"}},
      {"K = 300", {"5"}},
      {"K <= 0", {"2", "3"}},
      {"DBL > 1.25", {"4", "5"}},
      {"DBL < -0.25", {"2"}},
      {"DBL = 6.5", {"4"}},
      {"AMOUNT >= 12.5", {"1", "4"}},
      {"AMOUNT = -1.2345", {"2"}},
      {"AMOUNT > 0.00005", {"1", "4", "5", "6"}},
      {"AMOUNT < 0", {"2"}},
      {"AT >= :D17", {"1", "3"}},
      {"AT > :D17", {"1"}},
      {"AT = :D17", {"3"}},
      {"AT < :D17", {"4", "5", "6"}},
      {"AT > :D1", {"1", "3", "4", "5"}},
      {":D16 < AT", {"1", "3", "5"}},
      {"K > 5 AND AT >= :D16", {"1", "5"}},
      {"DBL > 0 OR AMOUNT < 0", {"1", "2", "4", "5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(rows(s, std::string("SELECT ID FROM moments WHERE ") + c.condition + " ORDER BY ID"), c.ids);
    EXPECT_EQ(rows(s, std::string("SELECT ID FROM moments WHERE (") + c.condition + ") OR NAME <> NAME ORDER BY ID"),
              c.ids);
  }
}

// A value those fields cannot hold fails the statement before a record
// changes or is added: "Integer overflow" for a number beyond 32 bits, or
// "Invalid floating point operation" for a currency beyond 64 bits once scaled.
TEST_F(SqlStatements, FoxProBinaryFieldsRefuseNumbersTheyCannotHold) {
  const std::string before = readByPython("binaries", "' '.join('%d:%s:%s' % (r.k, r.amount, r.at) for r in t)");
  const struct {
    const char* statement;
    const char* report;
  } cases[] = {
      {"UPDATE binaries SET K = K * 1000.0", "Integer overflow"},
      {"INSERT INTO binaries (ID, K) VALUES (3, 2147483648.0)", "Integer overflow"},
      {"UPDATE binaries SET AMOUNT = 1000000000000000.0", "Invalid floating point operation"},
      {"INSERT INTO binaries (ID, AMOUNT) VALUES (3, -1000000000000000.0)", "Invalid floating point operation"},
  };
  for (const auto& c : cases) {
    const std::string result = exec(c.statement);
    EXPECT_NE(result.find(c.report), std::string::npos) << c.statement << ": " << result;
  }
  EXPECT_EQ(readByPython("binaries", "' '.join('%d:%s:%s' % (r.k, r.amount, r.at) for r in t)"), before);
}

// BLOB and PICTURE columns are memo fields that hold binary data: the table
// is made, takes bytes of any value, gives them back, and other programs
// open it.
TEST_F(SqlStatements, TablesWithBlobAndPictureColumnsAreMadeAndFilled) {
  EXPECT_EQ(exec("CREATE TABLE media (NAME CHARACTER(8), DATA BLOB, IMG PICTURE, NOTE MEMO)"), "00000000");
  const std::string bytes("\x00\x01\xFF binary\r\n\x1A", 13), picture("BM\x00\x00picture", 11);
  const std::string params =
      testing::paramEntry("B", 15, 1, bytes) + testing::paramEntry("P", 17, 1, picture);
  SqlSession s(folder_->path(), {}, {}, "", 1);
  EXPECT_EQ(s.exec("INSERT INTO media VALUES ('ONE', :B, :P, 'a note')", params), "00000001");
  EXPECT_EQ(s.exec("INSERT INTO media (NAME) VALUES ('TWO')"), "00000001");
  ASSERT_EQ(s.open("SELECT DATA, IMG, NOTE FROM media ORDER BY NAME").records, 2);
  EXPECT_EQ(s.blob(1, 1), bytes);
  EXPECT_EQ(s.blob(1, 2), picture);
  EXPECT_EQ(s.blob(1, 3), "a note");
  EXPECT_EQ(s.blob(2, 1), "");
  EXPECT_EQ(rows("SELECT NAME FROM media WHERE DATA IS NULL"), Rows{"TWO"});
  EXPECT_EQ(readByPython("media", "'%d %s' % (len(t), t.field_names)"), "2 ['name', 'data', 'img', 'note']");
}

// PACK, ZAP and REINDEX need their table alone: on a table the session
// still holds open from an earlier statement they say so.
TEST_F(SqlStatements, APackOfATableTheSessionHoldsOpenSaysWhy) {
  {
    SqlSession s(folder_->path(), {}, {}, "", 1);
    EXPECT_EQ(rows(s, "SELECT COUNT(*) FROM marks"), Rows{"5"});
    for (const char* statement : {"PACK", "ZAP", "REINDEX"}) {
      const std::string refused = s.exec(std::string(statement) + " TABLE marks");
      EXPECT_NE(refused.find("marks is open on this connection, and " + std::string(statement) + " needs it alone"),
                std::string::npos)
          << refused;
    }
  }
  // Once the session is gone it runs.
  EXPECT_EQ(exec("PACK TABLE marks"), "00000000");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM marks"), Rows{"5"});
}

// MIN and MAX of a computed column are the extremes of its values: an
// amount by its amount, a date by its day. The extremes of a cast's texts in
// text order were other amounts (-1383.25 the least of the four, 9831.42 the
// largest); a cast of a date to DATE failed.
TEST_F(SqlStatements, MinAndMaxOfComputedColumnsAreTheExtremesOfTheirValues) {
  const struct {
    const char* statement;
    Rows rows;
  } cases[] = {
      {"SELECT MIN(CAST(SAL AS CURRENCY)), MAX(CAST(SAL AS CURRENCY)) FROM amounts", {"-8266.84|95032.52"}},
      {"SELECT GRP, MIN(CAST(SAL AS CURRENCY)) AS L, MAX(CAST(SAL AS CURRENCY)) AS H FROM amounts GROUP BY GRP",
       {"A|-8266.84|-1383.25", "B|9831.42|95032.52"}},
      {"SELECT MIN(CAST(AMT AS CURRENCY)), MAX(CAST(AMT AS CURRENCY)) FROM amounts", {"-8266.84|95032.52"}},
      // Days counted from 1 January 0001: 31 December 1999 and 9 January 2010.
      {"SELECT MIN(CAST(DY AS DATE)), MAX(CAST(DY AS DATE)) FROM amounts", {"730119|733781"}},
      {"SELECT MIN(CAST(AT AS DATETIME)), MAX(CAST(AT AS DATETIME)) FROM amounts", {"730120|734138"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows(c.statement), c.rows) << c.statement;
}

// A cast to the type its value already has gives the value. A date's text
// ("20010203") is none that a date column reads back: the cast failed with
// 559 (the text was not a date) instead of giving the date.
TEST_F(SqlStatements, ACastToTheTypeOfItsValueIsTheValue) {
  EXPECT_EQ(rows("SELECT CAST(DY AS DATE), CAST(AT AS DATETIME), CAST(AMT AS CURRENCY) FROM amounts WHERE ID = 1"),
            Rows{"730519|733909.4375|-8266.84"});
  EXPECT_EQ(rows("SELECT CAST(DY AS DATETIME), CAST(AT AS DATE) FROM amounts WHERE ID = 1"), Rows{"730519|733909"});
}

// TOP n PERCENT past 100 keeps every row, also where the share comes to more
// rows than 32 bits count (it was converted from a float that did not fit,
// which kept none).
TEST_F(SqlStatements, TopPercentPastAHundredKeepsEveryRow) {
  SqlSession s(folder_->path());
  const testing::Opened all = s.open("SELECT TOP 2147483647 PERCENT ID FROM many");
  EXPECT_EQ(all.result, 0) << all.error;
  EXPECT_EQ(all.records, 101);
}

// A date-time too far off for the interface's ticks (100 ns since the year 1
// in 64 bits, some 29,000 years) fails the read of its row with the overflow
// error instead of being converted from a float that does not fit.
TEST_F(SqlStatements, ADateTimeBeyondWhatTicksHoldFailsTheRead) {
  SqlSession s(folder_->path());
  const testing::Opened o = s.open("SELECT DY + 9000000000000000000 AS X FROM amounts");
  ASSERT_EQ(o.result, 0) << o.error;
  int32_t fetched = 0, bytes = 0;
  char error[1024] = {};
  vantor::sql::dll_sql_GetRecord(s.query, nullptr, 1, 1, &fetched, &bytes, error, sizeof error);
  std::string buffer(static_cast<size_t>(bytes), '\0');
  EXPECT_EQ(vantor::sql::dll_sql_GetRecord(s.query, buffer.data(), 1, 1, &fetched, &bytes, error, sizeof error), 1);
  EXPECT_NE(std::string(error).find("Integer overflow"), std::string::npos) << error;
}

// The greatest moment of casts outside the calendar (a DATETIME of ten
// billion days) fails the statement with an error code; before, the
// statement opened and the read of its row failed with "Integer overflow"
// alone.
TEST_F(SqlStatements, ACastBeyondTheCalendarFailsTheStatement) {
  for (const char* sql : {"SELECT MAX(CAST(10000000000.0 AS DATETIME)) AS M FROM amounts",
                          "SELECT ID, CAST(SAL * 100000 AS DATE) AS D FROM amounts"}) {
    SqlSession s(folder_->path());
    const testing::Opened o = s.open(sql);
    EXPECT_NE(o.result, 0) << sql;
    EXPECT_NE(o.error.find("Code: "), std::string::npos) << o.error;
    EXPECT_NE(o.error.find("is not a valid date and time"), std::string::npos) << o.error;
  }
}

// A column's letter follows its expression alone: the least and greatest
// of days are days (D), as the date field's own values are, where they were
// moments (T); a cast inside an expression declares nothing of the column,
// so an IF of texts that compares a DOUBLE stays a text, where it was taken
// for a DOUBLE and failed with 559.
TEST_F(SqlStatements, AColumnsLetterFollowsItsExpression) {
  EXPECT_EQ(columns("SELECT MIN(DY) AS F, MAX(DY) AS L, MIN(CAST(AT AS DATE)) AS D, MAX(AT) AS T, "
                    "MAX(DY) + 1 AS N FROM amounts"),
            "F:D L:D D:D T:T N:T");
  EXPECT_EQ(columns("SELECT IF(CAST(SAL AS DOUBLE) > 9000, 'big', 'small') AS B, IF(ID > 2, SAL, 0) AS X, "
                    "CAST(SAL AS CURRENCY) AS C FROM amounts"),
            "B:C X:N C:Y");
  EXPECT_EQ(rows("SELECT IF(CAST(SAL AS DOUBLE) > 9000, 'big', 'small') AS B FROM amounts"),
            (Rows{"small", "small", "big", "big"}));
  EXPECT_EQ(rows("SELECT MIN(DY), MAX(DY) FROM amounts"), Rows{"730119|733781"});
}

TEST_F(SqlStatements, StatementsThatDoNothingOrRefuse) {
  for (const char* sql : {"CREATE INDEX byname ON pairs (NAME)", "DROP INDEX pairs.byname", "DROP TABLE spare",
                          "BEGIN TRANSACTION", "COMMIT TRANSACTION",
                          "CREATE TRIGGER t1 ON pairs BEFORE INSERT PRIORITY 1 AS 'x'", "DROP TRIGGER pairs.t1"})
    EXPECT_EQ(exec(sql), "00000000") << sql;
  EXPECT_TRUE(std::filesystem::exists(folder_->file("spare.dbf")));
  // Nothing could be undone: a rollback says so instead of succeeding.
  const std::string refused = exec("ROLLBACK TRANSACTION");
  EXPECT_NE(refused.find("Code: 168."), std::string::npos) << refused;
  // A statement opened for rows that gives none says so.
  SqlSession s(folder_->path());
  EXPECT_NE(s.open("UPDATE pairs SET F = 1").error.find("Code: 589."), std::string::npos);
}

}  // namespace
}  // namespace mxesql
