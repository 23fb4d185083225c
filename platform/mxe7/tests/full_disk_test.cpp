// A disk that fills up while a table grows, played by the program's own
// pwrite() and fallocate() in front of the system's (failing_calls): the
// files may take only so many more bytes, and a write past that puts in
// what fits and fails with ENOSPC. Where the file system cannot set space
// aside (fallocate refused, as older network file systems do), the room a
// growing file needs has to be made by writing it; and where it can, the
// room made ahead must not take what another file's write needs.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "failing_calls.h"
#include "os/os_error.h"

namespace mxe7_test {
namespace {

// A name as long as the field, of its own for every id: wide keys fill
// index pages fast.
std::string nameOf(int32_t id) {
  std::string name = "name " + std::to_string(id * 7919 % 100003) + " ";
  name.resize(90, char('a' + id % 26));
  return name;
}

struct Step {
  int32_t id = 0;
  bool done = false;
  bool reported = false;
};

class EngineFullDisk : public EngineTest {
 protected:
  void TearDown() override {
    emptyDisk();
    stopFailingCalls();
    EngineTest::TearDown();
  }

  // ID N(8), NAME C(90), NOTE M: `rows` records, tags ID and NAME; closed.
  std::string create(int16_t type, int rows) {
    const std::string file = path("full.dbf").string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "T", type, 3), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("NAME", "C", 90, 0);
    zr_CreateField("NOTE", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (int32_t id = 1; id <= rows; ++id) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", id);
      zr_PutString("NAME", nameOf(id).c_str());
      zr_PutMemo("NOTE", nameOf(id + 1).c_str());
    }
    EXPECT_NE(zr_Commit(), 0);
    EXPECT_GT(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
    EXPECT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    EXPECT_NE(zr_Close(), 0);
    return file;
  }

  // Runs `work(send)` in a child; the steps it sent.
  std::vector<Step> inChild(const std::function<void(const std::function<void(Step)>&)>& work) {
    int ends[2];
    if (pipe(ends) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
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

  // The table as the next program finds it: it opens without a report,
  // holds the records 1..`records` with their memos, and both tags walk
  // all of them, every name found by a seek.
  void expectWhole(const std::string& file, int16_t type, int32_t records) {
    clearReports();
    ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, type), 0) << "the table does not open";
    EXPECT_TRUE(codes().empty()) << "the open reported " << codes().front() << ": " << reports().front().text;
    EXPECT_EQ(zr_RecCount(), records);
    int wrongMemos = 0;
    for (int32_t r = 1; r <= zr_RecCount(); ++r)
      if (zr_Go(r) == 0 || memo("NOTE") != nameOf(zr_GetLong("ID") + 1)) ++wrongMemos;
    EXPECT_EQ(wrongMemos, 0) << "records without their memo";
    EXPECT_EQ(walkTag("ID").size(), size_t(zr_RecCount()));
    EXPECT_EQ(walkTag("NAME").size(), size_t(zr_RecCount()));
    zr_SetOrder(zr_TagArea("NAME"));
    int missed = 0;
    for (int32_t id = 1; id <= records; ++id)
      if (zr_Seek(nameOf(id).c_str()) == 0 || zr_GetLong("ID") != id) ++missed;
    EXPECT_EQ(missed, 0) << "seeks of " << records << " names missed";
    zr_SetOrder(0);
    ASSERT_NE(zr_Close(), 0);
  }
};

// Appends with a memo each until the disk is full, on a file system that
// cannot set space aside: the append that meets the full disk fails with a
// report and leaves nothing of itself, every append before it is in the
// table, its memo file and its tags, and the next open finds the index
// file whole. Both drivers, shared and exclusive.
TEST_F(EngineFullDisk, AppendsOnAFileSystemWithoutSpaceReservationFailWholeWhenTheDiskFills) {
  const struct {
    const char* name;
    int16_t open;
  } modes[] = {{"shared", ZR_OPEN_SHARED}, {"exclusive", ZR_OPEN_EXCLUSIVE}};
  constexpr int32_t kRows = 300;
  for (const int16_t type : {int16_t{ZR_TABLE_FOX}, int16_t{ZR_TABLE_NZR}}) {
    requireDriver(type);
    if (IsSkipped()) return;
    for (const auto& mode : modes) {
      SCOPED_TRACE(std::string(type == ZR_TABLE_FOX ? "cdx, " : "nzr, ") + mode.name);
      const std::string file = create(type, kRows);
      std::vector<Step> steps = inChild([&](const auto& send) {
        if (zr_Use(file.c_str(), "T", mode.open, type) <= 0) _exit(2);
        failCalls(Call::Reserve, 1, -1, EOPNOTSUPP);
        fillDiskAfter(folder(), 32 * 1024);
        for (int32_t id = kRows + 1; id < kRows + 100000; ++id) {
          clearReports();
          Step step{id};
          step.done = zr_AppendBlank() > 0 && codes().empty() && zr_PutLong("ID", id) != 0 &&
                      zr_PutString("NAME", nameOf(id).c_str()) != 0 &&
                      zr_PutMemo("NOTE", nameOf(id + 1).c_str()) != 0 && zr_Commit() != 0 && codes().empty();
          step.reported = !codes().empty();
          send(step);
          if (!step.done) break;
        }
        clearReports();
        Step closing{0, zr_Close() != 0};
        closing.reported = !codes().empty();
        send(closing);
      });
      ASSERT_GE(steps.size(), 3u);
      const Step closing = steps.back();
      steps.pop_back();
      EXPECT_TRUE(closing.done || closing.reported) << "a failed close was not reported";
      EXPECT_FALSE(steps.back().done) << "the disk never filled";
      EXPECT_TRUE(steps.back().reported) << "the failed append was not reported";
      EXPECT_GT(steps.size(), 1u) << "not even the first append had room";
      expectWhole(file, type, steps.back().id - 1);
      std::filesystem::remove_all(folder());
      std::filesystem::create_directories(folder());
    }
  }
}

// A small disk (2 MiB) that a table, its memo file and their tags fill to
// about half: a new tag is built and an append after it goes in. The room
// the table and the memo file make ahead as they grow (a step of at least
// 1 MiB where the disk is large) must not take what the tag build needs.
// Both drivers, on a file system that sets space aside and on one that
// cannot.
TEST_F(EngineFullDisk, RoomMadeAheadLeavesASmallDiskToTheWritesThatNeedIt) {
  constexpr int32_t kRows = 2000;
  for (const int16_t type : {int16_t{ZR_TABLE_FOX}, int16_t{ZR_TABLE_NZR}}) {
    requireDriver(type);
    if (IsSkipped()) return;
    for (const bool reserves : {true, false}) {
      SCOPED_TRACE(std::string(type == ZR_TABLE_FOX ? "cdx, " : "nzr, ") +
                   (reserves ? "space set aside" : "zero bytes written ahead"));
      const std::string file = path("small.dbf").string();
      ASSERT_GT(zr_CreateNew(file.c_str(), "T", type, 3), 0);
      zr_CreateField("ID", "N", 8, 0);
      zr_CreateField("NAME", "C", 90, 0);
      zr_CreateField("NOTE", "M", 10, 0);
      ASSERT_NE(zr_CreateExec(), 0) << (reports().empty() ? "" : reports().front().text);
      ASSERT_GT(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
      ASSERT_NE(zr_Close(), 0);
      std::vector<Step> steps = inChild([&](const auto& send) {
        if (!reserves) failCalls(Call::Reserve, 1, -1, EOPNOTSUPP);
        fillDiskAfter(folder(), 2 << 20);
        if (zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, type) <= 0) _exit(2);
        Step filled{kRows, true};
        for (int32_t id = 1; filled.done && id <= kRows; ++id) {
          filled.done = zr_AppendBlank() > 0 && zr_PutLong("ID", id) != 0 &&
                        zr_PutString("NAME", nameOf(id).c_str()) != 0 &&
                        zr_PutMemo("NOTE", (nameOf(id) + nameOf(id + 1)).c_str()) != 0 && zr_Commit() != 0;
          if (!filled.done) filled.id = id;
        }
        filled.reported = !codes().empty();
        send(filled);
        clearReports();
        Step built{0, zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr) > 0};
        built.reported = !codes().empty();
        send(built);
        clearReports();
        Step appended{kRows + 1, zr_AppendBlank() > 0 && zr_PutLong("ID", kRows + 1) != 0 &&
                                     zr_PutString("NAME", nameOf(kRows + 1).c_str()) != 0 && zr_Commit() != 0};
        appended.reported = !codes().empty();
        send(appended);
        send(Step{0, zr_Close() != 0});
      });
      ASSERT_EQ(steps.size(), 4u);
      EXPECT_TRUE(steps[0].done) << "the records did not fit; record " << steps[0].id << " failed";
      EXPECT_TRUE(steps[1].done && !steps[1].reported) << "the tag build was refused";
      EXPECT_TRUE(steps[2].done && !steps[2].reported) << "the append after the build was refused";
      EXPECT_TRUE(steps[3].done) << "the close failed";
      EXPECT_LT(uintmax_t(std::filesystem::file_size(file)), uintmax_t(kRows + 2) * 200) << "room left in the table";
      clearReports();
      ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, type), 0);
      EXPECT_TRUE(codes().empty());
      EXPECT_EQ(zr_RecCount(), kRows + 1);
      EXPECT_EQ(walkTag("NAME").size(), size_t(kRows + 1));
      ASSERT_NE(zr_Close(), 0);
      std::filesystem::remove_all(folder());
      std::filesystem::create_directories(folder());
    }
  }
}

// Eight users append to a shared table while its disk fills, on a file
// system that cannot set space aside. A commit that fails is tried again,
// up to three times in all, and then the record is appended anew once
// (its failed commit may have taken it back). Every record
// a writer was told is stored is there once, with its name, its note and
// its keys; no record a writer was never told of is live; and the next
// open finds the tags whole. Every format.
TEST_F(EngineFullDisk, WritersRetryingOnAFillingDiskAreToldTheTruth) {
  constexpr int kWriters = 8, kPerWriter = 30, kRows = 40;
  for (const Format& format : kFormats) {
    requireDriver(format.type);
    if (IsSkipped()) return;
    SCOPED_TRACE(format.name);
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    const std::string file = create(format.type, kRows);
    const auto toldFile = [&](int w) { return path("told" + std::to_string(w)); };
    failCalls(Call::Reserve, 1, -1, EOPNOTSUPP);
    fillDiskAfter(folder(), 64 * 1024);
    const std::vector<int> writers = forkEach(kWriters, [&](int w) {
      bool opened = false;
      for (int attempt = 0; attempt < 20 && !opened; ++attempt)
        opened = zr_UseEx(file.c_str(), "T", ZR_OPEN_SHARED, format.type, ZR_COMMIT_NORMAL) > 0;
      if (!opened) return 1;
      zr_SetLockTimeout(1);
      std::string told;
      for (int i = 1; i <= kPerWriter; ++i) {
        const int32_t id = 1000 * (w + 1) + i;
        bool stored = false;
        for (int append = 0; append < 2 && !stored; ++append) {
          if (zr_AppendBlank() <= 0) continue;
          zr_PutLong("ID", id);
          zr_PutString("NAME", nameOf(id).c_str());
          zr_PutMemo("NOTE", nameOf(id + 1).c_str());
          for (int commit = 0; commit < 3 && !stored; ++commit) stored = zr_Commit() != 0;
        }
        if (stored) told += std::to_string(id) + "\n";
        zr_Go(1);  // a change still failing is given up
      }
      zr_Close();
      writeFile(toldFile(w), std::vector<uint8_t>(told.begin(), told.end()));
      return 0;
    });
    awaitChildren(writers);
    emptyDisk();
    stopFailingCalls();

    std::set<int32_t> told;
    for (int w = 0; w < kWriters; ++w) {
      const std::vector<uint8_t> bytes = readFile(toldFile(w));
      std::istringstream lines(std::string(bytes.begin(), bytes.end()));
      for (int32_t id = 0; lines >> id;) told.insert(id);
    }
    clearReports();
    ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type), 0);
    EXPECT_TRUE(codes().empty()) << "the open reported " << codes().front() << ": " << reports().front().text;
    std::map<int32_t, int> live;
    std::set<int32_t> liveRecords;
    int wrong = 0;
    for (int32_t r = 1; r <= zr_RecCount(); ++r) {
      ASSERT_NE(zr_Go(r), 0);
      if (zr_Deleted() != 0) continue;
      const int32_t id = int32_t(zr_GetLong("ID"));
      ++live[id];
      liveRecords.insert(r);
      if (std::string(zr_GetTrimString("NAME")) != nameOf(id) || memo("NOTE") != nameOf(id + 1)) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "live records whose name or note is not the one appended";
    for (const int32_t id : told) EXPECT_EQ(live[id], 1) << "record " << id << " was told stored";
    for (const auto& [id, count] : live)
      EXPECT_TRUE(id <= kRows || told.count(id)) << "record " << id << " is live, but its writer was told it failed";
    // Every tag holds every live record once; a record given up blank and
    // deleted may stand in none, where the disk had no room for its keys.
    for (const char* tag : {"ID", "NAME"}) {
      const std::vector<int32_t> walk = walkTag(tag);
      const std::set<int32_t> walked(walk.begin(), walk.end());
      EXPECT_EQ(walked.size(), walk.size()) << "tag " << tag << " holds a record twice";
      for (const int32_t r : liveRecords) EXPECT_TRUE(walked.count(r)) << "tag " << tag << " lacks live record " << r;
      for (const int32_t r : walked) EXPECT_TRUE(r >= 1 && r <= zr_RecCount()) << "tag " << tag << " holds " << r;
    }
    zr_SetOrder(zr_TagArea("NAME"));
    int missed = 0;
    for (const int32_t id : told)
      if (zr_Seek(nameOf(id).c_str()) == 0 || zr_GetLong("ID") != id) ++missed;
    EXPECT_EQ(missed, 0) << "told records the tag does not find";
    ASSERT_NE(zr_Close(), 0);
    // The disk refused some appends and took others.
    EXPECT_GT(told.size(), 0u);
    EXPECT_LT(told.size(), size_t(kWriters * kPerWriter));
  }
}

// A file system that set room aside for a file may still refuse a write
// into it (one that copies on write, a network file system that counts the
// user's quota as the bytes arrive). An index page write it refuses fails
// the step with the system's reason in every report, as a refused
// reservation's report has it, so that the program can name the full disk:
// a record's commit on a shared table and under full commits on one held
// alone, and a new tag on either. The step done again with room goes in,
// and the table is whole.
TEST_F(EngineFullDisk, ARefusedIndexPageWriteIsReportedWithTheSystemsReason) {
  constexpr int32_t kRows = 20, kChanged = 5;
  const auto commitChange = [] {
    zr_PutString("NAME", "changed");
    return zr_Commit() != 0;
  };
  const auto newTag = [] { return zr_IndexTag(nullptr, "IDNAME", "STR(ID,8)+NAME", 0, 0, nullptr) > 0; };
  const struct {
    const char* what;
    int16_t mode, level;
    std::function<bool()> step;
  } steps[] = {
      {"commit, shared", ZR_OPEN_SHARED, ZR_COMMIT_NORMAL, commitChange},
      {"commit, exclusive under full commits", ZR_OPEN_EXCLUSIVE, ZR_COMMIT_FULL, commitChange},
      {"new tag, exclusive", ZR_OPEN_EXCLUSIVE, ZR_COMMIT_NORMAL, newTag},
  };
  for (const int16_t type : kBothDrivers) {
    requireDriver(type);
    if (IsSkipped()) return;
    for (const int error : {ENOSPC, EDQUOT}) {
      for (const auto& step : steps) {
        SCOPED_TRACE(std::string(type == ZR_TABLE_FOX ? "cdx, " : "nzr, ") + strerror(error) + ", " + step.what);
        const std::string file = create(type, kRows);
        const std::filesystem::path index = path(type == ZR_TABLE_FOX ? "full.cdx" : "full.nzr");
        ASSERT_GT(zr_UseEx(file.c_str(), "T", step.mode, type, step.level), 0);
        ASSERT_NE(zr_Go(kChanged), 0);
        if (step.mode == ZR_OPEN_SHARED) {
          ASSERT_NE(zr_Rlock(kChanged), 0);
        }
        clearReports();
        failCallsOn(index, Call::Write, 1, -1, error);
        const bool done = step.step();
        const int tried = callsTried(Call::Write);
        stopFailingCalls();
        EXPECT_FALSE(done);
        EXPECT_GT(tried, 0) << "no page write met the refusal";
        EXPECT_FALSE(reports().empty());
        for (const Report& report : reports()) {
          EXPECT_NE(report.text.find(os::systemMessage(error)), std::string::npos)
              << "the report " << report.code << " names no reason: " << report.text;
        }
        EXPECT_TRUE(step.step()) << "done again with room";
        ASSERT_NE(zr_Go(kChanged), 0);
        zr_PutString("NAME", nameOf(kChanged).c_str());
        EXPECT_NE(zr_Commit(), 0);
        ASSERT_NE(zr_Close(), 0);
        expectWhole(file, type, kRows);
        zr_CloseAll();
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
      }
    }
  }
}

}  // namespace
}  // namespace mxe7_test
