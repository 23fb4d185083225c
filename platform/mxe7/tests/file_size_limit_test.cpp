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
#include "mxesql7.h"
#include "os/library.h"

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

  // Every third record deleted, so that a pack has records to drop; closed.
  static void deleteEveryThird(const std::string& file, const Format& format) {
    ASSERT_GT(zr_Use(file.c_str(), "F", ZR_OPEN_EXCLUSIVE, format.type), 0);
    for (int32_t r = 3; r <= kRecords; r += 3) {
      zr_Go(r);
      zr_Delete();
    }
    ASSERT_NE(zr_Close(), 0);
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

// An append that meets a full disk leaves the table as every reader expects
// it: the header counts the whole records and no more, and the end mark or
// the file's end follows the last of them; an independent reader reads them
// all. Each way of appending, on a table opened exclusively and shared (the
// SQL engine opens it shared), on both drivers.
TEST_F(EngineFileSizeLimit, AnAppendThatMeetsAFullDiskLeavesATableEveryReaderReads) {
  enum class Way { Blank, Copy, InsertSelect };
  const struct {
    const char* name;
    Way way;
    int16_t open;
  } cases[] = {{"blank, exclusive", Way::Blank, ZR_OPEN_EXCLUSIVE}, {"blank, shared", Way::Blank, ZR_OPEN_SHARED},
               {"copy, exclusive", Way::Copy, ZR_OPEN_EXCLUSIVE},   {"copy, shared", Way::Copy, ZR_OPEN_SHARED},
               {"INSERT ... SELECT", Way::InsertSelect, ZR_OPEN_SHARED}};
  constexpr int32_t kSource = 4000;
  for (const int16_t type : {int16_t{ZR_TABLE_FOX}, int16_t{ZR_TABLE_NZR}}) {
    requireDriver(type);
    if (IsSkipped()) return;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(type == ZR_TABLE_FOX ? "cdx, " : "nzr, ") + c.name);
      // The table appended to, and a source of as many rows as the limit
      // cannot take, for INSERT ... SELECT.
      for (const char* name : {"target.dbf", "source.dbf"}) {
        ASSERT_GT(zr_CreateNew(path(name).c_str(), "T", type, 2), 0);
        zr_CreateField("ID", "N", 8, 0);
        zr_CreateField("NAME", "C", 37, 0);
        ASSERT_NE(zr_CreateExec(), 0);
        for (int32_t id = 1; id <= (name[0] == 's' ? kSource : 3); ++id) {
          ASSERT_GT(zr_AppendBlank(), 0);
          zr_PutLong("ID", id);
          zr_PutString("NAME", ("name " + std::to_string(id)).c_str());
        }
        ASSERT_NE(zr_Close(), 0);
      }
      const std::string target = path("target.dbf").string();
      // The limit cuts a record: 46 bytes do not divide 40 KiB.
      const std::vector<Step> steps = runLimited(0, [&](const auto& send) {
        const struct rlimit rl{40 * 1024 + 7, 40 * 1024 + 7};
        Step step{0, 0, true};
        if (c.way == Way::InsertSelect) {
          os::Library sql = os::Library::open(binFolder() / "libmxesql7.so");
          auto prepare = sql.function<dll_sql_Prepare_fn>("dll_sql_Prepare");
          auto exec = sql.function<dll_sql_ExecSQL_fn>("dll_sql_ExecSQL");
          int32_t query = 0;
          char out[512];
          if (!prepare || !exec ||
              prepare(&query, type, "", 0, folder().c_str(), "", 0, 1, 64, nullptr, nullptr, 0, 0, ZR_COMMIT_NORMAL, out,
                      sizeof out) != 0)
            _exit(2);
          if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(3);
          step.done = exec(query, "INSERT INTO target SELECT ID, NAME FROM source", nullptr, 0, out, sizeof out) == 0;
          step.reported = std::string(out).find("Error") != std::string::npos;
          send(step);
          sql.release();
          return;
        }
        if (zr_Use(target.c_str(), "T", c.open, type) <= 0) _exit(2);
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(3);
        for (int32_t id = 4; step.done && id < kSource; ++id) {
          clearReports();
          step = Step{id, 1};
          if (c.way == Way::Blank) {
            step.done = zr_AppendBlank() > 0 && zr_PutLong("ID", id) != 0 && zr_Commit() != 0;
          } else {
            step.done = zr_Go(1) != 0 && zr_Append() > 0 && zr_PutLong("ID", id) != 0 && zr_Commit() != 0;
          }
          step.reported = !codes().empty();
          send(step);
        }
        sendClose(send);
      });
      ASSERT_FALSE(steps.empty());
      const auto failed = std::find_if(steps.begin(), steps.end(), [](const Step& s) { return !s.done; });
      ASSERT_NE(failed, steps.end()) << "the limit was never met";
      EXPECT_TRUE(failed->reported) << "the failure was not reported";
      // The header counts whole records only, and they end the file.
      const std::vector<uint8_t> bytes = readFile(target);
      ASSERT_GT(bytes.size(), 12u);
      const size_t count = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | size_t(bytes[7]) << 24;
      const size_t end = size_t(bytes[8] | bytes[9] << 8) + count * size_t(bytes[10] | bytes[11] << 8);
      EXPECT_TRUE(bytes.size() == end || (bytes.size() == end + 1 && bytes[end] == 0x1A))
          << count << " records counted, " << bytes.size() - end << " bytes after them";
      if (c.way != Way::InsertSelect) {
        // Every append said done is there, the failed one is not.
        EXPECT_EQ(count, size_t(failed->id - 1));
      }
      EXPECT_EQ(runCommand("/usr/bin/python3 -c 'import sys, dbfread; print(sum(1 for r in dbfread.DBF(sys.argv[1])"
                           " if r[\"ID\"] is not None))' '" + target + "' 2>&1"),
                std::to_string(count) + "\n");
      ASSERT_GT(zr_Use(target.c_str(), "T", ZR_OPEN_EXCLUSIVE, type), 0);
      EXPECT_EQ(size_t(zr_RecCount()), count);
      ASSERT_NE(zr_Close(), 0);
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
      ASSERT_NO_FATAL_FAILURE(deleteEveryThird(file, format));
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

// A memo file larger than the room left on the disk (a sparse one here)
// cannot be copied: the pack drops the deleted records and keeps the memo
// file as it was. It fails and says that the records were packed and the
// memo file was not; every kept record keeps its memo.
TEST_F(EngineFileSizeLimit, APackWithoutRoomForTheMemoCopySaysTheMemoFileWasKept) {
  for (const Format& format : kFormats) {
    requireDriver(format.type);
    if (IsSkipped()) return;
    SCOPED_TRACE(format.name);
    const std::string file = create(format);
    ASSERT_NO_FATAL_FAILURE(deleteEveryThird(file, format));
    const std::filesystem::path memoFile = file.substr(0, file.size() - 4) + format.memoExt;
    const uintmax_t free = std::filesystem::space(folder()).available;
    std::filesystem::resize_file(memoFile, std::filesystem::file_size(memoFile) + free + (uintmax_t(1) << 30));
    ASSERT_GT(zr_Use(file.c_str(), "F", ZR_OPEN_EXCLUSIVE, format.type), 0);
    clearReports();
    EXPECT_EQ(zr_Pack(), 0);
    bool said = false;
    for (const Report& r : reports()) said = said || r.text.find(memoFile.filename().string()) != std::string::npos;
    EXPECT_TRUE(said) << "no report names the memo file kept";
    EXPECT_EQ(zr_RecCount(), kRecords - kRecords / 3);
    ASSERT_NE(zr_Close(), 0);
    std::map<int32_t, int> texts = createdTexts();
    for (int32_t id = 3; id <= kRecords; id += 3) texts.erase(id);
    expectCommitted(file, format, texts);
    startAfresh();
  }
}

}  // namespace
}  // namespace mxe7_test
