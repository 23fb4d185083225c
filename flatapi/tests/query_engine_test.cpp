// The query dataset in local access over the SQL engine itself, on tables
// that python3-dbf wrote: results of a single column, whatever gives it
// (a field of each type, an aggregate, a computed value), open and read.
#include <chrono>
#include <cstring>
#include <string>

#include "query_fixture.h"
#include "run_command.h"

namespace flat_test {
namespace {

constexpr char kSqlEngine[] = SQL_ENGINE;

class QueryOverTheSqlEngine : public LocalQueryTest<kSqlEngine> {
 protected:
  void SetUp() override {
    LocalQueryTest::SetUp();
    const std::string script = (folder() / "tables.py").string();
    FILE* out = std::fopen(script.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("import dbf, datetime, os, sys\n"
               "os.chdir(sys.argv[1])\n"
               "t = dbf.Table('kinds.dbf', 'NAME C(8); AGE N(3,0); RATE N(8,2); BORN D; OK L; NOTE M; DBL B;"
               " AT T; AMT Y', dbf_type='vfp')\n"
               "t.open(dbf.READ_WRITE)\n"
               "t.append(('Anna', 34, 1.25, datetime.date(2000, 1, 1), True, 'a note', 2.5,"
               " datetime.datetime(2000, 1, 1, 12, 30), 1234.5678))\n"
               "t.append(('Bernd', 51, -3.5, datetime.date(1999, 12, 31), False, 'more', -0.125, None, 0))\n"
               "t.close()\n"
               "t = dbf.Table('pictures.dbf', 'ID N(3,0); PIC P; GEN G', dbf_type='fp')\n"
               "t.open(dbf.READ_WRITE)\n"
               "t.append((1,))\n"
               "t.close()\n",
               out);
    std::fclose(out);
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + script + "' '" + folder().string() + "' 2>&1"), "");
    clearFailures();
  }

  // The first row's value as text, by the column's letter.
  std::string firstValue() {
    kr_sql_First(query_);
    const std::string letter = kr_sql_FieldType(query_, 1);
    if (letter == "I") return std::to_string(kr_sql_GetInteger(query_, 1));
    if (letter == "N" || letter == "F") {
      char text[32];
      std::snprintf(text, sizeof text, "%g", kr_sql_GetDouble(query_, 1));
      return text;
    }
    if (letter == "L") return kr_sql_GetBoolean(query_, 1) ? "true" : "false";
    if (letter == "D" || letter == "T") return std::to_string(kr_sql_GetDate(query_, 1));
    if (letter == "Y") {
      char text[32];
      std::snprintf(text, sizeof text, "%.4f", kr_sql_GetDouble(query_, 1));
      return text;
    }
    if (letter == "M" || letter == "B" || letter == "P") return std::to_string(kr_sql_GetBlobLength(query_, 1)) + " bytes";
    char text[8];
    const int32_t size = kr_sql_GetString(query_, 1, text, sizeof text);
    return std::string(text, size_t(size));
  }
};

TEST_F(QueryOverTheSqlEngine, EverySingleColumnResultOpensAndReads) {
  struct Case {
    const char* sql;
    const char* letter;
    std::string value;
  };
  const Case cases[] = {
      {"SELECT COUNT(*) AS N FROM kinds", "I", "2"},
      {"SELECT MAX(NAME) AS M FROM kinds", "C", "Bernd   "},
      {"SELECT SUM(RATE) AS S FROM kinds", "N", "-2.25"},
      {"SELECT AGE * 2 AS A FROM kinds", "I", "68"},
      {"SELECT RATE * 2 AS R FROM kinds", "N", "2.5"},
      {"SELECT AGE > 40 AS OLD FROM kinds", "L", "false"},
      {"SELECT NAME FROM kinds", "C", "Anna    "},
      {"SELECT AGE FROM kinds", "I", "34"},
      {"SELECT RATE FROM kinds", "N", "1.25"},
      {"SELECT BORN FROM kinds", "D", "630822816000000000"},
      {"SELECT OK FROM kinds", "L", "true"},
      {"SELECT NOTE FROM kinds", "M", "6 bytes"},
      {"SELECT DBL FROM kinds", "N", "2.5"},
      {"SELECT PIC FROM pictures", "P", "0 bytes"},
      {"SELECT GEN FROM pictures", "B", "0 bytes"},
      // Moments and amounts, computed or FoxPro's T and Y fields, carry
      // their values: a moment its time of day, an amount its four decimals.
      {"SELECT BORN + 30 AS D30 FROM kinds", "T", "630848736000000000"},
      {"SELECT CAST(BORN + 1 AS DATE) AS D1 FROM kinds", "D", "630823680000000000"},
      {"SELECT AT FROM kinds", "T", "630823266000000000"},
      {"SELECT AMT FROM kinds", "Y", "1234.5678"},
      {"SELECT CAST(RATE AS CURRENCY) AS C FROM kinds", "Y", "1.2500"},
      {"SELECT -AMT AS OWED FROM kinds", "Y", "-1234.5678"},
      // As wide as the text of any double: more than 300 characters.
      {"SELECT FORMAT('%.2f', RATE) AS F FROM kinds", "C", "1.25    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ASSERT_GT(open(c.sql), 0) << error_;
    ASSERT_EQ(kr_sql_FieldCount(query_), 1);
    EXPECT_STREQ(kr_sql_FieldType(query_, 1), c.letter);
    EXPECT_EQ(firstValue(), c.value);
    kr_sql_Close(query_);
  }
  // NOW, read as .NET ticks, is the moment of the statement.
  const auto ticksNow = [] {
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since1970).count() * 10'000 + 621355968000000000;
  };
  const int64_t before = ticksNow();
  ASSERT_GT(open("SELECT NOW AS N FROM pictures"), 0) << error_;
  EXPECT_STREQ(kr_sql_FieldType(query_, 1), "T");
  kr_sql_First(query_);
  const int64_t now = kr_sql_GetDate(query_, 1);
  // Local time may lie a day either side of universal time.
  EXPECT_GT(now, before - 864'000'000'000 - 10'000'000);
  EXPECT_LT(now, ticksNow() + 864'000'000'000 + 10'000'000);
  kr_sql_Close(query_);
  EXPECT_TRUE(failures().empty()) << lastFailure();
}

// A closed query has no rows: kr_sql_RecCount answered the count of the
// result it had before kr_sql_Close.
TEST_F(QueryOverTheSqlEngine, AClosedQueryCountsNoRows) {
  ASSERT_GT(open("SELECT NAME FROM kinds"), 0) << error_;
  EXPECT_EQ(kr_sql_RecCount(query_), 2);
  kr_sql_Close(query_);
  EXPECT_EQ(kr_sql_RecCount(query_), 0);
  ASSERT_GT(open("SELECT NAME FROM kinds WHERE AGE > 40"), 0) << error_;
  EXPECT_EQ(kr_sql_RecCount(query_), 1);
  kr_sql_Close(query_);
  EXPECT_EQ(kr_sql_RecCount(query_), 0);
  EXPECT_TRUE(failures().empty()) << lastFailure();
}

// A blob parameter whose data pointer is null while its size says there
// are bytes is refused and keeps its value. Before, it became an empty blob
// without a word, and the statement wrote nothing where the caller meant
// its 100 bytes.
TEST_F(QueryOverTheSqlEngine, ABlobParameterWithoutItsBytesIsRefused) {
  kr_sql_SetSQL(query_, "UPDATE kinds SET NOTE = :P WHERE NAME = 'Anna'");
  kr_sql_SetParamBlob(query_, "P", "abc", 3);
  kr_sql_SetParamBlob(query_, "P", nullptr, 100);
  EXPECT_EQ(lastFailure(), "No data was given for the 100 bytes of the blob parameter P");
  const char* text = nullptr;
  EXPECT_EQ(kr_sql_ExecSQL(query_, &text), 0);
  EXPECT_EQ(text, nullptr) << text;
  ASSERT_GT(open("SELECT NOTE FROM kinds WHERE NAME = 'Anna'"), 0) << error_;
  EXPECT_EQ(firstValue(), "3 bytes");
  kr_sql_Close(query_);
  // No bytes and a size of 0 is an empty blob.
  clearFailures();
  kr_sql_SetParamBlob(query_, "E", nullptr, 0);
  EXPECT_TRUE(failures().empty()) << lastFailure();
}

// A value read through a type narrower than its own is refused (6200),
// never wrapped into another number: before, kr_sql_GetInteger of a 64-bit
// sum delivered as N (41,706,200,000) answered -1,243,472,960 and a float
// beyond 32 bits whatever its low bits were, and kr_sql_GetParamInteger
// wrapped a float parameter the same way.
TEST_F(QueryOverTheSqlEngine, NarrowGettersRefuseValuesTheirTypeCannotHold) {
  struct Case {
    const char* sql;
    int32_t value;  // what kr_sql_GetInteger answers
    int32_t code;   // the failure it reports, 0 for none
  };
  const Case cases[] = {
      {"SELECT SUM(AGE * 10000000000) AS S FROM kinds", 0, 6200},  // 850,000,000,000 as N
      {"SELECT AGE * 100000000.0 AS A FROM kinds", 0, 6200},
      {"SELECT 0 - AGE * 100000000.0 AS A FROM kinds", 0, 6200},
      {"SELECT RATE * 1000000000000.0 AS R FROM kinds", 0, 6200},
      {"SELECT AGE * 0 + 2147483647.0 AS A FROM kinds", 2147483647, 0},
      {"SELECT RATE * 2 AS R FROM kinds", 3, 0},                        // 2.5 rounds away from zero
      {"SELECT SUM(AGE) AS S FROM kinds", 85, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ASSERT_GT(open(c.sql), 0) << error_;
    kr_sql_First(query_);
    clearFailures();
    EXPECT_EQ(kr_sql_GetInteger(query_, 1), c.value);
    EXPECT_EQ(failures().empty() ? 0 : failures().back().code, c.code) << lastFailure();
    kr_sql_Close(query_);
  }

  const std::pair<double, int32_t> params[] = {{1e12, 0}, {-2147483649.0, 0}, {-2147483648.0, -2147483647 - 1},
                                               {12.5, 13}};
  for (const auto& [value, read] : params) {
    SCOPED_TRACE(value);
    clearFailures();
    kr_sql_SetParamFloat(query_, "P", value);
    EXPECT_EQ(kr_sql_GetParamInteger(query_, "P"), read);
    EXPECT_EQ(failures().empty() ? 0 : failures().back().code, read == 0 ? 6200 : 0) << lastFailure();
  }
}

}  // namespace
}  // namespace flat_test
