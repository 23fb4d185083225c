// Two processes append to and change one shared table with two tags at the
// same time: afterwards every key is in its place, and each process walks
// the other's records and changes in both orders.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace {

using mxe7_test::EngineTest;
using mxe7_test::OtherUser;

constexpr int kStartRows = 1000;
constexpr int kPerProcess = 500;

class EngineSharedOrders : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
    if (IsSkipped()) return;
    file_ = path("shared.dbf").string();
    ASSERT_GT(zr_CreateNew(file_.c_str(), "SH", ZR_TABLE_FOX, 2), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("NAME", "C", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= kStartRows; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", i);
      zr_PutString("NAME", ("N" + std::to_string(i * 7919 % 1000)).c_str());
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(zr_UseEx(file_.c_str(), "SH", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    ASSERT_NE(zr_Close(), 0);
  }

  // True when both tags list every record in key order (ties by record number).
  static bool tagsMatchRecords() {
    zr_SetOrder(0);
    std::vector<std::pair<double, int32_t>> ids;
    std::vector<std::pair<std::string, int32_t>> names;
    const int32_t count = zr_RecCount();
    for (int32_t r = 1; r <= count; ++r) {
      zr_Go(r);
      ids.emplace_back(zr_GetDouble("ID"), r);
      names.emplace_back(zr_GetString("NAME"), r);
    }
    std::sort(ids.begin(), ids.end());
    std::sort(names.begin(), names.end());
    auto walk = [&](int16_t order) {
      std::vector<int32_t> out;
      zr_SetOrder(order);
      for (zr_GoTop(); !zr_Eof() && out.size() <= size_t(count); zr_Skip(1)) out.push_back(zr_RecNo());
      return out;
    };
    std::vector<int32_t> byId, byName;
    for (auto& p : ids) byId.push_back(p.second);
    for (auto& p : names) byName.push_back(p.second);
    return walk(zr_TagArea("ID")) == byId && walk(zr_TagArea("NAME")) == byName;
  }

  // One writer: appends its records, renames every other record of its half,
  // waits for the other writer's appends, then checks both tags.
  int writer(int which) {
    if (zr_UseEx(file_.c_str(), "SH", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL) <= 0) return 2;
    zr_SetLockTimeout(20);
    if (zr_TagCount() != 2) return 3;
    for (int i = 0; i < kPerProcess; ++i) {
      if (zr_AppendBlank() <= 0) return 4;
      zr_PutLong("ID", 100000 * (which + 1) + i);
      zr_PutString("NAME", ("W" + std::to_string(which) + "_" + std::to_string(i % 97)).c_str());
      if (!zr_Commit()) return 5;
      const int32_t r = 1 + which * kPerProcess + i;  // the writers' halves do not overlap
      if (!zr_Go(r)) return 6;
      zr_PutString("NAME", ("C" + std::to_string(which) + "_" + std::to_string(i % 89)).c_str());
      zr_PutLong("ID", -r);
      if (!zr_Commit()) return 7;
    }
    zr_Unlock(0);
    for (int tries = 0; zr_RecCount() < kStartRows + 2 * kPerProcess; ++tries) {
      if (tries > 3000) return 8;
      usleep(10000);
    }
    return tagsMatchRecords() ? 0 : 9;
  }

  std::string file_;
};

TEST_F(EngineSharedOrders, TwoWritersKeepEveryKeyInPlaceAndSeeEachOther) {
  pid_t children[2];
  for (int which = 0; which < 2; ++which) {
    children[which] = fork();
    if (children[which] == 0) _exit(writer(which));
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ASSERT_GT(zr_UseEx(file_.c_str(), "SH", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  EXPECT_EQ(zr_RecCount(), kStartRows + 2 * kPerProcess);
  EXPECT_TRUE(tagsMatchRecords());
  zr_SetOrder(zr_TagArea("ID"));
  EXPECT_NE(zr_Seek("-1"), 0);
  EXPECT_EQ(zr_RecNo(), 1);
  // A reader that may not write walks the same orders.
  ASSERT_NE(zr_Close(), 0);
  ASSERT_GT(zr_UseEx(file_.c_str(), "SH", ZR_OPEN_READONLY, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  EXPECT_EQ(zr_TagCount(), 2);
  EXPECT_TRUE(tagsMatchRecords());
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineSharedOrders, BusyIndexLockEndsAtTheLockTimeOutAndChangesNothing) {
  // Another program holds the index lock byte for three seconds.
  const int child = mxe7_test::holdCdxIndexLock(path("shared.cdx").string(), 3);
  ASSERT_GT(child, 0);
  ASSERT_GT(zr_UseEx(file_.c_str(), "SH", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  zr_SetLockTimeout(1);
  clearReports();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NE(zr_Go(5), 0);
  zr_PutString("NAME", "BUSY");
  zr_Commit();
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(reported(1700));
  EXPECT_LT(waited, 2.5);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The refused change stays to be made, nothing of it in the files: the
  // commit tried again once the lock is free writes it whole, keys and all.
  ASSERT_NE(zr_Commit(), 0);
  zr_Go(5);
  EXPECT_STREQ(zr_GetString("NAME"), "BUSY      ");
  EXPECT_TRUE(tagsMatchRecords());
  zr_Go(5);
  zr_PutString("NAME", "LATER");
  ASSERT_NE(zr_Commit(), 0);
  EXPECT_TRUE(tagsMatchRecords());
}

// The names of the records in the order in force, walked from the top.
std::vector<std::string> namesInOrder() {
  std::vector<std::string> names;
  for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) names.push_back(zr_GetString("NAME"));
  return names;
}

TEST_F(EngineSharedOrders, TagRebuiltUnderTheFileLockIsSeenByTheOtherUser) {
  const std::string extra = path("extra.cdx").string();
  ASSERT_GT(zr_UseEx(file_.c_str(), "SH", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  ASSERT_GT(zr_IndexTag(extra.c_str(), "UNAME", "UPPER(NAME)", 0, 0, nullptr), 0);
  ASSERT_NE(zr_Close(), 0);
  OtherUser other([&] {
    // Whole-file work: every name changes while the extra index is not open
    // here, then its tag is built again from the records.
    if (zr_UseEx(file_.c_str(), "SH", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL) <= 0) return 3;
    if (zr_Flock() == 0) return 4;
    for (int32_t r = 1; r <= kStartRows; ++r) {
      zr_Go(r);
      zr_PutString("NAME", ("q" + std::to_string(kStartRows - r)).c_str());
    }
    if (zr_Commit() == 0) return 5;
    if (zr_IndexTag(extra.c_str(), "UNAME", "UPPER(NAME)", 0, 0, nullptr) <= 0) return 6;
    zr_Unlock(0);
    zr_Close();
    return 0;
  });
  ASSERT_GT(zr_UseEx(file_.c_str(), "SH", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  ASSERT_NE(zr_IndexOpen(extra.c_str()), 0);
  zr_SetOrder(zr_TagArea("UNAME"));
  const std::vector<std::string> before = namesInOrder();  // the tag's pages are cached now
  ASSERT_EQ(before.size(), size_t(kStartRows));
  ASSERT_EQ(before.front().substr(0, 1), "N");
  ASSERT_EQ(other.run(), 0);
  // The rebuilt tag's keys, in their order, for the new names.
  std::vector<std::string> expected;
  for (int32_t r = 1; r <= kStartRows; ++r) expected.push_back("q" + std::to_string(kStartRows - r));
  for (std::string& name : expected) name.resize(10, ' ');
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    std::string ua = a, ub = b;
    for (char& c : ua) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : ub) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ua < ub;
  });
  EXPECT_EQ(namesInOrder(), expected);
  EXPECT_NE(zr_Seek("Q999"), 0);
  EXPECT_EQ(zr_RecNo(), 1);
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

// The record a seek of the ID order finds, 0 when it finds none.
int32_t seekId(int id) { return zr_Seek(std::to_string(id).c_str()) != 0 ? zr_RecNo() : 0; }

// Gives record `record` the ID `id`; false when the change was not committed.
bool setId(int32_t record, int id) {
  zr_Go(record);
  zr_PutLong("ID", id);
  return zr_Commit() != 0;
}

// A seek that comes back to a leaf it read before must see every change of
// that leaf since: another user's, and this user's own.
TEST_F(EngineSharedOrders, SeeksBackInALeafSeeAnotherUsersAndTheirOwnKeyChanges) {
  OtherUser other([&] {
    if (zr_UseEx(file_.c_str(), "SH", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL) <= 0) return 3;
    zr_SetLockTimeout(20);
    if (!setId(10, 500)) return 4;
    if (!setId(500, 5000)) return 5;
    zr_Close();
    return 0;
  });
  ASSERT_GT(zr_UseEx(file_.c_str(), "SH", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  zr_SetOrder(zr_TagArea("ID"));
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(seekId(500), 500);
    EXPECT_EQ(seekId(501), 501);
  }
  ASSERT_EQ(other.run(), 0);
  EXPECT_EQ(seekId(500), 10);
  EXPECT_EQ(seekId(5000), 500);
  EXPECT_EQ(seekId(501), 501);

  // This user's own changes, to the same leaf.
  ASSERT_TRUE(setId(10, 10));
  EXPECT_EQ(seekId(500), 0);
  ASSERT_TRUE(setId(12, 500));
  EXPECT_EQ(seekId(500), 12);
  EXPECT_EQ(seekId(12), 0);
  ASSERT_NE(zr_Close(), 0);

  // Alone with the table, whose index keeps its written pages back.
  ASSERT_GT(zr_UseEx(file_.c_str(), "SH", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  zr_SetOrder(zr_TagArea("ID"));
  for (int round = 0; round < 3; ++round) EXPECT_EQ(seekId(300), 300);
  ASSERT_TRUE(setId(20, 300));
  EXPECT_EQ(seekId(300), 20);
  ASSERT_TRUE(setId(300, 3000));
  ASSERT_TRUE(setId(20, 20));
  EXPECT_EQ(seekId(300), 0);
  EXPECT_EQ(seekId(3000), 300);
  EXPECT_TRUE(tagsMatchRecords());
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

}  // namespace
