// A tag created in an index file of the other kind: a named tag into a
// single-tag (IDX) file, whatever the file's name, and a file of one order
// in the place of a compound file open with its tags. A single-tag file has
// room for one order and a compound file keeps its tags behind a directory:
// the creation is refused with a report before anything changes, the file
// keeps its tag and the area its orders, shared or exclusive. An NZR file
// holds named tags under any name and takes the second one.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int kRows = 12;

class EngineIndexFileKinds : public EngineTest {
 protected:
  void TearDown() override {
    zr_CloseAll();
    EngineTest::TearDown();
  }
};

// The records in NAME order, as the table's names give it.
std::vector<int32_t> byName() {
  std::vector<std::pair<std::string, int32_t>> names;
  for (int32_t i = 1; i <= kRows; ++i) names.push_back({"N" + std::to_string(i * 7919 % 1000), i});
  std::sort(names.begin(), names.end());
  std::vector<int32_t> records;
  for (const auto& [name, record] : names) records.push_back(record);
  return records;
}

TEST_F(EngineIndexFileKinds, ATagOfTheOtherKindIsRefusedAndTheFileAndTheOrdersStayAsTheyWere) {
  const struct Case {
    const char* name;
    int16_t type;
    int16_t openMode;
    const char* file;   // the index file, made first by zr_Index (IDX) or zr_IndexTag
    bool keptOpen;      // the file stays open in the area for the second creation
    bool singleTagSecond;  // the second creation is zr_Index (a file of one order)
    bool refused;
  } cases[] = {
      {"tag into an idx, shared", ZR_TABLE_FOX, ZR_OPEN_SHARED, "x.idx", false, false, true},
      {"tag into an idx, exclusive", ZR_TABLE_FOX, ZR_OPEN_EXCLUSIVE, "x.idx", false, false, true},
      {"tag into an idx of another name, shared", ZR_TABLE_FOX, ZR_OPEN_SHARED, "x.ndx", false, false, true},
      {"tag into an idx open in the area, shared", ZR_TABLE_FOX, ZR_OPEN_SHARED, "x.idx", true, false, true},
      {"tag into an idx open in the area, exclusive", ZR_TABLE_FOX, ZR_OPEN_EXCLUSIVE, "x.idx", true, false, true},
      {"idx over the open compound file, shared", ZR_TABLE_FOX, ZR_OPEN_SHARED, "x.cdx", true, true, true},
      {"idx over the open compound file, exclusive", ZR_TABLE_FOX, ZR_OPEN_EXCLUSIVE, "x.cdx", true, true, true},
      {"second tag of an nzr file named idx, shared", ZR_TABLE_NZR, ZR_OPEN_SHARED, "x.idx", false, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!driverBuilt(c.type)) continue;
    const std::string table = path("t" + std::to_string(++n) + ".dbf").string();
    const std::string index = path(std::to_string(n) + c.file).string();
    createIdNameTable(table, c.type, kRows);
    ASSERT_GT(zr_Use(table.c_str(), "T", c.openMode, c.type), 0);
    // An NZR file holds no order without a tag name; a compound file is made with one.
    const bool firstSingle = c.type == ZR_TABLE_FOX && !c.singleTagSecond;
    ASSERT_GT(firstSingle ? zr_Index(index.c_str(), "NAME", 0, 0, nullptr)
                          : zr_IndexTag(index.c_str(), "BYNAME", "NAME", 0, 0, nullptr),
              0);
    if (!c.keptOpen) {
      ASSERT_NE(zr_Close(), 0);
      ASSERT_GT(zr_Use(table.c_str(), "T", c.openMode, c.type), 0);
    }
    const std::vector<uint8_t> before = readFile(index);
    const int16_t tags = zr_TagCount();
    clearReports();
    const int16_t created = c.singleTagSecond ? zr_Index(index.c_str(), "ID", 0, 0, nullptr)
                                              : zr_IndexTag(index.c_str(), "BYID", "ID", 0, 0, nullptr);
    if (!c.refused) {
      EXPECT_GT(created, 0);
      EXPECT_TRUE(codes().empty()) << codes().front();
      EXPECT_EQ(walkTag("BYNAME"), byName());
      EXPECT_EQ(walkTag("BYID").size(), size_t(kRows));
      ASSERT_NE(zr_Close(), 0);
      continue;
    }
    EXPECT_EQ(created, 0);
    ASSERT_EQ(codes(), std::vector<int32_t>{8150});
    EXPECT_NE(reports().front().text.find(index), std::string::npos) << reports().front().text;
    EXPECT_EQ(readFile(index), before);
    EXPECT_EQ(zr_TagCount(), tags);
    // The orders the area had still walk their files.
    if (c.keptOpen) {
      const char* name = c.singleTagSecond ? "BYNAME" : zr_TagName(zr_TagCount());
      EXPECT_EQ(walkTag(name), byName());
    }
    ASSERT_NE(zr_Close(), 0);
    // The file is as it was for the next open too.
    clearReports();
    ASSERT_GT(zr_Use(table.c_str(), "T", c.openMode, c.type), 0);
    ASSERT_GT(zr_IndexOpen(index.c_str()), 0);
    EXPECT_EQ(walkTag(c.singleTagSecond ? "BYNAME" : zr_TagName(zr_TagCount())), byName());
    EXPECT_TRUE(codes().empty()) << codes().front();
    ASSERT_NE(zr_Close(), 0);
  }
}

}  // namespace
}  // namespace mxe7_test
