// The caller shares the engine and its one current work area: an area it
// selects between two calls into the library must not take the statement's
// reads and writes.
#include <gtest/gtest.h>

#include "dbf_fixture.h"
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

}  // namespace
}  // namespace mxesql
