// Tag creation killed at random moments: a child replaces a tag of a
// table's structural index (CDX, NZR; its only tag, or one beside another)
// or its single-tag IDX file with a tag of another key and is killed with
// SIGKILL somewhere in it. The next open
// finds the old tag or the new one, each walking the records in its key's
// order, or reports the index (800), and a rebuild brings the tag back from
// the definition it finds. MXE_TAG_KILLS sets how many kills each case takes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int kRecords = 30000;

int kills() {
  const char* knob = std::getenv("MXE_TAG_KILLS");
  return knob && std::atoi(knob) > 0 ? std::atoi(knob) : 6;
}

struct Case {
  const char* name;
  int16_t type;
  const char* bag;      // null: the structural index
  bool besideAnother;   // the index holds another tag, which stays
};

class EngineTagCreationKill : public EngineTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(GetParam().type);
    if (IsSkipped()) return;
    file_ = path("t.dbf").string();
    ASSERT_GT(zr_CreateNew(file_.c_str(), "T", GetParam().type, 2), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("CODE", "N", 8, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int32_t id = 1; id <= kRecords; ++id) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", id);
      zr_PutLong("CODE", id * 7919 % kRecords);
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
    byId_.resize(kRecords);
    for (int32_t r = 1; r <= kRecords; ++r) byId_[size_t(r - 1)] = r;
    byCode_ = byId_;
    std::sort(byCode_.begin(), byCode_.end(), [](int32_t a, int32_t b) { return a * 7919 % kRecords < b * 7919 % kRecords; });
  }

  int16_t open() { return zr_Use(file_.c_str(), "T", ZR_OPEN_EXCLUSIVE, GetParam().type); }

  // Makes (or replaces) the tag K on `key`; the new order, 0 on failure.
  int16_t makeTag(const char* key) {
    const Case& c = GetParam();
    return c.bag ? zr_Index(path(c.bag).c_str(), key, 0, 0, nullptr) : zr_IndexTag(nullptr, "K", key, 0, 0, nullptr);
  }

  // Opens the tag K beside the table.
  void openTag() {
    if (GetParam().bag) zr_IndexOpen(path(GetParam().bag).c_str());
  }

  // Runs the replacement of the ID tag by a CODE tag in a child that is
  // killed `delay` after it began (never, for a delay of 0); how long it
  // took when it ended first.
  std::chrono::microseconds replaceInChild(std::chrono::microseconds delay) {
    int ends[2];
    if (pipe(ends) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      if (open() <= 0) _exit(2);
      openTag();
      if (write(ends[1], "b", 1) != 1) _exit(3);
      const auto start = std::chrono::steady_clock::now();
      if (makeTag("CODE") <= 0) _exit(4);
      const int64_t took =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
      if (write(ends[1], &took, sizeof took) != sizeof took) _exit(5);
      _exit(zr_Close() != 0 ? 0 : 6);
    }
    close(ends[1]);
    char began = 0;
    EXPECT_EQ(read(ends[0], &began, 1), 1) << "the child did not open the table";
    if (delay.count() > 0) {
      std::this_thread::sleep_for(delay);
      kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    int64_t took = 0;
    const bool finished = read(ends[0], &took, sizeof took) == sizeof took;
    close(ends[0]);
    EXPECT_TRUE(finished || WIFSIGNALED(status)) << "the creation failed with " << WEXITSTATUS(status);
    return std::chrono::microseconds(finished ? took : 0);
  }

  std::string file_;
  std::vector<int32_t> byId_, byCode_;
};

TEST_P(EngineTagCreationKill, AKilledTagCreationLeavesTheOldTagOrTheNewOneOrReportsIt) {
  const int16_t tags = GetParam().besideAnother ? 2 : 1;
  ASSERT_GT(open(), 0);
  if (GetParam().besideAnother) {
    ASSERT_GT(zr_IndexTag(nullptr, "OTHER", "CODE", 0, 0, nullptr), 0);
  }
  ASSERT_GT(makeTag("ID"), 0);
  ASSERT_NE(zr_Close(), 0);
  const std::chrono::microseconds span = replaceInChild({});
  ASSERT_GT(span.count(), 0);
  std::mt19937 random(std::random_device{}());
  int reportedKills = 0, oldTags = 0, newTags = 0;
  for (int kill = 0; kill < kills(); ++kill) {
    const auto delay = std::chrono::microseconds(1 + random() % uint32_t(span.count() * 11 / 10));
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
    // The ID tag first, then its replacement killed.
    ASSERT_GT(open(), 0);
    openTag();
    ASSERT_GT(makeTag("ID"), 0);
    ASSERT_NE(zr_Close(), 0);
    replaceInChild(delay);

    clearReports();
    ASSERT_GT(open(), 0) << "the table does not open after the kill";
    openTag();
    const bool reported = !codes().empty();
    for (const int32_t code : codes()) EXPECT_EQ(code, 800) << reports().front().text;
    ASSERT_EQ(zr_TagCount(), tags) << "a tag's definition is gone";
    if (reported) {
      ++reportedKills;
      ASSERT_NE(zr_Reindex(), 0);
    }
    // A single-tag file's tag is named after the file.
    const char* tag = GetParam().bag ? "K.IDX" : "K";
    const std::string key = zr_SetOrder(zr_TagArea(tag)) ? zr_IndexKey() : "";
    ASSERT_TRUE(key == "ID" || key == "CODE") << key;
    (key == "ID" ? oldTags : newTags)++;
    EXPECT_EQ(walkTag(tag), key == "ID" ? byId_ : byCode_) << "the " << key << " tag does not walk its keys";
    if (GetParam().besideAnother) {
      EXPECT_EQ(walkTag("OTHER"), byCode_) << "the other tag does not walk its keys";
    }
    ASSERT_NE(zr_Close(), 0);
  }
  std::printf("%d kills: %d old tags, %d new ones, %d reported\n", kills(), oldTags, newTags, reportedKills);
}

INSTANTIATE_TEST_SUITE_P(Formats, EngineTagCreationKill,
                         ::testing::Values(Case{"Cdx", ZR_TABLE_FOX, nullptr, false},
                                           Case{"CdxBesideAnother", ZR_TABLE_FOX, nullptr, true},
                                           Case{"Idx", ZR_TABLE_FOX, "k.idx", false},
                                           Case{"Nzr", ZR_TABLE_NZR, nullptr, false},
                                           Case{"NzrBesideAnother", ZR_TABLE_NZR, nullptr, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mxe7_test
