// A disk that fills up, as a file-size limit makes it (RLIMIT_FSIZE in a
// child process, SIGXFSZ ignored, so that writes past it fail with EFBIG):
// memo rewrites and appends on every memo format, at both commit levels,
// exclusive and shared, and pack, zap, reindex, tag creation and copies.
// Each failure is reported, and the table opens afterwards with every
// record whose commit went through: a memo write that fails leaves the old
// text readable, and a new record whose commit failed is not left half made.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int kRecords = 60;

// A memo text of its own for every record and version, of varying length
// that grows with the version, so that some rewrites fit the old blocks and
// most need more than any block given back holds: the memo file grows.
std::string textOf(int32_t id, int version) {
  return "text " + std::to_string(id) + "." + std::to_string(version) + " " +
         std::string(size_t(40 + version * 3 + (id * 13 + version * 29) % 100), char('a' + (id + version) % 26));
}

// What a child reports through its pipe: one step each.
struct Step {
  int32_t id = 0;
  int32_t version = 0;
  bool done = false;      // the write and its commit returned success
  bool reported = false;  // a failure came with a report
};

class EngineFileSizeLimit : public EngineTest {
 protected:
  // ID N(8), NOTE M: records 1..kRecords, each with its version-0 text; a
  // tag on ID; closed.
  std::string create(const Format& format) {
    const std::string file = path(std::string("f_") + format.name + ".dbf").string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "F", format.type, 2), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("NOTE", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (int32_t id = 1; id <= kRecords; ++id) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", id);
      zr_PutMemo("NOTE", textOf(id, 0).c_str());
    }
    EXPECT_GT(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
    EXPECT_NE(zr_Close(), 0);
    return file;
  }

  // The largest file of the folder.
  uintmax_t largestFile() const {
    uintmax_t largest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
      if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
    return largest;
  }

  // Runs `work(send)` in a child whose files may not grow past the largest
  // file of the folder plus `room` bytes (0: the work sets its own limit);
  // the steps it sent.
  std::vector<Step> runLimited(uintmax_t room, const std::function<void(const std::function<void(Step)>&)>& work) {
    const rlim_t limit = room > 0 ? rlim_t(largestFile() + room) : RLIM_INFINITY;
    int ends[2];
    if (pipe(ends) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit rl{limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(3);
      work([&](Step step) {
        if (write(ends[1], &step, sizeof step) != sizeof step) _exit(4);
      });
      _exit(0);
    }
    close(ends[1]);
    std::vector<Step> steps;
    Step step;
    while (read(ends[0], &step, sizeof step) == sizeof step) steps.push_back(step);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    return steps;
  }

  // Closes the child's table and sends how the close went: what it fails
  // to write must not take what was committed.
  void sendClose(const std::function<void(Step)>& send) {
    clearReports();
    Step closing{0, 0, zr_Close() != 0};
    closing.reported = !codes().empty();
    send(closing);
  }

  // The steps of a child that went on until the limit failed one and then
  // closed (sendClose): the last step failed with a report, the close went
  // through or said why. Leaves the steps without the close.
  static void expectLimitMetAndReported(std::vector<Step>& steps) {
    ASSERT_GE(steps.size(), 2u);
    const Step closing = steps.back();
    steps.pop_back();
    EXPECT_FALSE(steps.back().done) << "the limit was never met";
    EXPECT_TRUE(steps.back().reported) << "the failure was not reported";
    EXPECT_TRUE(closing.done || closing.reported) << "a failed close was not reported";
  }

  // Every record as create() leaves it: id -> text version 0.
  static std::map<int32_t, int> createdTexts() {
    std::map<int32_t, int> texts;
    for (int32_t id = 1; id <= kRecords; ++id) texts[id] = 0;
    return texts;
  }

  // An empty folder for the next case.
  void startAfresh() const {
    zr_CloseAll();
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
  }

  // Opens the table as the next program would and checks it against what
  // `texts` (id -> version) says was committed; a record in `either` may
  // hold either version. Tags made for other records are reported (800)
  // and rebuilt.
  void expectCommitted(const std::string& file, const Format& format, const std::map<int32_t, int>& texts,
                       const std::map<int32_t, std::pair<int, int>>& either = {}) {
    clearReports();
    ASSERT_GT(zr_Use(file.c_str(), "F", ZR_OPEN_EXCLUSIVE, format.type), 0) << "the table does not open";
    for (const int32_t code : codes()) EXPECT_EQ(code, 800) << reports().front().text;
    if (!codes().empty()) {
      clearReports();
      ASSERT_NE(zr_Reindex(), 0) << (reports().empty() ? "" : reports().front().text);
    }
    std::map<int32_t, std::string> found;
    for (int32_t r = 1; r <= zr_RecCount(); ++r) {
      ASSERT_NE(zr_Go(r), 0);
      found[zr_GetLong("ID")] = memo("NOTE");
    }
    for (const auto& [id, version] : texts) {
      const auto it = found.find(id);
      if (it == found.end()) {
        ADD_FAILURE() << "record " << id << " is gone";
        continue;
      }
      const auto maybe = either.find(id);
      if (maybe != either.end()) {
        EXPECT_TRUE(it->second == textOf(id, maybe->second.first) || it->second == textOf(id, maybe->second.second))
            << "record " << id << " holds neither its old text nor its new one: " << it->second.substr(0, 20);
      } else {
        EXPECT_EQ(it->second.substr(0, 20), textOf(id, version).substr(0, 20)) << "record " << id;
        EXPECT_TRUE(it->second == textOf(id, version)) << "record " << id;
      }
      found.erase(it);
    }
    for (const auto& [id, text] : found) ADD_FAILURE() << "record " << id << " was never committed: " << text.substr(0, 20);
    EXPECT_EQ(walkTag("ID").size(), size_t(zr_RecCount()));
    ASSERT_NE(zr_Close(), 0);
  }
};

struct Mode {
  const char* name;
  int16_t open;
  int16_t commit;
};
constexpr Mode kModes[] = {{"exclusive, full commit", ZR_OPEN_EXCLUSIVE, ZR_COMMIT_FULL},
                           {"exclusive, normal commit", ZR_OPEN_EXCLUSIVE, ZR_COMMIT_NORMAL},
                           {"shared, full commit", ZR_OPEN_SHARED, ZR_COMMIT_FULL},
                           {"shared, normal commit", ZR_OPEN_SHARED, ZR_COMMIT_NORMAL}};

TEST_F(EngineFileSizeLimit, AMemoRewriteThatFailsLeavesTheOldTextAndNothingCommittedBeforeIsLost) {
  for (const Format& format : kFormats) {
    requireDriver(format.type);
    if (IsSkipped()) return;
    for (const Mode& mode : kModes) {
      SCOPED_TRACE(std::string(format.name) + ", " + mode.name);
      const std::string file = create(format);
      std::vector<Step> steps = runLimited(24 * 1024, [&](const auto& send) {
        if (zr_UseEx(file.c_str(), "F", mode.open, format.type, mode.commit) <= 0) _exit(2);
        for (int version = 1; version < 1000; ++version) {
          const int32_t r = 1 + (version * 7) % kRecords;
          Step step{r, version};
          zr_Go(r);
          clearReports();
          step.done = zr_PutMemo("NOTE", textOf(r, version).c_str()) != 0;
          step.done = zr_Commit() != 0 && step.done;
          step.reported = !codes().empty();
          send(step);
          if (!step.done) break;
        }
        sendClose(send);
      });
      ASSERT_NO_FATAL_FAILURE(expectLimitMetAndReported(steps));
      std::map<int32_t, int> texts = createdTexts();
      std::map<int32_t, std::pair<int, int>> either;
      for (const Step& step : steps) {
        if (step.done) {
          texts[step.id] = step.version;
        } else {
          either[step.id] = {texts[step.id], step.version};
        }
      }
      expectCommitted(file, format, texts, either);
      startAfresh();
    }
  }
}

TEST_F(EngineFileSizeLimit, AnAppendWhoseCommitFailsLeavesNoRecordAndNothingCommittedBeforeIsLost) {
  for (const Format& format : kFormats) {
    requireDriver(format.type);
    if (IsSkipped()) return;
    for (const Mode& mode : kModes) {
      SCOPED_TRACE(std::string(format.name) + ", " + mode.name);
      const std::string file = create(format);
      std::vector<Step> steps = runLimited(16 * 1024, [&](const auto& send) {
        if (zr_UseEx(file.c_str(), "F", mode.open, format.type, mode.commit) <= 0) _exit(2);
        for (int32_t id = kRecords + 1; id < 100000; ++id) {
          Step step{id, 1};
          clearReports();
          step.done = zr_AppendBlank() > 0 && zr_PutLong("ID", id) != 0 &&
                      zr_PutMemo("NOTE", textOf(id, 1).c_str()) != 0 && zr_Commit() != 0;
          step.reported = !codes().empty();
          send(step);
          if (!step.done) break;
        }
        sendClose(send);
      });
      ASSERT_NO_FATAL_FAILURE(expectLimitMetAndReported(steps));
      std::map<int32_t, int> texts = createdTexts();
      for (const Step& step : steps)
        if (step.done) texts[step.id] = step.version;
      expectCommitted(file, format, texts);
      startAfresh();
    }
  }
}

TEST_F(EngineFileSizeLimit, MaintenanceThatMeetsAFullDiskFailsAndLosesNoRecord) {
  // The limit each step meets: a share of the size of the file whose new
  // copy it writes (the memo file, the index file; none: 0 bytes).
  enum class SizedBy { Nothing, Memo, Index };
  const struct Maintenance {
    const char* name;
    SizedBy sizedBy;
    double share;
    int16_t (*run)(const std::string& file);
  } steps[] = {
      {"pack", SizedBy::Memo, 0.5, [](const std::string&) { return zr_Pack(); }},
      {"zap", SizedBy::Nothing, 0, [](const std::string&) { return zr_Zap(); }},
      {"reindex", SizedBy::Index, 0.5, [](const std::string&) { return zr_Reindex(); }},
      {"tag creation", SizedBy::Index, 1.0,
       [](const std::string&) { return zr_IndexTag(nullptr, "TEXT", "LEFT(NOTE, 30)", 0, 0, nullptr); }},
      {"copy", SizedBy::Memo, 0.5, [](const std::string& file) { return zr_CopyFile((file + ".copy.dbf").c_str()); }},
  };
  for (const Format& format : kFormats) {
    requireDriver(format.type);
    if (IsSkipped()) return;
    for (const Maintenance& step : steps) {
      SCOPED_TRACE(std::string(format.name) + ", " + step.name);
      const std::string file = create(format);
      // Every third record deleted, so that a pack has records to drop.
      ASSERT_GT(zr_Use(file.c_str(), "F", ZR_OPEN_EXCLUSIVE, format.type), 0);
      for (int32_t r = 3; r <= kRecords; r += 3) {
        zr_Go(r);
        zr_Delete();
      }
      ASSERT_NE(zr_Close(), 0);
      std::vector<std::string> before;
      for (const auto& entry : std::filesystem::directory_iterator(folder())) before.push_back(entry.path().filename().string());
      std::sort(before.begin(), before.end());
      const std::string stem = file.substr(0, file.size() - 4);
      const uintmax_t sized = step.sizedBy == SizedBy::Nothing ? 0
                              : std::filesystem::file_size(stem + (step.sizedBy == SizedBy::Memo ? format.memoExt : format.indexExt));
      const rlim_t limit = rlim_t(double(sized) * step.share);
      const std::vector<Step> results = runLimited(0, [&](const auto& send) {
        if (zr_Use(file.c_str(), "F", ZR_OPEN_EXCLUSIVE, format.type) <= 0) _exit(2);
        const struct rlimit rl{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(3);
        clearReports();
        Step result{0, 0, step.run(file) != 0};
        result.reported = !codes().empty();
        send(result);
        zr_Close();
      });
      ASSERT_EQ(results.size(), 1u);
      EXPECT_FALSE(results[0].done) << "the step went through under the limit";
      EXPECT_TRUE(results[0].reported) << "the failure was not reported";
      std::map<int32_t, int> texts = createdTexts();
      // A pack whose memo copy fails keeps the memo file and drops the
      // deleted records all the same: it says so, and no kept record loses
      // its memo.
      ASSERT_GT(zr_Use(file.c_str(), "F", ZR_OPEN_EXCLUSIVE, format.type), 0);
      const bool packed = zr_RecCount() < kRecords;
      ASSERT_NE(zr_Close(), 0);
      if (packed) {
        EXPECT_STREQ(step.name, "pack") << "only a pack drops records";
        for (int32_t id = 3; id <= kRecords; id += 3) texts.erase(id);
      }
      expectCommitted(file, format, texts);
      std::vector<std::string> after;
      for (const auto& entry : std::filesystem::directory_iterator(folder())) after.push_back(entry.path().filename().string());
      std::sort(after.begin(), after.end());
      EXPECT_EQ(after, before) << "a file was left or lost";
      startAfresh();
    }
  }
}

}  // namespace
}  // namespace mxe7_test
