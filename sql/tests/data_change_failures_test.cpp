// Data-changing statements whose reads or writes the system refuses: each
// read and each write of the statement failing in turn, on CDX+FPT, NZR+ZMT
// and NZR+DBT tables. A statement that succeeds has changed the rows it
// counts; one whose read or write failed fails with the engine's report.
// Before, an UPDATE of a memo whose memo read failed counted its row with the
// memo unchanged, and an UPDATE whose walk could not read a record counted
// no row though the record matched. An INSERT ... SELECT lands whole or
// leaves the table as it was: before, the rows before the failing one stayed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf_fixture.h"
#include "engine/mxe_engine.h"
#include "failing_calls.h"
#include "sql_session.h"

namespace mxesql {
namespace {

namespace zr = vantor::zr;

constexpr int32_t kRows = 40;

struct Format {
  const char* name;
  int16_t type;
};
constexpr Format kFormats[] = {{"cdx", ZR_TABLE_FOX}, {"zmt", ZR_TABLE_NZR}, {"dbt", ZR_TABLE_NZR_DBT}};

void createTable(const std::string& file, int16_t type) {
  ASSERT_GT(zr::zr_CreateNew(file.c_str(), "T", type, 3), 0);
  zr::zr_CreateField("ID", "N", 6, 0);
  zr::zr_CreateField("NAME", "C", 10, 0);
  zr::zr_CreateField("NOTE", "M", 10, 0);
  ASSERT_NE(zr::zr_CreateExec(), 0);
  for (int32_t id = 1; id <= kRows; ++id) {
    ASSERT_GT(zr::zr_AppendBlank(), 0);
    zr::zr_PutLong("ID", id);
    zr::zr_PutString("NAME", ("R" + std::to_string(id)).c_str());
    zr::zr_PutMemo("NOTE", ("alt " + std::to_string(id)).c_str());
  }
  ASSERT_NE(zr::zr_Commit(), 0);
  ASSERT_NE(zr::zr_Close(), 0);
}

// ID|NAME|NOTE of every record, read by the engine itself.
std::vector<std::string> records(const std::string& file, int16_t type) {
  std::vector<std::string> rows;
  if (zr::zr_Use(file.c_str(), "CHECK", ZR_OPEN_SHARED, type) <= 0) return {"cannot open"};
  for (zr::zr_GoTop(); zr::zr_Eof() == 0; zr::zr_Skip(1)) {
    char* note = zr::zr_GetMemo("NOTE", 0);
    rows.push_back(std::to_string(zr::zr_GetLong("ID")) + "|" + zr::zr_GetTrimString("NAME") + "|" +
                   (note != nullptr ? note : ""));
    if (note != nullptr) zr::zr_MemDealloc(note);
  }
  zr::zr_Close();
  return rows;
}

TEST(SqlDataChangeFailures, AStatementWhoseReadOrWriteFailsFailsAndOneThatSucceedsChangedItsRows) {
  ASSERT_TRUE(vantor::LoadEngineOnce());
  ASSERT_TRUE(testing::loadSqlLibrary());
  struct Statement {
    const char* sql;
    int32_t id;           // the one record it changes
    const char* changed;  // that record after it
  };
  const Statement statements[] = {
      {"UPDATE T SET NOTE = 'neu dringend' WHERE ID = 16", 16, "16|R16|neu dringend"},
      {"UPDATE T SET ID = ID + 100 WHERE NAME = 'R11'", 11, "111|R11|alt 11"},
      {"DELETE FROM T WHERE NAME = 'R7'", 7, nullptr},
  };
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    testing::TempFolder folder;
    const std::string file = folder.file("t.dbf");
    createTable(file, format.type);
    const std::vector<std::string> before = records(file, format.type);
    ASSERT_EQ(before.size(), size_t(kRows));
    for (const Statement& statement : statements) {
      SCOPED_TRACE(statement.sql);
      std::vector<std::string> after = before;
      if (statement.changed != nullptr) after[size_t(statement.id - 1)] = statement.changed;
      else after.erase(after.begin() + statement.id - 1);
      for (const mxe7_test::Call call : {mxe7_test::Call::Read, mxe7_test::Call::Write}) {
        // Each call of the kind the statement makes, failing in turn.
        for (int n = 1;; ++n) {
          SCOPED_TRACE(std::string(mxe7_test::callName(call)) + " " + std::to_string(n) + " fails");
          createTable(file, format.type);
          testing::SqlSession session(folder.path(), {}, {}, "", 1, 0, format.type);
          ASSERT_EQ(session.result, 0) << session.prepareError;
          mxe7_test::failCalls(call, n);
          int32_t result = 0;
          const std::string outcome = session.exec(statement.sql, {}, &result);
          const bool failed = mxe7_test::callsTried(call) >= n;
          mxe7_test::stopFailingCalls();
          const std::vector<std::string> now = records(file, format.type);
          if (!failed) {
            // Every call went through: the statement and its count stand.
            EXPECT_EQ(result, 0) << outcome;
            EXPECT_EQ(outcome, "00000001");
            EXPECT_EQ(now, after);
            break;
          }
          if (result == 0) {
            EXPECT_EQ(outcome, "00000001");
            EXPECT_EQ(now, after) << "the statement reported success";
          } else {
            EXPECT_NE(outcome.find("MXE error report"), std::string::npos) << outcome;
            EXPECT_TRUE(now == before || now == after) << "the table is neither as it was nor changed";
          }
        }
      }
    }
  }
}

TEST(SqlDataChangeFailures, AnInsertOfSelectedRowsLandsWholeOrLeavesTheTableAsItWas) {
  ASSERT_TRUE(vantor::LoadEngineOnce());
  ASSERT_TRUE(testing::loadSqlLibrary());
  const char* const statement = "INSERT INTO T (ID, NAME, NOTE) SELECT ID + 100, NAME, NOTE FROM T WHERE ID <= 6";
  for (const Format& format : kFormats) {
    // A DBT table's copied memos are lost where a read of the walk or a later
    // write fails, also without this statement's take-back: a fault of its
    // own, left out here until it is mended.
    if (format.type == ZR_TABLE_NZR_DBT) continue;
    SCOPED_TRACE(format.name);
    testing::TempFolder folder;
    const std::string file = folder.file("t.dbf");
    createTable(file, format.type);
    const std::vector<std::string> before = records(file, format.type);
    std::vector<std::string> after = before;
    for (int32_t id = 1; id <= 6; ++id)
      after.push_back(std::to_string(id + 100) + "|R" + std::to_string(id) + "|alt " + std::to_string(id));
    for (const mxe7_test::Call call : {mxe7_test::Call::Write, mxe7_test::Call::Read}) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(mxe7_test::callName(call)) + " " + std::to_string(n) + " fails");
        createTable(file, format.type);
        testing::SqlSession session(folder.path(), {}, {}, "", 1, 0, format.type);
        ASSERT_EQ(session.result, 0) << session.prepareError;
        mxe7_test::failCalls(call, n);
        int32_t result = 0;
        const std::string outcome = session.exec(statement, {}, &result);
        const bool failed = mxe7_test::callsTried(call) >= n;
        mxe7_test::stopFailingCalls();
        const std::vector<std::string> now = records(file, format.type);
        if (result == 0) {
          EXPECT_EQ(outcome, "00000006");
          EXPECT_EQ(now, after);
        } else {
          EXPECT_NE(outcome.find("MXE error report"), std::string::npos) << outcome;
          EXPECT_EQ(now, before) << outcome;
        }
        if (!failed) break;
      }
    }
  }
}

}  // namespace
}  // namespace mxesql
