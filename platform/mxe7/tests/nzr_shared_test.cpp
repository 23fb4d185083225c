// Two processes append to and change one shared NZR table with two tags at
// the same time: afterwards each tag lists every record in key order, and
// matches a tag built again from the records.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int kStartRows = 800;
constexpr int kPerProcess = 400;

// The records of the tag `tag`, walked from the top.
std::vector<int32_t> walk(const char* tag, int32_t limit) {
  std::vector<int32_t> out;
  zr_SetOrder(zr_TagArea(tag));
  for (zr_GoTop(); !zr_Eof() && out.size() <= size_t(limit); zr_Skip(1)) out.push_back(zr_RecNo());
  return out;
}

// True when both tags list every record in key order (ties by record number).
bool tagsMatchRecords() {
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
  std::vector<int32_t> byId, byName;
  for (auto& p : ids) byId.push_back(p.second);
  for (auto& p : names) byName.push_back(p.second);
  return walk("ID", count) == byId && walk("NAME", count) == byName;
}

class EngineNzrShared : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_NZR);
    if (IsSkipped()) return;
    file_ = path("shared.dbf").string();
    ASSERT_GT(zr_CreateNew(file_.c_str(), "SH", ZR_TABLE_NZR, 2), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("NAME", "C", 40, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= kStartRows; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", i);
      zr_PutString("NAME", nameOf("N", i * 7919 % 1000).c_str());
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    ASSERT_NE(zr_Close(), 0);
  }
  void TearDown() override {
    zr_CloseAll();
    EngineTest::TearDown();
  }

  // Long names that share their starts, so that leaves split often.
  static std::string nameOf(const char* prefix, int n) {
    return std::string(prefix) + std::string(20, 'x') + std::to_string(n);
  }

  // One writer: appends its records and renames and renumbers every record
  // of its half, then waits for the other writer and checks both tags.
  int writer(int which) {
    if (zr_UseEx(file_.c_str(), "SH", ZR_OPEN_SHARED, ZR_TABLE_NZR, ZR_COMMIT_NORMAL) <= 0) return 2;
    zr_SetLockTimeout(20);
    if (zr_TagCount() != 2) return 3;
    for (int i = 0; i < kPerProcess; ++i) {
      if (zr_AppendBlank() <= 0) return 4;
      zr_PutLong("ID", 100000 * (which + 1) + i);
      zr_PutString("NAME", nameOf(which ? "W" : "V", i % 97).c_str());
      if (!zr_Commit()) return 5;
      const int32_t r = 1 + which * kPerProcess + i;  // the writers' halves do not overlap
      if (!zr_Go(r)) return 6;
      zr_PutString("NAME", nameOf(which ? "C" : "B", i % 89).c_str());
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

TEST_F(EngineNzrShared, TwoWritersKeepEveryKeyInPlace) {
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
  ASSERT_GT(zr_UseEx(file_.c_str(), "SH", ZR_OPEN_EXCLUSIVE, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
  const int32_t count = zr_RecCount();
  EXPECT_EQ(count, kStartRows + 2 * kPerProcess);
  EXPECT_TRUE(tagsMatchRecords());
  // Tags built again from the records list them as the maintained ones do.
  const std::vector<int32_t> byId = walk("ID", count), byName = walk("NAME", count);
  ASSERT_GT(zr_IndexTag(nullptr, "IDAGAIN", "ID", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "NAMEAGAIN", "NAME", 0, 0, nullptr), 0);
  EXPECT_EQ(walk("IDAGAIN", count), byId);
  EXPECT_EQ(walk("NAMEAGAIN", count), byName);
  zr_SetOrder(zr_TagArea("ID"));
  EXPECT_NE(zr_Seek("-1"), 0);
  EXPECT_EQ(zr_RecNo(), 1);
  EXPECT_TRUE(codes().empty());
}

}  // namespace
}  // namespace mxe7_test
