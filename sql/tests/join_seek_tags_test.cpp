// A join seeks through a tag of the inner table only when the tag holds a
// key for every record: a unique tag keeps the first record of each key and
// a tag with a FOR condition leaves records out, so a join through either
// would lose rows. The other records are then found through a memory index.
#include <gtest/gtest.h>

#include <algorithm>

#include "dbf_fixture.h"
#include "engine/mxe_engine.h"
#include "record_rows.h"
#include "sql_session.h"

namespace mxesql {
namespace {

namespace zr = vantor::zr;

TEST(SqlJoinSeeks, ATagThatLeavesRecordsOutIsNotSought) {
  ASSERT_TRUE(vantor::LoadEngineOnce());
  ASSERT_TRUE(testing::loadSqlLibrary());
  struct Case {
    const char* name;
    int16_t options;
    const char* condition;
  };
  const Case cases[] = {{"unique", 1, nullptr}, {"for", 0, "NAME <> 'B'"}, {"plain", 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    ASSERT_TRUE(testing::runPython(folder.path(), R"(
g = dbf.Table('goods.dbf', 'ID N(3,0); NAME C(4)', dbf_type='vfp')
g.open(dbf.READ_WRITE)
for row in [(1, 'A'), (1, 'B'), (2, 'C'), (2, 'D'), (3, 'E'), (4, 'F')]:
    g.append(row)
g.close()
s = dbf.Table('sales.dbf', 'GID N(3,0)', dbf_type='vfp')
s.open(dbf.READ_WRITE)
for row in [(1,), (2,), (3,)]:
    s.append(row)
s.close()
)"));
    const std::string goods = folder.file("goods.dbf");
    ASSERT_GT(zr::zr_Use(goods.c_str(), "TAGGED", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
    ASSERT_NE(zr::zr_IndexTag(nullptr, "ID", "ID", c.options, 0, c.condition), 0);
    zr::zr_Close();
    testing::SqlSession session(folder.path());
    const testing::Opened o = session.open("SELECT s.GID, g.NAME FROM sales s JOIN goods g ON s.GID = g.ID ORDER BY 2");
    ASSERT_EQ(o.result, 0) << o.error;
    EXPECT_EQ(testing::decodeRecords(session.records(1, o.records), testing::parseStructure(session.structure())),
              (testing::Rows{"1|A", "1|B", "2|C", "2|D", "3|E"}));
  }
}

// A join that seeks a few times goes through the inner table's tag; one that
// seeks for most of the inner records reads them once into a memory index
// instead. Either way every record of a key is found, however many share it.
TEST(SqlJoinSeeks, TagAndMemoryIndexFindTheSameRows) {
  ASSERT_TRUE(vantor::LoadEngineOnce());
  ASSERT_TRUE(testing::loadSqlLibrary());
  constexpr int kGoods = 40;
  constexpr int kPerKey = 4;
  for (const int sales : {2, 30}) {
    SCOPED_TRACE(sales);
    testing::TempFolder folder;
    ASSERT_TRUE(testing::runPython(folder.path(), "sales = " + std::to_string(sales) + R"(
g = dbf.Table('goods.dbf', 'ID N(3,0); NAME C(4)', dbf_type='vfp')
g.open(dbf.READ_WRITE)
for i in range(40):
    g.append((i // 4, 'N%d' % i))
g.close()
s = dbf.Table('sales.dbf', 'GID N(3,0)', dbf_type='vfp')
s.open(dbf.READ_WRITE)
for k in range(sales):
    s.append((k % 3 * 5,))
s.close()
)"));
    const std::string goods = folder.file("goods.dbf");
    ASSERT_GT(zr::zr_Use(goods.c_str(), "TAGGED", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
    ASSERT_NE(zr::zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
    zr::zr_Close();
    testing::SqlSession session(folder.path());
    const testing::Opened o = session.open("SELECT s.GID, g.NAME FROM sales s JOIN goods g ON s.GID = g.ID");
    ASSERT_EQ(o.result, 0) << o.error;
    testing::Rows rows = testing::decodeRecords(session.records(1, o.records), testing::parseStructure(session.structure()));
    testing::Rows expected;
    for (int k = 0; k < sales; ++k) {
      const int id = k % 3 * 5;
      for (int i = id * kPerKey; i < (id + 1) * kPerKey && i < kGoods; ++i)
        expected.push_back(std::to_string(id) + "|N" + std::to_string(i));
    }
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
  }
}

}  // namespace
}  // namespace mxesql
