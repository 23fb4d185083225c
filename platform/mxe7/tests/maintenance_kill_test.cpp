// Pack, zap and reindex killed at random moments, on CDX+FPT, NZR+DBT and
// NZR+ZMT tables with tags in their structural index (one of them a FOR
// tag). A child process opens the table alone, runs the step and is killed
// with SIGKILL somewhere in it; the parent then checks the table against a
// model of its records before and after the step: it holds one or the
// other, each record once with its memo, and every tag walks the records
// in key order or the open says the index must be rebuilt. A rebuild then
// brings every tag back, whatever the kill left. Between kills the parent
// deletes, appends and changes records, so that each pack has work to do.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int kTrials = 36;
constexpr int kRecords = 1500;
const char* const kHighCondition = "NAME >= 'M'";

struct Row {
  int32_t id = 0;
  std::string name, note;
  bool deleted = false;
  bool operator==(const Row&) const = default;
};

enum class Step : char { Pack = 'P', Zap = 'Z', Reindex = 'R' };

std::string nameOf(std::mt19937& random) {
  std::string s(1 + random() % 9, ' ');
  for (char& c : s) c = char('A' + random() % 26);
  return s;
}

// Every third record has a memo, of varying length.
std::string noteOf(int32_t id) {
  if (id % 3 != 0) return {};
  return "note of " + std::to_string(id) + " " + std::string(size_t(id * 37 % 300), char('a' + id % 26));
}

class EngineMaintenanceKill : public EngineTest, public ::testing::WithParamInterface<int16_t> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(GetParam());
    if (IsSkipped()) return;
    file_ = path("kept.dbf").string();
    ASSERT_GT(zr_CreateNew(file_.c_str(), "KE", GetParam(), 3), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("NOTE", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(open(), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "HIGH", "ID", 0, 0, kHighCondition), 0);
    ASSERT_NO_FATAL_FAILURE(append(kRecords));
    ASSERT_NE(zr_Close(), 0);
  }

  int16_t open(int16_t mode = ZR_OPEN_EXCLUSIVE) {
    return zr_UseEx(file_.c_str(), "KE", mode, GetParam(), ZR_COMMIT_FULL);
  }

  // Appends `n` records, the table open.
  void append(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      const int32_t id = ++lastId_;
      zr_PutLong("ID", id);
      zr_PutString("NAME", nameOf(random_).c_str());
      if (!noteOf(id).empty()) zr_PutMemo("NOTE", noteOf(id).c_str());
    }
    ASSERT_NE(zr_Commit(), 0);
  }

  static std::vector<Row> rows() {
    std::vector<Row> out;
    for (int32_t r = 1; r <= zr_RecCount(); ++r) {
      zr_Go(r);
      std::string name = zr_GetString("NAME");
      name.erase(name.find_last_not_of(' ') + 1);
      std::string note = memo("NOTE");
      if (note == "<null>") note.clear();
      out.push_back({int32_t(zr_GetLong("ID")), name, note, zr_Deleted() != 0});
    }
    return out;
  }

  // Deletes, recalls, renames and appends records for the next step.
  void changeBetweenSteps() {
    ASSERT_GT(open(), 0);
    const int32_t count = zr_RecCount();
    if (count < kRecords / 2) {
      ASSERT_NO_FATAL_FAILURE(append(kRecords - count));
    } else {
      ASSERT_NO_FATAL_FAILURE(append(int(random_() % 60)));
    }
    for (int i = 0; i < zr_RecCount() / 8; ++i) {
      ASSERT_NE(zr_Go(int32_t(1 + random_() % uint32_t(zr_RecCount()))), 0);
      switch (random_() % 4) {
        case 0: zr_Recall(); break;
        case 1: zr_PutString("NAME", nameOf(random_).c_str()); break;
        default: zr_Delete();
      }
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
  }

  // Runs the step in a child that is killed `delay` after it began; returns
  // whether the step ended before the kill, and how long it took then.
  bool killStepAfter(Step step, std::chrono::microseconds delay, std::chrono::microseconds& took) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      if (open() <= 0) _exit(2);
      const char began = 'b';
      if (write(ends[1], &began, 1) != 1) _exit(3);
      const auto start = std::chrono::steady_clock::now();
      const int16_t done = step == Step::Pack ? zr_Pack() : step == Step::Zap ? zr_Zap() : zr_Reindex();
      if (done == 0) _exit(4);
      const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
      if (write(ends[1], &micros, sizeof micros) != sizeof micros) _exit(5);
      _exit(0);
    }
    close(ends[1]);
    char began = 0;
    EXPECT_EQ(read(ends[0], &began, 1), 1) << "the child did not open the table";
    // Short delays to the microsecond; longer ones end early when the step does.
    if (delay < std::chrono::milliseconds(2)) {
      std::this_thread::sleep_for(delay);
    } else {
      pollfd poller{ends[0], POLLIN, 0};
      poll(&poller, 1, int(delay.count() / 1000));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    int64_t micros = 0;
    const bool finished = read(ends[0], &micros, sizeof micros) == sizeof micros;
    close(ends[0]);
    if (finished) took = std::chrono::microseconds(micros);
    EXPECT_TRUE(finished || WIFSIGNALED(status)) << "the step failed with " << WEXITSTATUS(status);
    return finished;
  }

  static std::vector<int32_t> walk(const char* tag) { return mxe7_test::walkTag(tag); }

  // Whether every tag walks the table's records (`table`) in key order.
  static bool tagsTrue(const std::vector<Row>& table) {
    std::vector<std::tuple<int32_t, int32_t>> byId;
    std::vector<std::tuple<std::string, int32_t>> byName;
    for (size_t i = 0; i < table.size(); ++i) {
      byId.emplace_back(table[i].id, int32_t(i + 1));
      byName.emplace_back(table[i].name, int32_t(i + 1));
    }
    std::sort(byId.begin(), byId.end());
    std::sort(byName.begin(), byName.end());
    std::vector<int32_t> id, name, high;
    for (const auto& [key, r] : byId) {
      id.push_back(r);
      if (table[size_t(r - 1)].name >= "M") high.push_back(r);
    }
    for (const auto& [key, r] : byName) name.push_back(r);
    return walk("ID") == id && walk("NAME") == name && walk("HIGH") == high;
  }

  std::string file_;
  std::mt19937 random_{std::random_device{}()};
  int32_t lastId_ = 0;
};

TEST_P(EngineMaintenanceKill, AKilledPackZapOrReindexLeavesTheRecordsBeforeOrAfterAndTagsTrueOrReported) {
  const uint32_t seed = std::random_device{}();
  std::printf("maintenance kills with seed %u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  random_.seed(seed);
  // How long the last step of each kind that ended took; the first of each
  // kind runs to its end to tell.
  std::map<Step, std::chrono::microseconds> spans;
  int reportedKills = 0, killsInStep = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ASSERT_NO_FATAL_FAILURE(changeBetweenSteps());
    ASSERT_GT(open(), 0);
    const std::vector<Row> before = rows();
    ASSERT_NE(zr_Close(), 0);
    const uint32_t pick = random_() % 10;
    const Step step = pick < 6 ? Step::Pack : pick < 9 ? Step::Reindex : Step::Zap;
    std::vector<Row> after;
    if (step == Step::Pack) std::copy_if(before.begin(), before.end(), std::back_inserter(after), [](const Row& r) { return !r.deleted; });
    if (step == Step::Reindex) after = before;
    SCOPED_TRACE(std::string("step ") + char(step));

    const auto known = spans.find(step);
    const auto delay = known == spans.end()
                           ? std::chrono::microseconds(std::chrono::seconds(30))
                           : std::chrono::microseconds(int64_t(random_() % uint32_t(known->second.count() * 6 / 5 + 1)));
    std::chrono::microseconds took{};
    if (killStepAfter(step, delay, took)) {
      spans[step] = took;
    } else {
      ++killsInStep;
    }

    clearReports();
    ASSERT_GT(open(), 0) << "the table does not open after the kill";
    const bool reported = !codes().empty();
    if (reported) {
      ++reportedKills;
      for (const int32_t code : codes()) EXPECT_EQ(code, 800) << reports().front().text;
    }
    const std::vector<Row> found = rows();
    ASSERT_TRUE(found == before || found == after)
        << found.size() << " records where " << before.size() << " were before the step and " << after.size()
        << " after it";
    EXPECT_EQ(zr_TagCount(), 3);
    if (!reported) {
      EXPECT_TRUE(tagsTrue(found)) << "a tag does not walk the table's records and the open did not say so";
    }

    // Whatever the kill left, a rebuild brings every tag back from its definition.
    ASSERT_NE(zr_Reindex(), 0);
    ASSERT_NE(zr_Close(), 0);
    clearReports();
    ASSERT_GT(open(ZR_OPEN_SHARED), 0);
    EXPECT_TRUE(codes().empty()) << "the rebuilt index is still reported";
    EXPECT_EQ(zr_TagCount(), 3);
    EXPECT_TRUE(tagsTrue(found)) << "the rebuilt tags do not walk the table's records";
    ASSERT_NE(zr_Close(), 0);
  }
  std::printf("%d of %d steps killed before their end; %d kills reported\n", killsInStep, kTrials, reportedKills);
}

INSTANTIATE_TEST_SUITE_P(Formats, EngineMaintenanceKill,
                         ::testing::Values(int16_t{ZR_TABLE_FOX}, int16_t{ZR_TABLE_NZR_DBT}, int16_t{ZR_TABLE_NZR}),
                         [](const auto& info) {
                           return std::string(info.param == ZR_TABLE_FOX ? "Cdx" : info.param == ZR_TABLE_NZR ? "NzrZmt" : "NzrDbt");
                         });

}  // namespace
}  // namespace mxe7_test
