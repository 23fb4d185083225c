// Tables with a password and tags, on every format: their records are stored
// scrambled, and no password can be given before the open. The open's check
// for a killed writer's tags must not build keys from the scrambled bytes
// (it judges from the index file's marks), and no tag is built or rebuilt
// from them: without the password a build or a pack is refused (850) and
// leaves every file as it was, also when it meets the first scrambled record
// half-way.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

// Enough records that writers picking them at random seldom want the same
// ones locked at once.
constexpr int kRows = 300;
constexpr const char* kPassword = "geheim";

// How the records came to be scrambled: the password set before the first
// append, zr_DbfEncrypt of the plain table, or the password set after half
// of the records (those before it stay plain).
enum class Protection { FromTheStart, Encrypted, Midway };

struct Case {
  const char* name;
  int16_t type;
  Protection protection;
};

const Case kCases[] = {
    {"cdx", ZR_TABLE_FOX, Protection::FromTheStart},
    {"cdx_encrypted", ZR_TABLE_FOX, Protection::Encrypted},
    {"cdx_midway", ZR_TABLE_FOX, Protection::Midway},
    {"zmt", ZR_TABLE_NZR, Protection::FromTheStart},
    {"zmt_encrypted", ZR_TABLE_NZR, Protection::Encrypted},
    {"zmt_midway", ZR_TABLE_NZR, Protection::Midway},
    {"dbt", ZR_TABLE_NZR_DBT, Protection::FromTheStart},
    {"dbt_encrypted", ZR_TABLE_NZR_DBT, Protection::Encrypted},
    {"dbt_midway", ZR_TABLE_NZR_DBT, Protection::Midway},
};

class EngineProtectedTables : public BothDriversTest, public ::testing::WithParamInterface<Case> {
 protected:
  void TearDown() override {
    zr_CloseAll();
    BothDriversTest::TearDown();
  }

  // ID N(8), NAME C(12) with names out of ID order, NOTES M; tags ID and
  // NAME made with the password; closed.
  std::string create() {
    const Case& c = GetParam();
    const std::string file = path(std::string(c.name) + ".dbf").string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "P", c.type, 3), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("NAME", "C", 12, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= kRows; ++i) {
      const int passwordBefore = c.protection == Protection::FromTheStart ? 1 : kRows / 2 + 1;
      if (c.protection != Protection::Encrypted && i == passwordBefore) {
        EXPECT_NE(zr_SetPassword(kPassword), 0);
      }
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", i);
      zr_PutString("NAME", name(i).c_str());
      EXPECT_NE(zr_PutMemo("NOTES", ("note " + std::to_string(i)).c_str()), 0);
    }
    EXPECT_NE(zr_Commit(), 0);
    if (c.protection == Protection::Encrypted) {
      EXPECT_NE(zr_SetPassword(kPassword), 0);
      EXPECT_NE(zr_DbfEncrypt(), 0);
    }
    EXPECT_GT(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
    EXPECT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    EXPECT_NE(zr_Close(), 0);
    return file;
  }

  // The bytes of every file in the folder, in the folder's order.
  std::vector<std::vector<uint8_t>> folderBytes() const {
    std::vector<std::vector<uint8_t>> bytes;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) bytes.push_back(readFile(entry.path()));
    return bytes;
  }

  // Record i's name: the records backwards in name order.
  static std::string name(int i) { return "N" + std::to_string(1000 - i); }

  static int16_t open(const std::string& file, int16_t mode) {
    return zr_UseEx(file.c_str(), "P", mode, GetParam().type, ZR_COMMIT_NORMAL);
  }

  // Both tags walked with the password: ID in record order, NAME backwards.
  static void expectRightKeys() {
    std::vector<int32_t> ids, names;
    for (int i = 1; i <= kRows; ++i) {
      ids.push_back(i);
      names.insert(names.begin(), i);
    }
    EXPECT_EQ(walkTag("ID"), ids);
    EXPECT_EQ(walkTag("NAME"), names);
    zr_SetOrder(zr_TagArea("NAME"));
    for (int i = 1; i <= kRows; ++i) {
      EXPECT_NE(zr_Seek(name(i).c_str()), 0) << name(i);
      EXPECT_EQ(zr_RecNo(), i);
    }
    zr_SetOrder(0);
  }
};

TEST_P(EngineProtectedTables, OpensWithoutAReportInEveryModeAfterANormalClose) {
  const std::string file = create();
  for (const int16_t mode : {ZR_OPEN_SHARED, ZR_OPEN_READONLY, ZR_OPEN_EXCLUSIVE}) {
    SCOPED_TRACE(mode);
    clearReports();
    ASSERT_GT(open(file, mode), 0);
    EXPECT_TRUE(codes().empty()) << reports().front().text;
    ASSERT_NE(zr_SetPassword(kPassword), 0);
    expectRightKeys();
    ASSERT_NE(zr_Close(), 0);
  }
  // A change made with the password opens without a report too.
  ASSERT_GT(open(file, ZR_OPEN_SHARED), 0);
  ASSERT_NE(zr_SetPassword(kPassword), 0);
  ASSERT_NE(zr_Go(kRows), 0);
  ASSERT_NE(zr_Rlock(kRows), 0);
  zr_PutString("NAME", "A1");
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_NE(zr_Close(), 0);
  clearReports();
  ASSERT_GT(open(file, ZR_OPEN_SHARED), 0);
  EXPECT_TRUE(codes().empty());
}

// Other users with the password write while the table is opened again and
// again without it: their writes under way are never taken for damage.
TEST_P(EngineProtectedTables, OpensBesideWritersWithThePasswordWithoutAReport) {
  const std::string file = create();
  const std::filesystem::path stop = path("stop");
  const std::vector<int> writers =
      forkEach(3, [&](int w) { return editUntil(file, GetParam().type, stop, unsigned(w + 1), kPassword); });
  // Busy writers may keep an NZR index lock from the open for longer than
  // the default second under load; an open that runs out of it fails.
  zr_SetLockTimeout(10);
  std::string first;
  const int reported = reportedOpens(60, [&] { return open(file, ZR_OPEN_SHARED); }, first);
  stopChildren(stop, writers);
  zr_SetLockTimeout(1);
  EXPECT_EQ(reported, 0) << first;
  clearReports();
  ASSERT_GT(open(file, ZR_OPEN_EXCLUSIVE), 0);
  EXPECT_TRUE(codes().empty());
  ASSERT_NE(zr_SetPassword(kPassword), 0);
  for (const char* tag : {"ID", "NAME"}) EXPECT_EQ(int32_t(walkTag(tag).size()), zr_RecCount()) << tag;
}

TEST_P(EngineProtectedTables, AKilledWritersTagsAreStillReported) {
  const std::string file = create();
  const int killed = forkUntilKilled([&] {
    if (open(file, ZR_OPEN_SHARED) <= 0 || zr_SetPassword(kPassword) == 0 || zr_AppendBlank() <= 0) return false;
    zr_PutLong("ID", 777);
    return true;
  });
  ASSERT_GT(killed, 0);
  killChild(killed);
  for (const int16_t mode : {ZR_OPEN_SHARED, ZR_OPEN_EXCLUSIVE}) {
    clearReports();
    ASSERT_GT(open(file, mode), 0);
    EXPECT_EQ(codes(), (std::vector<int32_t>{800, 800}));
    ASSERT_NE(zr_Close(), 0);
  }
  // The rebuild the report asks for, with the password, mends them.
  ASSERT_GT(open(file, ZR_OPEN_EXCLUSIVE), 0);
  ASSERT_NE(zr_SetPassword(kPassword), 0);
  ASSERT_NE(zr_Reindex(), 0);
  ASSERT_NE(zr_Close(), 0);
  clearReports();
  ASSERT_GT(open(file, ZR_OPEN_SHARED), 0);
  EXPECT_TRUE(codes().empty());
}

// Keys made of scrambled bytes would order and find the records by noise:
// without the password a build is refused, and the tags stay as they were.
TEST_P(EngineProtectedTables, NoTagIsBuiltWithoutThePassword) {
  const std::string file = create();
  const std::string index = file.substr(0, file.size() - 4) + (GetParam().type == ZR_TABLE_FOX ? ".cdx" : ".nzr");
  const std::vector<uint8_t> before = readFile(index);
  ASSERT_GT(open(file, ZR_OPEN_EXCLUSIVE), 0);
  clearReports();
  EXPECT_EQ(zr_Reindex(), 0);
  EXPECT_EQ(codes(), std::vector<int32_t>{850});
  clearReports();
  EXPECT_EQ(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  EXPECT_EQ(zr_IndexTag(nullptr, "NEW", "ID", 0, 0, nullptr), 0);
  EXPECT_EQ(codes(), (std::vector<int32_t>{850, 850}));
  EXPECT_EQ(zr_TagCount(), 2);
  ASSERT_NE(zr_Close(), 0);
  EXPECT_EQ(readFile(index), before);

  clearReports();
  ASSERT_GT(open(file, ZR_OPEN_EXCLUSIVE), 0);
  EXPECT_TRUE(codes().empty());
  ASSERT_NE(zr_SetPassword(kPassword), 0);
  expectRightKeys();
  ASSERT_NE(zr_Reindex(), 0);
  expectRightKeys();
  EXPECT_TRUE(codes().empty());
}

// A record stored scrambled reads as noise without the password: its old
// keys cannot be found and new ones would order it by noise. Its write is
// refused before any file changes, in either share mode; with the password
// the tags and the record are as they were.
TEST_P(EngineProtectedTables, AWriteWithoutThePasswordIsRefusedAndChangesNothing) {
  const std::string file = create();
  const std::vector<std::vector<uint8_t>> before = folderBytes();
  for (const int16_t mode : {ZR_OPEN_SHARED, ZR_OPEN_EXCLUSIVE}) {
    SCOPED_TRACE(mode);
    ASSERT_GT(open(file, mode), 0);
    ASSERT_NE(zr_Go(kRows), 0);
    if (mode == ZR_OPEN_SHARED) ASSERT_NE(zr_Rlock(kRows), 0);
    clearReports();
    zr_PutString("NAME", "A1");
    zr_PutMemo("NOTES", "changed");
    EXPECT_EQ(zr_Commit(), 0);
    EXPECT_EQ(codes(), std::vector<int32_t>{850});
    ASSERT_NE(zr_Close(), 0);
    EXPECT_TRUE(folderBytes() == before) << "the refused write changed a file";
  }
  clearReports();
  ASSERT_GT(open(file, ZR_OPEN_SHARED), 0);
  EXPECT_TRUE(codes().empty());
  ASSERT_NE(zr_SetPassword(kPassword), 0);
  expectRightKeys();
  ASSERT_NE(zr_Go(kRows), 0);
  EXPECT_EQ(memo("NOTES"), "note " + std::to_string(kRows));
}

// A pack without the password could neither read the memo references
// inside scrambled records nor rebuild the tags from them; with a mistyped
// one the references read as noise, and the new memo file would keep none
// of the memos. Either is refused before any file changes, and the pack
// goes through with the password.
TEST_P(EngineProtectedTables, APackWithoutTheRightPasswordIsRefusedAndChangesNothing) {
  const std::string file = create();
  ASSERT_GT(open(file, ZR_OPEN_EXCLUSIVE), 0);
  ASSERT_NE(zr_SetPassword(kPassword), 0);
  ASSERT_NE(zr_Go(3), 0);
  ASSERT_NE(zr_Delete(), 0);
  ASSERT_NE(zr_Close(), 0);
  const std::vector<std::vector<uint8_t>> before = folderBytes();
  for (const char* password : {static_cast<const char*>(nullptr), "geheinm"}) {
    SCOPED_TRACE(password ? password : "no password");
    ASSERT_GT(open(file, ZR_OPEN_EXCLUSIVE), 0);
    if (password) ASSERT_NE(zr_SetPassword(password), 0);
    clearReports();
    EXPECT_EQ(zr_Pack(), 0);
    EXPECT_EQ(codes(), std::vector<int32_t>{850});
    EXPECT_EQ(zr_RecCount(), kRows);
    ASSERT_NE(zr_Close(), 0);
    EXPECT_TRUE(folderBytes() == before) << "the refused pack changed a file";
  }

  clearReports();
  ASSERT_GT(open(file, ZR_OPEN_EXCLUSIVE), 0);
  EXPECT_TRUE(codes().empty());
  ASSERT_NE(zr_SetPassword(kPassword), 0);
  ASSERT_NE(zr_Pack(), 0);
  EXPECT_EQ(zr_RecCount(), kRows - 1);
  zr_SetOrder(zr_TagArea("NAME"));
  ASSERT_NE(zr_Seek(name(4).c_str()), 0);
  EXPECT_EQ(zr_RecNo(), 3);
  EXPECT_EQ(memo("NOTES"), "note 4");
  EXPECT_EQ(walkTag("ID").size(), size_t(kRows - 1));
  ASSERT_NE(zr_Close(), 0);
  clearReports();
  ASSERT_GT(open(file, ZR_OPEN_SHARED), 0);
  EXPECT_TRUE(codes().empty());
}

// Cases go by their name in the test list.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Formats, EngineProtectedTables, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mxe7_test
