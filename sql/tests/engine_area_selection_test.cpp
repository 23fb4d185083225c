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

}  // namespace
}  // namespace mxesql
