// NZR order bags through the engine: the structural bag opens with its table
// and stays current, page 0 refuses a 64th tag, bags named without an
// extension, and a rebuild that fails.
#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int kRows = 300;

class EngineNzrBags : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_NZR);
    if (IsSkipped()) return;
    file_ = path("t.dbf").string();
    ASSERT_GT(zr_CreateNew(file_.c_str(), "T", ZR_TABLE_NZR, 2), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("N", "N", 6, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int r = 1; r <= kRows; ++r) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", ("K" + std::to_string(r * 37 % kRows)).c_str());
      zr_PutDouble("N", r);
    }
    ASSERT_NE(zr_Commit(), 0);
  }
  void TearDown() override {
    zr_CloseAll();
    EngineTest::TearDown();
  }

  void reopen(int16_t mode = ZR_OPEN_EXCLUSIVE) {
    ASSERT_NE(zr_CloseAll(), 0);
    ASSERT_GT(zr_UseEx(file_.c_str(), "T", mode, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
  }

  // The records in the order of `tag`.
  static std::vector<int32_t> walk(const char* tag) {
    std::vector<int32_t> out;
    zr_SetOrder(zr_TagArea(tag));
    for (zr_GoTop(); !zr_Eof() && out.size() <= size_t(2 * kRows); zr_Skip(1)) out.push_back(zr_RecNo());
    return out;
  }

  std::string file_;
};

// Changes made with the table opened plainly reach the structural bag, so
// other programs reading the bag see them.
TEST_F(EngineNzrBags, TheStructuralBagOpensWithItsTableAndStaysCurrent) {
  ASSERT_GT(zr_IndexTag(nullptr, "N", "N", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  for (const int16_t mode : {ZR_OPEN_SHARED, ZR_OPEN_EXCLUSIVE}) {
    reopen(mode);
    ASSERT_EQ(zr_TagCount(), 2);
    ASSERT_GT(zr_AppendBlank(), 0);
    zr_PutString("NAME", mode == ZR_OPEN_SHARED ? "AAA" : "AAB");
    zr_PutDouble("N", -1 - mode);
    ASSERT_NE(zr_Go(5), 0);
    zr_PutString("NAME", mode == ZR_OPEN_SHARED ? "ZZZ" : "ZZY");
    ASSERT_NE(zr_Commit(), 0);
  }
  reopen();
  zr_SetOrder(zr_TagArea("NAME"));
  for (const char* name : {"AAA", "AAB", "ZZY"}) {
    EXPECT_NE(zr_Seek(name), 0) << name;
  }
  EXPECT_EQ(zr_Seek("ZZZ"), 0);  // changed again after it was written
  const std::vector<int32_t> byN = walk("N");
  ASSERT_EQ(byN.size(), size_t(kRows + 2));
  EXPECT_EQ(byN[0], kRows + 2);
  EXPECT_EQ(byN[1], kRows + 1);
  EXPECT_TRUE(codes().empty());
}

// Page 0 holds 63 directory entries: the 64th tag is refused and the 63
// stay whole.
TEST_F(EngineNzrBags, A64thTagIsRefusedAndTheOthersStay) {
  for (int i = 1; i <= 63; ++i) {
    ASSERT_GT(zr_IndexTag(nullptr, ("T" + std::to_string(i)).c_str(), i % 2 ? "NAME" : "N", 0, 0, nullptr), 0) << i;
  }
  EXPECT_LE(zr_IndexTag(nullptr, "T64", "NAME", 0, 0, nullptr), 0);
  EXPECT_TRUE(reported(5200));
  clearReports();
  reopen();
  ASSERT_EQ(zr_TagCount(), 63);
  const std::vector<int32_t> byName = walk("T1"), byN = walk("T2");
  ASSERT_EQ(byName.size(), size_t(kRows));
  for (int i = 3; i <= 63; ++i) {
    EXPECT_EQ(walk(("T" + std::to_string(i)).c_str()), i % 2 ? byName : byN) << i;
  }
  EXPECT_TRUE(codes().empty());
}

// A name without an extension is the file of that name when there is one,
// else the name with ".NZR".
TEST_F(EngineNzrBags, BagsNamedWithoutAnExtension) {
  ASSERT_GT(zr_IndexTag(path("extra").string().c_str(), "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_TRUE(std::filesystem::exists(path("extra.NZR")) || std::filesystem::exists(path("extra.nzr")));
  const std::vector<int32_t> byName = walk("NAME");
  ASSERT_NE(zr_CloseAll(), 0);
  std::filesystem::copy_file(std::filesystem::exists(path("extra.NZR")) ? path("extra.NZR") : path("extra.nzr"),
                             path("plain"));
  for (const char* bag : {"extra", "plain"}) {
    SCOPED_TRACE(bag);
    reopen();
    ASSERT_NE(zr_IndexOpen(path(bag).string().c_str()), 0);
    ASSERT_EQ(zr_TagCount(), 1);
    EXPECT_EQ(walk("NAME"), byName);
  }
  EXPECT_FALSE(std::filesystem::exists(path("plain.NZR")) || std::filesystem::exists(path("plain.nzr")));
  EXPECT_TRUE(codes().empty());
}

// A key that cannot be made for some records (a text past the expression
// buffer) fails the rebuild of a tag before anything is written: the tag
// stays in its bag as it was, its keys those of its old expression, its
// neighbour and a tag of the same name in another bag untouched.
TEST_F(EngineNzrBags, AFailedRebuildLeavesTheTagAsItWas) {
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "N", "N", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(path("other").string().c_str(), "NAME", "NAME", 0, 0, nullptr), 0);
  const std::vector<int32_t> byName = walk("NAME"), byN = walk("N");
  ASSERT_LE(zr_IndexTag(nullptr, "NAME", "NAME+SPACE(N*N*N)", 0, 0, nullptr), 0);
  EXPECT_FALSE(codes().empty());
  clearReports();
  reopen();
  EXPECT_TRUE(codes().empty()) << codes().front();
  ASSERT_EQ(zr_TagCount(), 2);
  zr_SetOrder(zr_TagArea("NAME"));
  EXPECT_STREQ(zr_IndexKey(), "NAME");
  EXPECT_EQ(walk("NAME"), byName);
  EXPECT_EQ(walk("N"), byN);
  // The tag takes keys as before.
  ASSERT_GT(zr_AppendBlank(), 0);
  zr_PutString("NAME", "NEW");
  zr_PutDouble("N", 1);
  ASSERT_NE(zr_Commit(), 0);
  std::vector<int32_t> withNew = byName;
  withNew.push_back(kRows + 1);
  EXPECT_EQ(walk("NAME"), withNew);
  ASSERT_NE(zr_IndexOpen(path("other").string().c_str()), 0);
  std::vector<int32_t> other;
  zr_SetOrder(3);
  for (zr_GoTop(); !zr_Eof() && other.size() <= size_t(2 * kRows); zr_Skip(1)) other.push_back(zr_RecNo());
  EXPECT_EQ(other, byName);  // not open when the record came
  // Opening that index file checks it as the table's open checks its own:
  // it lacks the new record's key.
  EXPECT_EQ(codes(), std::vector<int32_t>{800});
}

}  // namespace
}  // namespace mxe7_test
