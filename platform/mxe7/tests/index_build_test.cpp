// Tag builds through the engine: the progress the host hears, where tags lie
// in their file after they are created, replaced and rebuilt, and what a
// rebuild keeps.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "os/endian.h"
#include "os/ui.h"

namespace {

using mxe7_test::EngineTest;
using mxe7_test::readFile;

std::vector<int32_t> heard;
int32_t hear(int32_t percent) {
  heard.push_back(percent);
  return 0;
}

class EngineIndexBuild : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
    heard.clear();
  }
  void TearDown() override {
    zr_SetGaugeFunc(nullptr);
    os::ui::installHooks({});
    EngineTest::TearDown();
  }

  // NAME C(10), N N(6,0): record r holds the name "K" + (r * 37 % rows) and N = r.
  std::string create(const std::string& name, int rows) {
    const std::string file = path(name).string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "T", ZR_TABLE_FOX, 5), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("N", "N", 6, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (int r = 1; r <= rows; ++r) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", ("K" + std::to_string(r * 37 % rows)).c_str());
      zr_PutDouble("N", r);
    }
    EXPECT_NE(zr_Commit(), 0);
    return file;
  }

  void reopen(const std::string& file) {
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(zr_UseEx(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  }

  std::vector<std::string> tagNames() {
    std::vector<std::string> names;
    for (int16_t i = 1; i <= zr_TagCount(); ++i) names.push_back(zr_TagName(i));
    return names;
  }

  std::vector<int32_t> walk() {
    std::vector<int32_t> out;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) out.push_back(zr_RecNo());
    return out;
  }
};

std::vector<int32_t> evenFrom(int from, int to) {
  std::vector<int32_t> v;
  for (int p = from; p <= to; p += 2) v.push_back(p);
  return v;
}

TEST_F(EngineIndexBuild, ProgressReachesTheCallbackOrElseTheAreasWindow) {
  create("progress.dbf", 1000);
  std::vector<int32_t> collectAndWrite = evenFrom(2, 100);

  ASSERT_EQ(zr_SetGaugeFunc(hear), 1);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  EXPECT_EQ(heard, collectAndWrite);

  // No record passes: the collection's values, then at once the end.
  heard.clear();
  ASSERT_GT(zr_IndexTag(nullptr, "NONE", "NAME", 0, 0, "N < 0"), 0);
  std::vector<int32_t> collectOnly = evenFrom(2, 50);
  collectOnly.push_back(100);
  EXPECT_EQ(heard, collectOnly);

  // Without a callback the area's window hears it, while it is a window.
  zr_SetGaugeFunc(nullptr);
  int window = 0;
  bool windowAlive = true;
  std::vector<int32_t> windowHeard;
  os::ui::Hooks hooks;
  hooks.isWindow = [&](void* w) { return w == &window && windowAlive; };
  hooks.windowProgress = [&](void* w, int percent) {
    EXPECT_EQ(w, &window);
    windowHeard.push_back(percent);
  };
  os::ui::installHooks(hooks);
  ASSERT_EQ(zr_SetGaugeHook(&window), 1);
  ASSERT_GT(zr_IndexTag(nullptr, "N", "N", 0, 0, nullptr), 0);
  EXPECT_EQ(windowHeard, collectAndWrite);

  // A window that is gone is forgotten, not told.
  windowHeard.clear();
  windowAlive = false;
  ASSERT_GT(zr_IndexTag(nullptr, "N2", "N", 0, 0, nullptr), 0);
  windowAlive = true;
  ASSERT_GT(zr_IndexTag(nullptr, "N3", "N", 0, 0, nullptr), 0);
  EXPECT_TRUE(windowHeard.empty());
  EXPECT_TRUE(heard.size() == collectOnly.size());
}

TEST_F(EngineIndexBuild, TagsKeepTheirPlaceInTheFileWhenReplaced) {
  const std::string file = create("places.dbf", 50);
  // Created B before A: the file lists them in that order, though A sorts first.
  ASSERT_GT(zr_IndexTag(nullptr, "B", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "A", "N", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "C", "N", 0, 1, nullptr), 0);
  reopen(file);
  EXPECT_EQ(tagNames(), (std::vector<std::string>{"B", "A", "C"}));

  // A is defined anew: same slot, and after reopening still second in the file.
  EXPECT_EQ(zr_IndexTag(nullptr, "A", "NAME", 0, 1, nullptr), 2);
  EXPECT_STREQ(zr_IndexKey(), "NAME");
  reopen(file);
  EXPECT_EQ(tagNames(), (std::vector<std::string>{"B", "A", "C"}));
  zr_SetOrder(2);
  EXPECT_STREQ(zr_IndexKey(), "NAME");
  const std::vector<int32_t> descendingNames = walk();
  zr_SetOrder(1);
  std::vector<int32_t> names = walk();
  std::reverse(names.begin(), names.end());
  EXPECT_EQ(descendingNames, names);

  // A tag added to the open file goes behind the file's other tags.
  EXPECT_EQ(zr_IndexTag(nullptr, "D", "N", 0, 0, nullptr), 4);
  EXPECT_EQ(tagNames(), (std::vector<std::string>{"B", "A", "C", "D"}));
}

TEST_F(EngineIndexBuild, TheOnlyTagOfAFileIsWrittenAnewFromItsFirstPlace) {
  create("only.dbf", 10);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_NE(zr_Commit(), 0);
  // Directory header, pool and root leaf, then the tag's header, pool and one leaf.
  EXPECT_EQ(readFile(path("only.cdx")).size(), 6u * 512);
  for (int i = 0; i < 3; ++i) ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_NE(zr_Close(), 0);
  EXPECT_EQ(readFile(path("only.cdx")).size(), 6u * 512);
}

TEST_F(EngineIndexBuild, ARebuildWritesTheFileAsANewOneWould) {
  const std::string file = create("rebuild.dbf", 400);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "SOME", "N", 0, 1, "N <= 3"), 0);
  // Churn: a tag replaced by a larger one and back (the smaller tree takes
  // a part of the larger one's pages) and changed keys leave unreferenced
  // nodes behind.
  for (const char* key : {"NAME+NAME+NAME", "NAME", "NAME"})
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", key, 0, 0, nullptr), 0);
  for (int32_t r = 1; r <= 400; r += 3) {
    ASSERT_NE(zr_Go(r), 0);
    zr_PutString("NAME", ("Z" + std::to_string(r)).c_str());
  }
  ASSERT_NE(zr_Commit(), 0);
  const size_t churned = readFile(path("rebuild.cdx")).size();
  ASSERT_NE(zr_Reindex(), 0);
  ASSERT_NE(zr_Close(), 0);
  auto rebuilt = readFile(path("rebuild.cdx"));
  EXPECT_LT(rebuilt.size(), churned);

  // The same records with the same tags built into a new file.
  std::filesystem::copy_file(file, path("fresh.dbf"));
  const std::string fresh = path("fresh.dbf").string();
  ASSERT_GT(zr_UseEx(fresh.c_str(), "F", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "SOME", "N", 0, 1, "N <= 3"), 0);
  ASSERT_NE(zr_Close(), 0);
  auto built = readFile(path("fresh.cdx"));
  ASSERT_EQ(rebuilt.size(), built.size());
  // Only the change counter differs.
  std::memset(&rebuilt[8], 0, 4);
  std::memset(&built[8], 0, 4);
  EXPECT_TRUE(rebuilt == built);

  ASSERT_GT(zr_UseEx(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  zr_SetOrder(2);
  EXPECT_EQ(walk(), (std::vector<int32_t>{3, 2, 1}));
}

// A custom tag's keys are the program's: a rebuild, which collects keys
// from the table, leaves it empty, and still custom.
TEST_F(EngineIndexBuild, ACustomTagComesBackEmptyAndCustomFromARebuild) {
  const std::string file = create("custom.dbf", 30);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_EQ(zr_IndexTag(nullptr, "PICKED", "N", 2, 0, nullptr), 2);
  for (int32_t r : {7, 3, 21}) {
    ASSERT_NE(zr_Go(r), 0);
    ASSERT_NE(zr_KeyAdd("PICKED"), 0);
  }
  zr_SetOrder(2);
  EXPECT_EQ(walk(), (std::vector<int32_t>{3, 7, 21}));
  ASSERT_NE(zr_Reindex(), 0);
  zr_SetOrder(2);
  EXPECT_TRUE(walk().empty());
  reopen(file);
  zr_SetOrder(2);
  EXPECT_TRUE(walk().empty());
  ZR_TAGINFO tags[2] = {};
  ZR_TAGSINFO info{2, tags};
  ASSERT_NE(zr_TagInfo(&info), 0);
  EXPECT_NE(tags[1].ryo, 0);
}

TEST_F(EngineIndexBuild, AnotherAreaWritesIntoTheTreeOfATagReplacedMeanwhile) {
  const std::string file = create("shared.dbf", 40);
  ASSERT_NE(zr_Close(), 0);
  const int16_t first = zr_UseEx(file.c_str(), "A1", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL);
  const int16_t second = zr_UseEx(file.c_str(), "A2", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  const std::string bag = path("extra.cdx").string();
  zr_Select(first);
  ASSERT_GT(zr_IndexTag(bag.c_str(), "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(bag.c_str(), "N", "N", 0, 0, nullptr), 0);
  zr_Select(second);
  ASSERT_GT(zr_IndexOpen(bag.c_str()), 0);
  zr_SetOrder(1);
  ASSERT_EQ(walk().size(), 40u);

  // The first area builds NAME again: a new tree; the second still has the tag open.
  zr_Select(first);
  ASSERT_GT(zr_IndexTag(bag.c_str(), "NAME", "NAME", 0, 0, nullptr), 0);
  zr_Select(second);
  ASSERT_GT(zr_AppendBlank(), 0);
  zr_PutString("NAME", "AAA");
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_NE(zr_Unlock(0), 0);

  zr_Select(first);
  zr_SetOrder(1);
  const std::vector<int32_t> names = walk();
  ASSERT_EQ(names.size(), 41u);
  EXPECT_EQ(names.front(), 41);
}

TEST_F(EngineIndexBuild, ATagOfAScrambledTableHoldsThePlainKeys) {
  create("scrambled.dbf", 20);
  ASSERT_NE(zr_SetPassword("geheim"), 0);
  ASSERT_NE(zr_DbfEncrypt(), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  // Record r holds "K" + (r * 37 % 20): K5 is record 5.
  ASSERT_NE(zr_Seek("K5"), 0);
  EXPECT_NE(zr_Found(), 0);
  EXPECT_EQ(zr_RecNo(), 5);
}

TEST_F(EngineIndexBuild, AForTagCountsItsKeysInTheHeader) {
  create("forcount.dbf", 10);
  ASSERT_GT(zr_IndexTag(nullptr, "SOME", "N", 0, 0, "N <= 3"), 0);
  ASSERT_NE(zr_Close(), 0);
  const auto bytes = readFile(path("forcount.cdx"));
  ASSERT_GE(bytes.size(), 2048u);
  EXPECT_EQ(os::load_le32(reinterpret_cast<const uint8_t*>(&bytes[1536 + 490])), 3u);
}

TEST_F(EngineIndexBuild, AKeyThatCannotBeEvaluatedFailsWithAnError) {
  create("badkey.dbf", 5);
  EXPECT_EQ(zr_IndexTag(nullptr, "BAD", "LEFT(NAME, 5/(N-3))", 0, 0, nullptr), 0);
  EXPECT_FALSE(codes().empty());
}

}  // namespace
