// The caller shares the engine and its one current work area: an area it
// selects between two calls into the library must not take the statement's
// reads and writes.
#include <gtest/gtest.h>

#include "dbf_fixture.h"
#include "record_rows.h"
#include "engine/mxe_engine.h"
#include "sql_session.h"

namespace mxesql {
namespace {

namespace zr = vantor::zr;

std::vector<int32_t> quantities(const std::string& file) {
  std::vector<int32_t> values;
  const int16_t area = zr::zr_Use(file.c_str(), "CHECK", ZR_OPEN_SHARED, ZR_TABLE_FOX);
  if (area <= 0) return values;
  for (zr::zr_GoTop(); zr::zr_Eof() == 0; zr::zr_Skip(1)) values.push_back(zr::zr_GetLong("QTY"));
  zr::zr_Close();
  return values;
}

TEST(SqlEngineAreas, AnAreaTheCallerSelectsBetweenStatementsTakesNoneOfTheirWork) {
  ASSERT_TRUE(vantor::LoadEngineOnce());
  ASSERT_TRUE(testing::loadSqlLibrary());
  testing::TempFolder folder;
  ASSERT_TRUE(testing::runPython(folder.path(), R"(
for name, qty in [('t.dbf', 1), ('other.dbf', 50)]:
    t = dbf.Table(name, 'ID N(3,0); QTY N(5,0)', dbf_type='vfp')
    t.open(dbf.READ_WRITE)
    for i in range(1, 5):
        t.append((i, qty))
    t.close()
)"));
  {
    testing::SqlSession session(folder.path());
    ASSERT_EQ(session.result, 0) << session.prepareError;
    EXPECT_EQ(session.exec("UPDATE t SET QTY = QTY + 1"), "00000004");
    // The caller's own table, current while the library keeps t open.
    const int16_t other = zr::zr_Use(folder.file("other.dbf").c_str(), "OTHER", ZR_OPEN_SHARED, ZR_TABLE_FOX);
    ASSERT_GT(other, 0);
    EXPECT_EQ(session.exec("UPDATE t SET QTY = QTY + 10 WHERE ID MOD 2 = 0"), "00000002");
    const auto opened = session.open("SELECT QTY FROM t WHERE QTY > 5");
    EXPECT_EQ(opened.result, 0) << opened.error;
    EXPECT_EQ(opened.records, 2);
    zr::zr_Select(other);
    zr::zr_Close();
  }
  EXPECT_EQ(quantities(folder.file("t.dbf")), (std::vector<int32_t>{2, 12, 2, 12}));
  EXPECT_EQ(quantities(folder.file("other.dbf")), (std::vector<int32_t>{50, 50, 50, 50}));
}

TEST(SqlEngineAreas, SettingsTheCallerChangesBetweenStatementsAreSetAgainForTheNext) {
  // The engine's settings are asked before they are set: a century or date
  // format the caller (or another connection) changed is set back for the
  // statement, not taken for the one the statement before left.
  ASSERT_TRUE(vantor::LoadEngineOnce());
  ASSERT_TRUE(testing::loadSqlLibrary());
  testing::TempFolder folder;
  ASSERT_TRUE(testing::runPython(folder.path(), R"(
t = dbf.Table('t.dbf', 'ID N(3,0); BORN D', dbf_type='vfp')
t.open(dbf.READ_WRITE)
t.append((1, datetime.date(1999, 12, 31)))
t.append((2, datetime.date(2000, 1, 1)))
t.close()
)"));
  testing::SqlSession session(folder.path());
  ASSERT_EQ(session.result, 0) << session.prepareError;
  for (int round = 0; round < 2; ++round) {
    const auto opened = session.open("SELECT ID FROM t WHERE BORN >= #01/01/2000#");
    ASSERT_EQ(opened.result, 0) << opened.error;
    EXPECT_EQ(opened.records, 1);
    EXPECT_NE(zr::zr_GetCentury(), 0) << "round " << round;
    EXPECT_EQ(zr::zr_GetDateFormat(), ZR_DATE_STORED) << "round " << round;
    zr::zr_SetCentury(0);
    zr::zr_SetDateFormat(ZR_DATE_GERMAN);
  }
}

TEST(SqlEngineAreas, AWhereSetInTheEngineHoldsForItsOwnStatementOnly) {
  // A statement's WHERE that the engine answers stays on the table's work
  // area after the statement, until the next statement replaces it or is
  // about to read the table. No later statement may see it, also when the
  // caller has set queries to add up between two statements.
  ASSERT_TRUE(vantor::LoadEngineOnce());
  ASSERT_TRUE(testing::loadSqlLibrary());
  testing::TempFolder folder;
  ASSERT_TRUE(testing::runPython(folder.path(), R"(
t = dbf.Table('t.dbf', 'ID N(3,0); QTY N(5,0)', dbf_type='vfp')
t.open(dbf.READ_WRITE)
for i in range(1, 5):
    t.append((i, 1))
t.close()
)"));
  const int16_t area = zr::zr_Use(folder.file("t.dbf").c_str(), "TAGS", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX);
  ASSERT_GT(area, 0);
  ASSERT_GT(zr::zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
  zr::zr_Close();
  {
    testing::SqlSession session(folder.path());
    ASSERT_EQ(session.result, 0) << session.prepareError;
    const auto count = [&](const std::string& sql) {
      const auto opened = session.open(sql);
      EXPECT_EQ(opened.result, 0) << sql << ": " << opened.error;
      return opened.records;
    };
    struct Step {
      const char* sql;
      int32_t rows;
    };
    const Step steps[] = {
        {"SELECT ID FROM t WHERE ID = 2", 1}, {"SELECT ID FROM t", 4},
        {"SELECT ID FROM t WHERE ID = 3", 1}, {"SELECT ID FROM t WHERE ID = 99", 0},
        {"SELECT ID FROM t WHERE ID >= 2", 3}, {"SELECT ID FROM t WHERE ID = 1", 1},
        {"SELECT COUNT(*) AS N FROM t", 1},
    };
    for (const Step& step : steps) EXPECT_EQ(count(step.sql), step.rows) << step.sql;
    // The setting's value is the data word itself.
    zr::zr_SysProp(ZR_SYSPROP_SET_ADDITIVE, reinterpret_cast<void*>(intptr_t{1}));
    EXPECT_EQ(count("SELECT ID FROM t WHERE ID = 2"), 1);
    EXPECT_EQ(count("SELECT ID FROM t WHERE ID = 3"), 1);
    zr::zr_SysProp(ZR_SYSPROP_SET_ADDITIVE, nullptr);
    EXPECT_EQ(count("SELECT ID FROM t WHERE ID = 4"), 1);
    // A change without a WHERE after one with: every record.
    EXPECT_EQ(session.exec("UPDATE t SET QTY = QTY + 1 WHERE ID = 2"), "00000001");
    EXPECT_EQ(session.exec("UPDATE t SET QTY = QTY + 10"), "00000004");
  }
  EXPECT_EQ(quantities(folder.file("t.dbf")), (std::vector<int32_t>{11, 12, 11, 11}));
}

// A statement that names one table twice, prepared once and run again and
// again, opens its tables in its first run and takes them again in every
// later one. Before, each run left one more work area open until run 255
// found the engine full (3400, "Maximum files exceeded") and no other caller
// of the process could open a table while the statement stayed prepared.
TEST(SqlEngineAreas, AStatementRunAgainAndAgainOpensItsTablesInItsFirstRunOnly) {
  ASSERT_TRUE(vantor::LoadEngineOnce());
  ASSERT_TRUE(testing::loadSqlLibrary());
  testing::TempFolder folder;
  ASSERT_TRUE(testing::runPython(folder.path(), R"(
for name in ['t.dbf', 'other.dbf']:
    t = dbf.Table(name, 'ID N(3,0); QTY N(5,0); NXT N(3,0)', dbf_type='vfp')
    t.open(dbf.READ_WRITE)
    for i in range(1, 6):
        t.append((i, i * 10, i + 1))
    t.close()
)"));
  struct Shape {
    const char* name;
    const char* sql;
    testing::Rows rows;
  };
  // Each shape's two mentions read the table at two places at once.
  const Shape shapes[] = {
      {"self-join", "SELECT a.ID, b.QTY FROM t a JOIN t b ON a.NXT = b.ID", {"1|20", "2|30", "3|40", "4|50"}},
      {"IN subquery on the same table", "SELECT ID FROM t WHERE ID IN (SELECT ID FROM t WHERE QTY > 30)", {"4", "5"}},
      {"UNION over one table", "SELECT ID FROM t WHERE ID < 2 UNION SELECT ID FROM t WHERE ID > 4", {"1", "5"}},
      {"scalar subquery on the outer table", "SELECT ID, (SELECT MAX(QTY) FROM t) AS M FROM t WHERE ID < 3",
       {"1|50", "2|50"}},
  };
  constexpr int kRuns = 1000;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    testing::SqlSession session(folder.path());
    ASSERT_EQ(session.result, 0) << session.prepareError;
    for (int run = 1; run <= kRuns; ++run) {
      const testing::Opened opened = session.open(shape.sql);
      if (opened.result != 0) {
        ADD_FAILURE() << "run " << run << ": " << opened.error;
        break;
      }
      if (run == 1 || run == kRuns) {
        EXPECT_EQ(testing::decodeRecords(session.records(1, opened.records), testing::parseStructure(session.structure())),
                  shape.rows)
            << "run " << run;
      }
      session.close();
    }
    // The statement still prepared holds one table per mention, the lowest
    // work areas; the caller's own table opens beside them.
    const int16_t other = zr::zr_Use(folder.file("other.dbf").c_str(), "OTHER", ZR_OPEN_SHARED, ZR_TABLE_FOX);
    EXPECT_GT(other, 0);
    EXPECT_LE(other, 3);
    if (other > 0) {
      zr::zr_Select(other);
      zr::zr_Close();
    }
  }
}

}  // namespace
}  // namespace mxesql
