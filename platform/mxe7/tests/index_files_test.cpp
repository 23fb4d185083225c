// Index files as a program meets them: single-tag files closed and opened
// again, a single-tag file refused on a shared table, bags named in any case
// of their extension, and the table header's flag that tells other readers
// a structural index exists.
#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

class EngineIndexFiles : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }
  void TearDown() override {
    zr_CloseAll();
    EngineTest::TearDown();
  }

  // NAME C(10), NOTES M with the records gamma, alpha, beta, open and current.
  static void createNames(const std::string& file, int16_t type) {
    EXPECT_GT(zr_CreateNew(file.c_str(), "IX", type, 3), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (const char* name : {"gamma", "alpha", "beta"}) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", name);
    }
    EXPECT_NE(zr_Commit(), 0);
  }

  // The CDX table of createNames, opened again exclusively or shared.
  std::string create(const std::string& name, int16_t mode = ZR_OPEN_EXCLUSIVE) {
    const std::string file = path(name).string();
    createNames(file, ZR_TABLE_FOX);
    EXPECT_NE(zr_Close(), 0);
    EXPECT_GT(zr_UseEx(file.c_str(), "IX", mode, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
    return file;
  }

  static std::vector<int32_t> walk() {
    std::vector<int32_t> out;
    for (zr_GoTop(); !zr_Eof() && out.size() < 100; zr_Skip(1)) out.push_back(zr_RecNo());
    return out;
  }
};

TEST_F(EngineIndexFiles, ASingleTagFileClosedAndOpenedAgainTakesANumberWithinTheCount) {
  create("idx.dbf");
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "BACK", "NAME", 0, 1, nullptr), 0);
  const std::string idx = path("single.idx").string();
  const int16_t first = zr_Index(idx.c_str(), "NAME", 0, 0, nullptr);
  EXPECT_EQ(first, 3);
  ASSERT_NE(zr_IndexClose(), 0);
  EXPECT_EQ(zr_TagCount(), 2);
  const int16_t again = zr_IndexOpen(idx.c_str());
  EXPECT_EQ(zr_TagCount(), 3);
  EXPECT_GE(again, 1);
  EXPECT_LE(again, zr_TagCount());
  ASSERT_NE(zr_SetOrder(again), 0);
  EXPECT_EQ(walk(), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_TRUE(codes().empty()) << codes().front();
}

// A single-tag file made on a shared table is built whole; were it refused,
// no empty file would stay behind for a later open to stumble over.
TEST_F(EngineIndexFiles, ASingleTagFileOnASharedTableIsBuiltOrLeavesNoFile) {
  create("shared.dbf", ZR_OPEN_SHARED);
  const std::string idx = path("shared.idx").string();
  const int16_t made = zr_Index(idx.c_str(), "NAME", 0, 0, nullptr);
  if (made > 0) {
    EXPECT_EQ(walk(), (std::vector<int32_t>{2, 3, 1}));
  } else {
    EXPECT_FALSE(codes().empty());
    EXPECT_FALSE(std::filesystem::exists(idx));
  }
}

TEST_F(EngineIndexFiles, ABagIsFoundWhateverTheCaseOfItsExtension) {
  create("bag.dbf");
  ASSERT_GT(zr_IndexTag(path("other").string().c_str(), "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_NE(zr_CloseIndexes(), 0);
  for (const char* name : {"other.cdx", "other.CDX", "other.Cdx"}) {
    SCOPED_TRACE(name);
    EXPECT_GT(zr_IndexOpen(path(name).string().c_str()), 0);
    EXPECT_EQ(zr_TagCount(), 1);
    ASSERT_NE(zr_SetOrder(1), 0);
    EXPECT_EQ(walk(), (std::vector<int32_t>{2, 3, 1}));
    ASSERT_NE(zr_CloseIndexes(), 0);
  }
  EXPECT_TRUE(codes().empty()) << codes().front();
}

// Other FoxPro readers look at header byte 28 to find the structural index:
// every way a table comes to one sets the flag.
TEST_F(EngineIndexFiles, EveryTableWithAStructuralIndexCarriesTheHeaderFlag) {
  const std::string old = create("old.dbf");
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_NE(zr_Close(), 0);
  EXPECT_EQ(readFile(old).at(28) & 0x01, 0x01) << "tag creation";

  // The steps of the program's schema update: the structure copied, the old
  // table moved aside while its index stays, a table made anew from the
  // structure (it opens the old index as its own), the records appended, the
  // index rebuilt and the table packed.
  ASSERT_GT(zr_UseEx(old.c_str(), "OLD", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  const std::string structure = path("struct.dbf").string();
  ASSERT_NE(zr_CopyStructureExtended(structure.c_str()), 0);
  ASSERT_NE(zr_Close(), 0);
  const std::string backup = path("backup.dbf").string();
  std::filesystem::rename(old, backup);
  const std::string& fresh = old;
  ASSERT_NE(zr_CreateFrom(fresh.c_str(), "FRESH", structure.c_str(), ZR_TABLE_FOX), 0);
  ASSERT_NE(zr_Close(), 0);
  ASSERT_GT(zr_UseEx(fresh.c_str(), "FRESH", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  EXPECT_EQ(zr_TagCount(), 1);
  ASSERT_NE(zr_AppendFrom(backup.c_str(), ZR_TABLE_FOX, nullptr), 0);
  ASSERT_NE(zr_Reindex(), 0);
  ASSERT_NE(zr_Pack(), 0);
  ASSERT_NE(zr_Close(), 0);
  EXPECT_EQ(readFile(fresh).at(28) & 0x01, 0x01) << "schema update";
  ASSERT_GT(zr_UseEx(fresh.c_str(), "FRESH", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  zr_SetOrder(1);
  EXPECT_EQ(walk(), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(readFile(structure).at(28) & 0x01, 0) << "a structure table has no index";
  EXPECT_TRUE(codes().empty()) << codes().front() << " " << reports().front().text;
}

// A rebuild leaves a custom tag empty on both drivers: its keys are the
// program's to add.
TEST_F(EngineIndexFiles, ARebuildLeavesCustomTagsEmpty) {
  requireDriver(ZR_TABLE_NZR);
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    createNames(path("custom" + std::to_string(type) + ".dbf").string(), type);
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    const int16_t custom = zr_IndexTag(nullptr, "PICKED", "NAME", 2, 0, nullptr);
    ASSERT_GT(custom, 0);
    zr_SetOrder(0);
    ASSERT_NE(zr_Go(2), 0);
    ASSERT_NE(zr_KeyAdd("PICKED"), 0);
    ASSERT_NE(zr_SetOrder(custom), 0);
    EXPECT_EQ(walk(), (std::vector<int32_t>{2}));
    ASSERT_NE(zr_Reindex(), 0);
    ASSERT_NE(zr_SetOrder(custom), 0);
    EXPECT_TRUE(walk().empty());
    // Still custom: the program fills it again, and writes leave it alone.
    zr_SetOrder(0);
    ASSERT_NE(zr_Go(3), 0);
    ASSERT_NE(zr_KeyAdd("PICKED"), 0);
    zr_PutString("NAME", "zulu");
    ASSERT_NE(zr_Commit(), 0);
    zr_PutString("NAME", "beta");
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_SetOrder(custom), 0);
    EXPECT_EQ(walk(), (std::vector<int32_t>{3}));
    ASSERT_NE(zr_SetOrder(zr_TagArea("NAME")), 0);
    EXPECT_EQ(walk(), (std::vector<int32_t>{2, 3, 1}));
    EXPECT_TRUE(codes().empty()) << codes().front();
    zr_CloseAll();
  }
}

// A FOR tag built while a query is active holds the records of its own
// condition, not the query's: the query's bitmap may hold others (here a
// bit the program set by hand), which the tag would keep for good, since no
// later write of them looks at the query. The query stays as it was.
TEST_F(EngineIndexFiles, AForTagBuiltUnderAQueryHoldsTheRecordsOfItsOwnCondition) {
  requireDriver(ZR_TABLE_NZR);
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    const std::string file = path("query" + std::to_string(type) + ".dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "QU", type, 3), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("AMOUNT", "N", 4, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= 10; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", std::string(1, char('a' + 10 - i)).c_str());
      zr_PutLong("AMOUNT", i);
    }
    ASSERT_NE(zr_Commit(), 0);
    zr_Query("AMOUNT > 6");
    ASSERT_EQ(zr_QueryRecCount(), 4);
    zr_SetQueryBit(2, 1);
    ASSERT_GT(zr_IndexTag(nullptr, "BIG", "NAME", 0, 0, "AMOUNT > 6"), 0);
    ASSERT_NE(zr_SetOrder(zr_TagArea("BIG")), 0);
    EXPECT_EQ(walk(), (std::vector<int32_t>{10, 9, 8, 7}));
    zr_SetOrder(0);
    EXPECT_EQ(walk(), (std::vector<int32_t>{2, 7, 8, 9, 10})) << "the query is still in force";
    // Without a query the condition decides, record by record.
    ASSERT_NE(zr_Reindex(), 0);
    ASSERT_NE(zr_SetOrder(zr_TagArea("BIG")), 0);
    EXPECT_EQ(walk(), (std::vector<int32_t>{10, 9, 8, 7}));
    EXPECT_TRUE(codes().empty()) << codes().front();
    zr_CloseAll();
  }
}

}  // namespace
}  // namespace mxe7_test
