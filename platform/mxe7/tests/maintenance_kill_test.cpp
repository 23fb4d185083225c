// Pack, zap and reindex killed at random moments, or meeting a failed
// rename, on CDX+FPT, NZR+DBT and NZR+ZMT tables with tags in their
// structural index (one of them a FOR tag). In a kill trial a child process
// opens the table alone, runs the step and is killed with SIGKILL somewhere
// in it, while two other processes keep opening the table beside it; in a
// rename trial the child's step meets a failure at one rename, the renames
// of each kind of step failing in turn, and the child goes on as a program
// would: it appends a record, changes the first and closes. The parent then
// checks the table against a model of its records before and after the
// step: it holds one or the other (the one after when the step said it was
// done), with every write the child was told was done, each record once
// with its memo, and every tag walks the records in key order or the open
// says the index must be rebuilt. A rebuild then brings every tag back,
// whatever the kill left. The openers beside check the same of every table
// they open. Between steps the parent deletes, appends and changes records,
// so that each pack has work to do. MXE_MAINTENANCE_TRIALS sets the trials
// per format (kills and renames alike); the default keeps a whole test run
// short, a larger campaign is run by hand.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "failing_calls.h"

namespace mxe7_test {
namespace {

constexpr int kRecords = 1500;
const char* const kHighCondition = "NAME >= 'M'";

int trials() {
  const char* knob = std::getenv("MXE_MAINTENANCE_TRIALS");
  return knob && std::atoi(knob) > 0 ? std::atoi(knob) : 16;
}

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

// What a child tells of a step that met a failed rename, and of the writes
// it made after it.
struct AfterFailure {
  bool stepDone = false;
  bool appended = false;  // the appended record's commit said it was done
  bool changed = false;   // the first record's change likewise
  bool closed = false;
  int32_t firstId = 0;    // the ID of the record the child changed
};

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

  static int16_t run(Step step) { return step == Step::Pack ? zr_Pack() : step == Step::Zap ? zr_Zap() : zr_Reindex(); }

  // Runs the step in a child that is killed `delay` after it began, with
  // `beside()` started once the child holds the table (processes that open
  // it beside the step: started earlier, their shared opens could keep the
  // child from ever holding it alone); returns whether the step ended
  // before the kill, and then how long it took and how many renames it made.
  bool killStepAfter(Step step, std::chrono::microseconds delay, const std::function<void()>& beside,
                     std::chrono::microseconds& took, int& renames) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      if (open() <= 0) _exit(2);
      const char began = 'b';
      if (write(ends[1], &began, 1) != 1) _exit(3);
      const auto start = std::chrono::steady_clock::now();
      stopFailing(Call::Rename);
      if (run(step) == 0) _exit(4);
      const int64_t figures[2] = {
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count(),
          callsTried(Call::Rename)};
      if (write(ends[1], figures, sizeof figures) != sizeof figures) _exit(5);
      _exit(0);
    }
    close(ends[1]);
    char began = 0;
    EXPECT_EQ(read(ends[0], &began, 1), 1) << "the child did not open the table";
    const auto killAt = std::chrono::steady_clock::now() + delay;
    beside();
    // Short delays to the microsecond; longer ones end early when the step does.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(killAt - std::chrono::steady_clock::now());
    if (left < std::chrono::milliseconds(2)) {
      std::this_thread::sleep_until(killAt);
    } else {
      pollfd poller{ends[0], POLLIN, 0};
      poll(&poller, 1, int(left.count() / 1000));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    int64_t figures[2] = {};
    const bool finished = read(ends[0], figures, sizeof figures) == sizeof figures;
    close(ends[0]);
    if (finished) {
      took = std::chrono::microseconds(figures[0]);
      renames = int(figures[1]);
    }
    EXPECT_TRUE(finished || WIFSIGNALED(status)) << "the step failed with " << WEXITSTATUS(status);
    return finished;
  }

  // Runs the step in a child whose rename number `failing` fails; the child
  // then appends a record (`newId`) and renames the first, as a program
  // that goes on would.
  AfterFailure failRenameInStep(Step step, int failing, int32_t newId) {
    int ends[2];
    if (pipe(ends) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      if (open() <= 0) _exit(2);
      AfterFailure told;
      failCalls(Call::Rename, failing);
      told.stepDone = run(step) != 0;
      stopFailing(Call::Rename);
      told.appended = zr_AppendBlank() > 0 && zr_PutLong("ID", newId) != 0 && zr_PutString("NAME", "APPENDED") != 0 &&
                      (noteOf(newId).empty() || zr_PutMemo("NOTE", noteOf(newId).c_str()) != 0) && zr_Commit() != 0;
      if (zr_Go(1) != 0 && zr_RecCount() > 0) {
        told.firstId = zr_GetLong("ID");
        told.changed = zr_PutString("NAME", "CHANGED") != 0 && zr_Commit() != 0;
      }
      told.closed = zr_Close() != 0;
      if (write(ends[1], &told, sizeof told) != sizeof told) _exit(5);
      _exit(0);
    }
    close(ends[1]);
    AfterFailure told;
    const bool heard = read(ends[0], &told, sizeof told) == sizeof told;
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(heard && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    return told;
  }

  // Two processes that keep opening the table shared until `stop` exists;
  // each open that goes through must find the table as `before` or
  // `after`. Their ids.
  std::vector<int> openersBeside(const std::filesystem::path& stop, const std::vector<Row>& before,
                                 const std::vector<Row>& after) {
    return forkEach(2, [&](int) {
      zr_SetErrorFunc(nullptr, nullptr);  // their refused opens are no news
      while (!std::filesystem::exists(stop)) {
        if (open(ZR_OPEN_SHARED) > 0) {
          const std::vector<Row> seen = rows();
          if (zr_Close() == 0) return 2;
          if (seen != before && seen != after) return 1;
        }
        usleep(500);
      }
      return 0;
    });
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

  // The model after the writes the child was told were done, in the order
  // it made them: the appended record at the end, then the first record
  // renamed (the appended one itself where the step left no other).
  static std::vector<Row> withWrites(std::vector<Row> table, const AfterFailure& told, int32_t newId) {
    if (told.appended && told.closed) table.push_back({newId, "APPENDED", noteOf(newId), false});
    if (told.changed && told.closed) {
      for (Row& row : table)
        if (row.id == told.firstId) row.name = "CHANGED";
    }
    return table;
  }

  std::string file_;
  std::mt19937 random_{std::random_device{}()};
  int32_t lastId_ = 0;
};

TEST_P(EngineMaintenanceKill, AKilledOrFailedPackZapOrReindexLosesNoCommittedRecordAndSaysWhatItDid) {
  const uint32_t seed = std::random_device{}();
  std::printf("maintenance trials with seed %u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  random_.seed(seed);
  // How long the last step of each kind that ended took and how many
  // renames it made; the first of each kind runs to its end to tell.
  std::map<Step, std::chrono::microseconds> spans;
  std::map<Step, int> renames, nextFailing;
  std::map<Step, int> killsOf, failedRenamesOf;
  int kills = 0, killsInStep = 0, reportedOpens = 0, failedRenames = 0, failedSteps = 0, checked = 0;
  for (int trial = 0; trial < trials(); ++trial) {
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

    // Every other trial of a kind whose renames are known makes the next of
    // them fail; the others kill the step beside two processes that open.
    const bool renameTrial = renames.count(step) && trial % 2 == 1;
    std::vector<Row> expectBefore = before, expectAfter = after;
    if (renameTrial) {
      const int failing = 1 + nextFailing[step]++ % renames[step];
      SCOPED_TRACE("rename " + std::to_string(failing) + " fails");
      const int32_t newId = ++lastId_;
      const AfterFailure told = failRenameInStep(step, failing, newId);
      SCOPED_TRACE(std::string("the child was told: step ") + (told.stepDone ? "done" : "failed") + ", append " +
                   (told.appended ? "done" : "refused") + ", change of ID " + std::to_string(told.firstId) + " " +
                   (told.changed ? "done" : "refused") + ", close " + (told.closed ? "done" : "failed"));
      ++failedRenames;
      ++failedRenamesOf[step];
      if (!told.stepDone) ++failedSteps;
      // A step that said it was done left the table after it; one that
      // failed left it before, or after when its moves were past taking
      // back (the next open finishes them).
      if (told.stepDone) expectBefore = after;
      expectBefore = withWrites(expectBefore, told, newId);
      expectAfter = withWrites(after, told, newId);
    } else {
      const auto known = spans.find(step);
      const auto delay = known == spans.end()
                             ? std::chrono::microseconds(std::chrono::seconds(30))
                             : std::chrono::microseconds(int64_t(random_() % uint32_t(known->second.count() * 6 / 5 + 1)));
      const std::filesystem::path stop = path("stop");
      std::filesystem::remove(stop);
      std::vector<int> openers;
      std::chrono::microseconds took{};
      int stepRenames = 0;
      ++kills;
      ++killsOf[step];
      if (killStepAfter(step, delay, [&] { openers = openersBeside(stop, before, after); }, took, stepRenames)) {
        spans[step] = took;
        renames[step] = stepRenames;
      } else {
        ++killsInStep;
      }
      stopChildren(stop, openers);
    }

    clearReports();
    ASSERT_GT(open(), 0) << "the table does not open after the step";
    const bool reported = !codes().empty();
    if (reported) {
      ++reportedOpens;
      for (const int32_t code : codes()) EXPECT_EQ(code, 800) << reports().front().text;
    }
    const std::vector<Row> found = rows();
    checked += int(found.size());
    ASSERT_TRUE(found == expectBefore || found == expectAfter)
        << found.size() << " records where " << expectBefore.size() << " were before the step and "
        << expectAfter.size() << " after it";
    lastId_ = std::max(lastId_, found.empty() ? 0 : std::max_element(found.begin(), found.end(), [](const Row& a, const Row& b) {
                                                      return a.id < b.id;
                                                    })->id);
    EXPECT_EQ(zr_TagCount(), 3);
    if (!reported) {
      EXPECT_TRUE(tagsTrue(found)) << "a tag does not walk the table's records and the open did not say so";
    }

    // Whatever the step left, a rebuild brings every tag back from its definition.
    ASSERT_NE(zr_Reindex(), 0);
    ASSERT_NE(zr_Close(), 0);
    clearReports();
    ASSERT_GT(open(ZR_OPEN_SHARED), 0);
    EXPECT_TRUE(codes().empty()) << "the rebuilt index is still reported";
    EXPECT_EQ(zr_TagCount(), 3);
    EXPECT_TRUE(tagsTrue(found)) << "the rebuilt tags do not walk the table's records";
    ASSERT_NE(zr_Close(), 0);
  }
  std::printf("%d trials: %d kills (%d before the step's end), %d renames failed (%d steps failed), "
              "%d opens reported the index, %d records checked\n",
              trials(), kills, killsInStep, failedRenames, failedSteps, reportedOpens, checked);
  for (const Step kind : {Step::Pack, Step::Zap, Step::Reindex})
    std::printf("  %c: %d kills, %d renames failed\n", char(kind), killsOf[kind], failedRenamesOf[kind]);
}

INSTANTIATE_TEST_SUITE_P(Formats, EngineMaintenanceKill,
                         ::testing::Values(int16_t{ZR_TABLE_FOX}, int16_t{ZR_TABLE_NZR_DBT}, int16_t{ZR_TABLE_NZR}),
                         [](const auto& info) {
                           return std::string(info.param == ZR_TABLE_FOX ? "Cdx" : info.param == ZR_TABLE_NZR ? "NzrZmt" : "NzrDbt");
                         });

}  // namespace
}  // namespace mxe7_test
