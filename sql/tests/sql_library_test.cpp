// libmxesql7.so through the data-access components' loader, over tables that
// python3-dbf wrote: single-table SELECTs, parameters, engine filters, table
// names and the texts of failures.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "dbf_fixture.h"
#include "record_rows.h"
#include "sql_session.h"

namespace mxesql {
namespace {

using testing::bytesOf;
using testing::Rows;
using testing::paramEntry;
using testing::SqlSession;

class SqlLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    std::filesystem::create_directory(folder_->file("sub"));
    ASSERT_TRUE(testing::runPython(folder_->path(), R"(
t = dbf.Table('people.dbf', 'NAME C(20); AGE N(3,0); SALARY N(10,2); BORN D; ACTIVE L; NOTES M', dbf_type='vfp')
t.open(dbf.READ_WRITE)
t.append(('Alice', 30, 12.75, datetime.date(2000, 1, 1), True, 'memo one'))
t.append(('Bob', 45, 1000.5, datetime.date(1980, 5, 17), False, ''))
t.append(("O'Brien", 0, -3.25, None, None, 'x' * 300))
t.close()
s = dbf.Table('sub/other.dbf', 'CODE C(4)', dbf_type='vfp')
s.open(dbf.READ_WRITE)
s.append(('abc',))
s.close()
)")) << "python3-dbf could not write the fixture";
    ASSERT_TRUE(testing::loadSqlLibrary()) << vantor::SQLLibraryLoadError();
  }
  static void TearDownTestSuite() { delete folder_; }

  static std::string db() { return folder_->path(); }
  static testing::TempFolder* folder_;
};

testing::TempFolder* SqlLibrary::folder_ = nullptr;

TEST_F(SqlLibrary, LoadsThroughTheDataAccessLoader) {
  // Bound by absolute path beside the program, every export present.
  EXPECT_TRUE(vantor::LoadSQLLibrary(vantor::besideThisModule(vantor::kSqlLibrary)));
  int32_t count = -1;
  char error[16];
  EXPECT_EQ(vantor::sql::dll_sql_RecCount(0, &count, error, sizeof error), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(SqlLibrary, SelectsRowsOfOneTable) {
  SqlSession s(db());
  ASSERT_EQ(s.result, 0) << s.prepareError;
  const testing::Opened o = s.open("SELECT NAME, AGE * 2 AS TWICE FROM people WHERE AGE > 10");
  ASSERT_EQ(o.result, 0) << o.error;
  EXPECT_EQ(o.records, 2);
  EXPECT_EQ(o.fields, 2);
  EXPECT_EQ(s.structure(), "NAME\r\nC\r\n0014\r\nTWICE\r\nI\r\n0004\r\n");
  // Count, then per row its number, NAME (flag and 21 bytes) and TWICE (flag and 4 bytes).
  const std::string rows = s.records(1, 10);
  ASSERT_EQ(rows.size(), 8u + 2 * (8 + 22 + 5));
  EXPECT_EQ(rows.substr(0, 8), "00000002");
  EXPECT_EQ(rows.substr(8, 8), "00000001");
  EXPECT_EQ(rows.substr(16, 7), std::string("\x01" "Alice") + '\0');
  int32_t twice = 0;
  std::memcpy(&twice, rows.data() + 8 + 8 + 22 + 1, 4);
  EXPECT_EQ(twice, 60);
  int32_t recCount = 0;
  char error[64];
  EXPECT_EQ(vantor::sql::dll_sql_RecCount(s.query, &recCount, error, sizeof error), 0);
  EXPECT_EQ(recCount, 2);
}

TEST_F(SqlLibrary, AFailedOpenReportsItsErrorWithoutTheShapeOfTheOneBefore) {
  // The text, the open and the result's shape are read in one step: a
  // failing open ends it, and the shape of the statement before is not
  // handed out with the error.
  SqlSession s(db());
  ASSERT_EQ(s.result, 0) << s.prepareError;
  ASSERT_EQ(s.open("SELECT NAME, AGE FROM people").result, 0);
  const testing::Opened failed = s.open("SELECT NOSUCH FROM people");
  EXPECT_EQ(failed.result, 1);
  EXPECT_NE(failed.error.find("Code: "), std::string::npos) << failed.error;
  EXPECT_EQ(failed.records, 0);
  EXPECT_EQ(failed.fields, 0);
  EXPECT_EQ(failed.recordSize, 0);
  const testing::Opened again = s.open("SELECT NAME FROM people WHERE AGE = 45");
  ASSERT_EQ(again.result, 0) << again.error;
  EXPECT_EQ(again.records, 1);
  EXPECT_EQ(again.fields, 1);
}

TEST_F(SqlLibrary, RowsReadAfterAStatementOfOtherColumnsCarryOnlyTheirOwnValues) {
  // The room rows are read into is kept from one read to the next: a column
  // of another type in the same place, or a null where a value was, takes
  // nothing over from the statement before.
  SqlSession s(db());
  ASSERT_EQ(s.result, 0) << s.prepareError;
  ASSERT_EQ(s.open("SELECT NAME, SALARY FROM people WHERE AGE = 30").result, 0);
  std::string rows = s.records(1, 10);
  ASSERT_EQ(rows.size(), 8u + 8 + 22 + 9);
  EXPECT_EQ(rows.substr(16, 7), std::string("\x01" "Alice") + '\0');
  double salary = 0;
  std::memcpy(&salary, rows.data() + 16 + 22 + 1, 8);
  EXPECT_EQ(salary, 12.75);

  ASSERT_EQ(s.open("SELECT SALARY, NAME FROM people WHERE AGE = 45").result, 0);
  rows = s.records(1, 10);
  ASSERT_EQ(rows.size(), 8u + 8 + 9 + 22);
  std::memcpy(&salary, rows.data() + 16 + 1, 8);
  EXPECT_EQ(salary, 1000.5);
  EXPECT_EQ(rows.substr(16 + 9, 5), std::string("\x01" "Bob") + '\0');

  ASSERT_EQ(s.open("SELECT BORN FROM people WHERE AGE = 0").result, 0);
  rows = s.records(1, 10);
  ASSERT_GT(rows.size(), 16u);
  EXPECT_EQ(rows[16], '\0') << "a blank date is null";
  ASSERT_EQ(s.open("SELECT BORN FROM people WHERE AGE = 30").result, 0);
  rows = s.records(1, 10);
  ASSERT_GT(rows.size(), 16u);
  EXPECT_EQ(rows[16], '\x01');
}

TEST_F(SqlLibrary, FloatFieldsKeepTheirValueAsText) {
  SqlSession s(db());
  // The text of 12.75 is "12.75", not a rounded "13".
  testing::Opened o = s.open("SELECT NAME FROM people WHERE SALARY = '12.75'");
  ASSERT_EQ(o.result, 0) << o.error;
  EXPECT_EQ(o.records, 1);
  o = s.open("SELECT SALARY + '' AS S FROM people WHERE AGE = 45");
  ASSERT_EQ(o.result, 0) << o.error;
  EXPECT_EQ(testing::textColumn(s.records(1, 1), {o.recordSize - 2}, 0), std::vector<std::string>{"1000.5"});
}

// Computed columns carry the letters the interface's readers know, and their
// values: I for a 64-bit integer as for any integer, T for a moment (date
// arithmetic, NOW) with its time of day, D for one declared a DATE, Y for an
// amount, in its four decimals; FoxPro's T and Y fields read as T and Y.
// Only a GUID stays blank, its value left out. Before, a moment or an
// amount had no letter and its record held only the flag byte.
TEST_F(SqlLibrary, ComputedColumnsCarryTheLettersTheReadersKnowAndTheirValues) {
  ASSERT_TRUE(testing::runPython(db(), R"(
t = dbf.Table('moments.dbf', 'AT T; AMOUNT Y', dbf_type='vfp')
t.open(dbf.READ_WRITE)
t.append((datetime.datetime(2021, 3, 4, 5, 6, 7), 1234.5678))
t.close()
)"));
  const std::string params = paramEntry("CUR", 8, 1, std::string("\x20\x04", 2) + std::string(32, '\0')) +
                             paramEntry("G", 35, 1, std::string("{6F9619FF-8B86-D011-B42D-00C04FC964FF}") + '\0');
  SqlSession s(db(), params);
  ASSERT_EQ(s.result, 0) << s.prepareError;
  constexpr double kMillisecondsPerDay = 86400000.0;
  constexpr int32_t kJanuary2000 = 730120;  // 1 January 2000, 1 January of year 1 being day 1
  // A Y slot: precision 32, four places, the value times 10000 in 32 digits.
  const auto amount = [](const std::string& digits) {
    std::string bcd = std::string("\x20\x04", 2) + std::string(32, '\0');
    const std::string all = std::string(32 - digits.size(), '0') + digits;
    for (size_t i = 0; i < 32; ++i) bcd[2 + i / 2] = char(bcd[2 + i / 2] | ((all[i] - '0') << (i % 2 == 0 ? 4 : 0)));
    return bcd;
  };
  const auto moment = [](const std::string& slot) {
    double ms = 0;
    std::memcpy(&ms, slot.data(), sizeof ms);
    return ms;
  };

  testing::Opened o = s.open(
      "SELECT BORN + 30 AS D30, NOW AS N1, CAST(SALARY AS CURRENCY) AS C1, CAST(BORN + 1 AS DATE) AS D1, "
      "SQLCAST(AGE, 391, 0) AS U1, @CUR AS Y1, @G AS G1 FROM people WHERE AGE = 30");
  ASSERT_EQ(o.result, 0) << o.error;
  // A computed column reports its value size as its size.
  EXPECT_EQ(s.structure(),
            "D30\r\nT\r\n0008\r\nN1\r\nT\r\n0008\r\nC1\r\nY\r\n0008\r\nD1\r\nD\r\n0008\r\nU1\r\nI\r\n0008\r\n"
            "Y1\r\nY\r\n0008\r\nG1\r\n \r\n0010\r\n");
  EXPECT_EQ(o.recordSize, 9 + 9 + 35 + 5 + 5 + 35 + 1);
  std::string row = s.records(1, 1);
  ASSERT_EQ(row.size(), 16u + 99u);
  row = row.substr(16);
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(moment(row.substr(1, 8)), (kJanuary2000 + 30) * kMillisecondsPerDay);
  EXPECT_EQ(row[9], 1);
  // Now, to the millisecond, lies today.
  const double now = moment(row.substr(10, 8));
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const double todayNumber = double(today.time_since_epoch().count()) + 719163;  // 1 January 1970 is day 719163
  EXPECT_GE(now, (todayNumber - 1) * kMillisecondsPerDay);
  EXPECT_LT(now, (todayNumber + 2) * kMillisecondsPerDay);
  EXPECT_EQ(row.substr(18, 35), "\x01" + amount("127500"));
  int32_t day = 0;
  std::memcpy(&day, row.data() + 54, 4);
  EXPECT_EQ(row[53], 1);
  EXPECT_EQ(day, kJanuary2000 + 1);
  int32_t age = 0;
  std::memcpy(&age, row.data() + 59, 4);
  EXPECT_EQ(age, 30);
  EXPECT_EQ(row.substr(63, 35), "\x01" + amount("0"));
  EXPECT_EQ(row.substr(98), std::string("\x01", 1));

  o = s.open("SELECT AT, AMOUNT, AT + 1 AS NEXT, -AMOUNT AS OWED FROM moments");
  ASSERT_EQ(o.result, 0) << o.error;
  EXPECT_EQ(s.structure(), "AT\r\nT\r\n0000\r\nAMOUNT\r\nY\r\n0000\r\nNEXT\r\nT\r\n0008\r\nOWED\r\nY\r\n0008\r\n");
  row = s.records(1, 1).substr(16);
  ASSERT_EQ(row.size(), 9u + 35 + 9 + 35);
  // 4 March 2021, 05:06:07.
  const double at = (737853 * kMillisecondsPerDay) + ((5 * 60 + 6) * 60 + 7) * 1000.0;
  EXPECT_EQ(moment(row.substr(1, 8)), at);
  EXPECT_EQ(row.substr(9, 35), "\x01" + amount("12345678"));
  EXPECT_EQ(moment(row.substr(45, 8)), at + kMillisecondsPerDay);
  std::string owed = amount("12345678");
  owed[1] = char(0x84);  // the sign bit beside the four places
  EXPECT_EQ(row.substr(53, 35), "\x01" + owed);
}

TEST_F(SqlLibrary, AHandleThatNamesNothingIsAnEmptyQuery) {
  constexpr int32_t kNone = 987654;
  char error[256];
  std::string buffer(64, 'x');
  int32_t fetched = -1, bytes = -1;
  // A query that is not there never ends: every row asked for, numbered 0, without fields.
  EXPECT_EQ(vantor::sql::dll_sql_GetRecord(kNone, buffer.data(), 1, 5, &fetched, &bytes, error, sizeof error), 0);
  EXPECT_EQ(fetched, 5);
  EXPECT_EQ(bytes, 8 + 5 * 8);
  EXPECT_EQ(buffer.substr(0, 48), "00000005" + std::string(40, '0'));
  EXPECT_EQ(buffer.substr(48), std::string(16, 'x'));
  int32_t records = -1, fields = -1, size = -1;
  EXPECT_EQ(vantor::sql::dll_sql_OpenSQL(kNone, "SELECT 1", &records, &fields, &size, error, sizeof error), 0);
  EXPECT_EQ(records + fields + size, 0);
  char out[64];
  EXPECT_EQ(vantor::sql::dll_sql_ExecSQL(kNone, "DELETE FROM X", nullptr, 0, out, sizeof out), 0);
  EXPECT_STREQ(out, "00000000");
  int32_t length = -1;
  EXPECT_EQ(vantor::sql::dll_sql_GetStructure(kNone, nullptr, &length, error, sizeof error), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(vantor::sql::dll_sql_ReadBlobData(kNone, nullptr, 1, 1, &length, error, sizeof error), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(vantor::sql::dll_sql_CloseSQL(kNone, error, sizeof error), 0);
  EXPECT_EQ(vantor::sql::dll_sql_UnPrepareSQL(kNone, error, sizeof error), 0);
  EXPECT_EQ(vantor::sql::dll_sql_UnPrepareSQL(0, error, sizeof error), 0);
}

TEST_F(SqlLibrary, ParametersReachTheStatementAsValues) {
  const std::string params = paramEntry("N", 1, 1, std::string("O'Brien") + '\0') +
                             paramEntry("BIG", 25, 1, bytesOf<int64_t>(int64_t{1} << 40)) +
                             paramEntry("D", 9, 1, bytesOf<int32_t>(693594)) +
                             paramEntry("EARLY", 9, 1, bytesOf<int32_t>(1)) + paramEntry("OUT", 1, 2, "");
  SqlSession s(db(), params);
  ASSERT_EQ(s.result, 0) << s.prepareError;
  for (const char* sql : {"SELECT NAME FROM people WHERE NAME = @N", "SELECT NAME FROM people WHERE NAME = :N"}) {
    const testing::Opened o = s.open(sql);
    ASSERT_EQ(o.result, 0) << sql << ": " << o.error;
    EXPECT_EQ(o.records, 1) << sql;
  }
  // All eight bytes of a 64-bit parameter count; 30 December 1899 and
  // 1 January 0001 are dates, not nulls.
  testing::Opened o = s.open("SELECT NAME FROM people WHERE AGE = 30 AND @BIG = 1099511627776");
  ASSERT_EQ(o.result, 0) << o.error;
  EXPECT_EQ(o.records, 1);
  o = s.open("SELECT NAME FROM people WHERE AGE = 30 AND ISNULL(@D, FALSE) AND ISNULL(@EARLY, FALSE) AND @EARLY < @D");
  ASSERT_EQ(o.result, 0) << o.error;
  EXPECT_EQ(o.records, 1);
  // An output parameter carries no value: it reads as null.
  o = s.open("SELECT NAME FROM people WHERE ISNULL(@OUT, TRUE)");
  ASSERT_EQ(o.result, 0) << o.error;
  EXPECT_EQ(o.records, 3);
}

// A 64-bit parameter is an integer like any other: it compares with
// numbers and computes with them, whatever its sign and size.
TEST_F(SqlLibrary, SixtyFourBitParametersCompareAndComputeAsIntegers) {
  const std::string params = paramEntry("FIVE", 25, 1, bytesOf<int64_t>(5)) +
                             paramEntry("MINUS", 25, 1, bytesOf<int64_t>(-5)) +
                             paramEntry("HUGE", 25, 1, bytesOf<int64_t>(int64_t{3} << 40));
  SqlSession s(db(), params);
  ASSERT_EQ(s.result, 0) << s.prepareError;
  struct Case {
    const char* sql;
    Rows rows;
  };
  const Case cases[] = {
      {"SELECT NAME FROM people WHERE AGE > :FIVE ORDER BY NAME", {"Alice", "Bob"}},
      {"SELECT NAME FROM people WHERE SALARY > :MINUS ORDER BY NAME", {"Alice", "Bob", "O'Brien"}},
      {"SELECT NAME FROM people WHERE :MINUS < AGE - 40 ORDER BY NAME", {"Bob"}},
      {"SELECT NAME FROM people WHERE AGE < :HUGE AND AGE = 30", {"Alice"}},
      {"SELECT AGE + :FIVE AS A, AGE * :MINUS AS B, SALARY - :FIVE AS C FROM people WHERE AGE = 45",
       {"50|-225|995.5"}},
      {"SELECT NAME FROM people WHERE AGE + :HUGE > :HUGE + 40 AND SALARY + :HUGE > :HUGE", {"Bob"}},
      {"SELECT :MINUS + 1 AS A, :FIVE / 2 AS B FROM people WHERE AGE = 30", {"-4|2.5"}},
  };
  for (const Case& c : cases) {
    const testing::Opened o = s.open(c.sql);
    ASSERT_EQ(o.result, 0) << c.sql << ": " << o.error;
    EXPECT_EQ(testing::decodeRecords(s.records(1, o.records), testing::parseStructure(s.structure())), c.rows)
        << c.sql;
  }
}

TEST_F(SqlLibrary, ValuesCannotWidenAnEngineFilter) {
  // Values that would end a quoted literal of the engine's filter text.
  const std::string text = "x\" .OR. \"1\" = \"1";
  const std::string mixed = "x' .OR. '1' = '1\" .OR. \"1\" = \"1";
  const std::string params = paramEntry("T", 1, 1, text + '\0') + paramEntry("M", 16, 1, mixed + '\0') +
                             paramEntry("B", 15, 1, "a\" .OR. .T. .OR. \"");
  SqlSession s(db(), params);
  ASSERT_EQ(s.result, 0) << s.prepareError;
  for (const char* sql : {"SELECT NAME FROM people WHERE NAME = @T", "SELECT NAME FROM people WHERE NAME = @M",
                          "SELECT NAME FROM people WHERE NAME = @B", "SELECT NAME FROM people WHERE NAME = :T AND AGE > 1"}) {
    const testing::Opened o = s.open(sql);
    ASSERT_EQ(o.result, 0) << sql << ": " << o.error;
    EXPECT_EQ(o.records, 0) << sql;
  }
  // A filter applied for one statement is lifted before the next one.
  testing::Opened o = s.open("SELECT NAME FROM people WHERE AGE = 30");
  EXPECT_EQ(o.records, 1);
  o = s.open("SELECT NAME FROM people");
  EXPECT_EQ(o.records, 3);
  // Conditions the engine reads differently stay with the statement: a
  // blank number is null here, 0 for the engine.
  o = s.open("SELECT NAME FROM people WHERE BORN < #1/1/1990#");
  EXPECT_EQ(o.records, 1);
}

TEST_F(SqlLibrary, TableNamesResolveInTheDatabaseFolder) {
  // PACK, ZAP and REINDEX find their tables in the same folder, by the same rules.
  {
    SqlSession maintenance(db());
    int32_t packed = 1;
    maintenance.exec("PACK TABLE 'sub/other.dbf'", {}, &packed);
    EXPECT_EQ(packed, 0);
    const std::string refused = maintenance.exec("ZAP TABLE [../other]", {}, &packed);
    EXPECT_EQ(packed, 1);
    EXPECT_NE(refused.find("Code: 605"), std::string::npos) << refused;
  }

  SqlSession s(db());
  EXPECT_EQ(s.open("SELECT * FROM PEOPLE").records, 3) << "file names match whatever their case";
  testing::Opened o = s.open("SELECT * FROM [sub/other]");
  EXPECT_EQ(o.result, 1);
  EXPECT_NE(o.error.find("Code: 526"), std::string::npos) << o.error;
  o = s.open("SELECT * FROM [../" + std::filesystem::path(db()).filename().string() + "/people]");
  EXPECT_EQ(o.result, 1) << "a name cannot leave the folder";
  o = s.open("SELECT CODE FROM 'sub/other.dbf'");
  ASSERT_EQ(o.result, 0) << o.error;
  EXPECT_EQ(o.records, 1);
  o = s.open("SELECT * FROM X [* TABLENAME: sub/other.dbf, ALIAS: X *]");
  ASSERT_EQ(o.result, 0) << o.error;
  EXPECT_EQ(o.records, 1);

  const std::string workingDirectory = std::filesystem::current_path().string();
  int32_t result = 0;
  const std::string rows = s.exec("CREATE TABLE made (A CHARACTER(10), B BOOLEAN)", {}, &result);
  EXPECT_EQ(result, 0) << rows;
  EXPECT_TRUE(std::filesystem::exists(folder_->file("made.dbf")));
  EXPECT_FALSE(std::filesystem::exists(workingDirectory + "/made.dbf"));
}

TEST_F(SqlLibrary, FailuresGiveTheirTextsAndKeepPasswordsOut) {
  SqlSession s(db(), {}, {}, "prep-secret");
  char error[4096];
  int32_t records = 0, fields = 0, size = 0;
  EXPECT_EQ(vantor::sql::dll_sql_OpenSQL(s.query, "SELEC NAME FROM people", &records, &fields, &size, error,
                                         sizeof error),
            1);
  const std::string text = error;
  EXPECT_EQ(text.rfind("VantorSQL Error. Code: 573. Syntax Error: ", 0), 0u) << text;
  EXPECT_NE(text.find("syntax error at line : 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Code: 610. OpenSQL: "), std::string::npos) << text;
  EXPECT_NE(text.find("Code: 612. SQL error: "), std::string::npos) << text;
  // A capacity of 1 gives an empty text; none gives no text; the result is 1 both times.
  error[0] = 'x';
  EXPECT_EQ(vantor::sql::dll_sql_OpenSQL(s.query, "SELEC", &records, &fields, &size, error, 1), 1);
  EXPECT_EQ(error[0], '\0');
  EXPECT_EQ(vantor::sql::dll_sql_OpenSQL(s.query, "SELEC", &records, &fields, &size, nullptr, 0), 1);

  int32_t result = 0;
  const std::string out = s.exec("CREATE DATABASE 'newdb' PASSWORD 'geheim3' 'geheim3'", {}, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out.find("geheim3"), std::string::npos) << out;
  EXPECT_EQ(s.exec("SELECT NAME FROM people", {}, &result), "00000003");
  EXPECT_EQ(result, 0);
}

TEST_F(SqlLibrary, StatementsOfOneTextRunInTurn) {
  SqlSession s(db());
  testing::Opened o = s.open("SELECT NAME FROM people WHERE AGE = 30;\r\nSELECT NAME FROM people");
  ASSERT_EQ(o.result, 0) << o.error;
  EXPECT_EQ(o.records, 3);
  o = s.open("SELECT NAME FROM people;\nSELECT NAME FROM people WHERE AGE = 45");
  ASSERT_EQ(o.result, 0) << o.error;
  EXPECT_EQ(o.records, 1);
  o = s.open("SELECT NAME FROM people; SELECT NAME FROM people");
  EXPECT_EQ(o.result, 1) << "a ';' inside a line does not end a statement";
}

TEST_F(SqlLibrary, ScalarSubqueriesAreValuesNotText) {
  SqlSession s(db());
  const testing::Opened o =
      s.open("SELECT NAME, (SELECT NAME FROM people WHERE AGE = 0) AS S FROM people WHERE AGE > 0");
  ASSERT_EQ(o.result, 0) << o.error;
  EXPECT_EQ(o.records, 2);
  EXPECT_EQ(testing::textColumn(s.records(1, 2), {20, 20}, 1), (std::vector<std::string>{"O'Brien", "O'Brien"}));
}

TEST_F(SqlLibrary, UserFunctionsOfTheQuery) {
  SqlSession s(db());
  testing::Opened o = s.open("SELECT NAME, DTOC(SALARY) AS D FROM people WHERE BORN = STOD('20000101')");
  ASSERT_EQ(o.result, 0) << o.error;
  EXPECT_EQ(o.records, 1);
  EXPECT_EQ(testing::textColumn(s.records(1, 1), {20, 255}, 1), std::vector<std::string>{"12.75"});
  o = s.open("SELECT NAME FROM people WHERE CTOD(1.5) = 1");
  EXPECT_EQ(o.result, 1);
  EXPECT_NE(o.error.find("Code: 519"), std::string::npos) << o.error;
}

TEST_F(SqlLibrary, MemoColumnsCarryTheirRecordAndReadAsBlobs) {
  SqlSession s(db());
  const testing::Opened o = s.open("SELECT NAME, NOTES FROM people");
  ASSERT_EQ(o.result, 0) << o.error;
  EXPECT_EQ(s.structure(), "NAME\r\nC\r\n0014\r\nNOTES\r\nM\r\n0000\r\n");
  EXPECT_EQ(s.blob(1, 2), "memo one");
  EXPECT_EQ(s.blob(3, 2), std::string(300, 'x'));
  EXPECT_EQ(s.blob(2, 2), "");
  EXPECT_EQ(s.blob(4, 2), "") << "beyond the last row";
}

}  // namespace
}  // namespace mxesql
