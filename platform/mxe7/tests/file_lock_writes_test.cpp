// Record changes under the file lock of a shared table: at the commit level
// none (a data-changing SQL statement's) a table without orders or memo file
// lets them wait in the engine, gathered, until the lock's release, and then
// writes them in a few large writes; at the normal level a commit's changes
// are in the file when it returns, lock or not. What waiting must never cost: a writer killed at any moment leaves every record old or new
// (one across a page's end at most old on one side and new on the other),
// each memo with its own record and every tag true; a reader without a lock
// sees the changes once the lock goes, and a writer that waited for a record
// keeps its change; another work area of the process sees them at once; and
// a write the system refuses fails the call that made it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

// More records than one gathered write takes (64 KB): a pass writes several.
constexpr int32_t kRecords = 6000;
// The memory page by which the system writes a file.
constexpr size_t kPageBytes = 4096;

enum class Kind { Plain, Indexed, Memo };

// What record `id` holds after a change of pass `gen`; a torn or mixed
// record does not hold it.
int32_t checkOf(int32_t id, int32_t gen) { return int32_t((int64_t(id) * 7919 + int64_t(gen) * 104729) % 999999937); }
// The memo of record `id` in pass `gen`: it starts with notePrefix, and
// its length varies, so that a rewrite moves it now and then.
std::string notePrefix(int32_t id, int32_t gen) { return "note " + std::to_string(id) + "." + std::to_string(gen) + ":"; }
std::string noteOf(int32_t id, int32_t gen) { return notePrefix(id, gen) + std::string(size_t(3 + (id + gen * 13) % 90), 'x'); }
// Pass `pass` changes every third record, a different third each time.
bool changedIn(int32_t recNo, int32_t pass) { return (recNo + pass) % 3 == 0; }
// The pass whose change record `recNo` holds once passes 1..`pass` are all done.
int32_t genAfter(int32_t recNo, int32_t pass) {
  for (int32_t p = pass; p >= 1; --p)
    if (changedIn(recNo, p)) return p;
  return 0;
}

class FileLockWrites : public EngineTest, public ::testing::WithParamInterface<int16_t> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(GetParam());
    file_ = path("locked.dbf").string();
  }

  // A new table of kRecords records, all of pass 0, under the name `name`.
  void create(Kind kind, const std::string& name = "locked.dbf") {
    file_ = path(name).string();
    ASSERT_GT(zr_CreateNew(file_.c_str(), "LK", GetParam(), kind == Kind::Memo ? 4 : 3), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("GEN", "N", 6, 0);
    zr_CreateField("CHK", "N", 10, 0);
    if (kind == Kind::Memo) zr_CreateField("NOTE", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int32_t id = 1; id <= kRecords; ++id) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", id);
      zr_PutLong("GEN", 0);
      zr_PutLong("CHK", checkOf(id, 0));
      if (kind == Kind::Memo) zr_PutMemo("NOTE", noteOf(id, 0).c_str());
    }
    ASSERT_NE(zr_Commit(), 0);
    if (kind == Kind::Indexed) {
      ASSERT_GT(zr_IndexTag(nullptr, "CHK", "CHK", 0, 0, nullptr), 0);
    }
    ASSERT_NE(zr_Close(), 0);
  }

  // Opens the table shared at the commit level at which changes under the
  // file lock may wait.
  int16_t open(const char* alias, int16_t level = ZR_COMMIT_NONE) {
    return zr_UseEx(file_.c_str(), alias, ZR_OPEN_SHARED, GetParam(), level);
  }

  // Changes the current record to pass `gen`; false when the commit failed.
  static bool change(int32_t gen, bool withMemo = false) {
    const int32_t id = zr_GetLong("ID");
    zr_PutLong("GEN", gen);
    zr_PutLong("CHK", checkOf(id, gen));
    if (withMemo) zr_PutMemo("NOTE", noteOf(id, gen).c_str());
    return zr_Commit() != 0;
  }
  static int32_t genOf(int32_t recNo) { return zr_Go(recNo) != 0 ? zr_GetLong("GEN") : -1; }

  // The writer of the kill test: pass after pass, each under the file lock,
  // walked with turbo read as the SQL engine walks; through `out` the number
  // of each pass as it begins, and its negative once the lock is released.
  int writer(Kind kind, int out) {
    if (open("LK") <= 0) return 2;
    zr_SetTurboRead(-1);
    for (int32_t pass = 1;; ++pass) {
      if (write(out, &pass, sizeof pass) != ssize_t(sizeof pass)) return 3;
      if (zr_Flock() == 0) return 4;
      for (zr_GoTop(); zr_Eof() == 0; zr_Skip(1))
        if (changedIn(zr_RecNo(), pass) && !change(pass, kind == Kind::Memo)) return 5;
      if (zr_Unlock(0) == 0) return 6;
      const int32_t released = -pass;
      if (write(out, &released, sizeof released) != ssize_t(sizeof released)) return 3;
    }
  }

  // Kills the writer after `millis` and returns the last pass begun and the
  // last one released.
  std::pair<int32_t, int32_t> killWriterAfter(Kind kind, int millis) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {0, 0};
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipeEnds[0]);
      _exit(writer(kind, pipeEnds[1]));
    }
    close(pipeEnds[1]);
    int32_t message = 0;
    if (read(pipeEnds[0], &message, sizeof message) != ssize_t(sizeof message)) ADD_FAILURE() << "the writer did not start";
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFSIGNALED(status)) ADD_FAILURE() << "the writer ended by itself with " << WEXITSTATUS(status);
    int32_t begun = message, released = 0;
    while (read(pipeEnds[0], &message, sizeof message) == ssize_t(sizeof message)) {
      if (message > 0) begun = message;
      else released = -message;
    }
    close(pipeEnds[0]);
    return {begun, released};
  }

  // Checks every record, its memo and the tag after a kill during pass
  // `begun`, the passes up to `released` done. The tag's pages wait in the
  // writer under the file lock, as every table's do: killed, it leaves the
  // tag either true or flagged for a rebuild (800), never silently short.
  // The system ends a killed process's write between memory pages: a record
  // within one 4 KiB page of the file is old or new, while one that crosses
  // a page's end may be left with the old part on one side and the new on
  // the other (no single write can prevent that). Such a record counts as
  // cut, and its part on each side must be of one of the two passes.
  void checkAfterKill(Kind kind, int32_t begun, int32_t released) {
    const std::vector<uint8_t> bytes = readFile(file_);
    ASSERT_GT(bytes.size(), 12u);
    const size_t headerLength = size_t(bytes[8]) | size_t(bytes[9]) << 8;
    const size_t recordLength = size_t(bytes[10]) | size_t(bytes[11]) << 8;
    clearReports();
    ASSERT_GT(open("CHECK"), 0);
    const std::vector<int32_t> opened = codes();
    const bool flagged = kind == Kind::Indexed && !opened.empty() &&
                         std::all_of(opened.begin(), opened.end(), [](int32_t code) { return code == 800; });
    EXPECT_TRUE(opened.empty() || flagged) << "the open reports " << opened.front();
    ASSERT_EQ(zr_RecCount(), kRecords);
    std::vector<std::pair<int32_t, int32_t>> byCheck;
    std::vector<int32_t> cut;
    for (int32_t r = 1; r <= kRecords; ++r) {
      ASSERT_NE(zr_Go(r), 0);
      const int32_t gen = zr_GetLong("GEN");
      ASSERT_EQ(zr_GetLong("ID"), r);
      const int32_t before = genAfter(r, released), after = genAfter(r, begun);
      const bool whole = (gen == before || gen == after) && zr_GetLong("CHK") == checkOf(r, gen);
      if (!whole) {
        const size_t at = headerLength + size_t(r - 1) * recordLength;
        ASSERT_LE(at + recordLength, bytes.size());
        const size_t split = kPageBytes - at % kPageBytes;  // where the record meets the next page
        ASSERT_LT(split, recordLength) << "record " << r << " within one page is torn: pass " << gen << ", neither "
                                       << before << " nor " << after;
        auto ofPass = [&](size_t from, size_t to) {
          for (const int32_t g : {before, after}) {
            const std::string image = imageOf(r, g);
            if (std::equal(bytes.begin() + std::ptrdiff_t(at + from), bytes.begin() + std::ptrdiff_t(at + to),
                           image.begin() + std::ptrdiff_t(from)))
              return true;
          }
          return false;
        };
        const size_t fields = imageOf(r, 0).size();  // the memo reference aside
        ASSERT_TRUE(ofPass(0, std::min(split, fields)) && (split >= fields || ofPass(split, fields)))
            << "record " << r << " across a page's end holds more than two passes";
        cut.push_back(r);
        continue;
      }
      // At the normal commit level a text that fits its old blocks is written
      // over them before its record: a kill in between leaves the record's
      // new text, read to the old text's length, with its old values. Never
      // another record's text.
      if (kind == Kind::Memo) {
        const std::string note = memo("NOTE");
        auto ofPass = [&](int32_t g) { return note.rfind(notePrefix(r, g), 0) == 0; };
        ASSERT_TRUE(ofPass(before) || ofPass(after)) << "record " << r << ": " << note;
      }
      byCheck.emplace_back(checkOf(r, gen), r);
    }
    if (!cut.empty()) std::printf("cut across a page's end: %zu record(s)\n", cut.size());
    if (kind == Kind::Indexed && !flagged) {
      std::sort(byCheck.begin(), byCheck.end());
      std::vector<int32_t> expected;
      for (const auto& entry : byCheck) expected.push_back(entry.second);
      std::vector<int32_t> walked = walkTag("CHK");
      // A cut record's key is of one of its passes: the rest must be in order.
      std::erase_if(walked, [&](int32_t r) { return std::find(cut.begin(), cut.end(), r) != cut.end(); });
      EXPECT_EQ(walked, expected) << "the tag does not hold the records' keys";
    }
    ASSERT_NE(zr_Close(), 0);
  }

  // The bytes of record `id` in pass `gen` up to its memo reference: the
  // deletion mark and the fields as the table stores them.
  static std::string imageOf(int32_t id, int32_t gen) {
    char text[64];
    std::snprintf(text, sizeof text, " %8d%6d%10d", int(id), int(gen), int(checkOf(id, gen)));
    return text;
  }

  std::string file_;
};

// Without orders and memo file the writer's changes wait in it until the
// release: killed, it loses the changes of the pass under way that were
// still waiting, never one of a pass it released, and no record within a
// page of the file is torn (one across a page's end may hold its two passes
// on either side). With a tag or a memo file every change goes at once: each
// memo stays with its record, and the tag is true or flagged.
TEST_P(FileLockWrites, AWriterKilledUnderTheFileLockLeavesEveryRecordOldOrNew) {
  constexpr int kTrials = 8;
  const uint32_t seed = std::random_device{}();
  std::printf("kill trials with seed %u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (const Kind kind : {Kind::Plain, Kind::Indexed, Kind::Memo}) {
    SCOPED_TRACE(kind == Kind::Plain ? "plain" : kind == Kind::Indexed ? "a tag" : "a memo field");
    for (int trial = 0; trial < kTrials; ++trial) {
      SCOPED_TRACE("trial " + std::to_string(trial));
      // Each writer starts from pass 0: a table of its own.
      ASSERT_NO_FATAL_FAILURE(create(kind, "kill" + std::to_string(int(kind)) + "_" + std::to_string(trial) + ".dbf"));
      const auto [begun, released] = killWriterAfter(kind, int(1 + random() % 80));
      ASSERT_NO_FATAL_FAILURE(checkAfterKill(kind, begun, released));
    }
  }
}

// At the normal commit level a commit puts its changes in the file also
// under the file lock: a reader without a lock finds them at once, and a
// writer killed right after its commit, still holding the lock, leaves
// every one of them.
TEST_P(FileLockWrites, ACommitUnderTheFileLockPutsItsChangesInTheFile) {
  ASSERT_NO_FATAL_FAILURE(create(Kind::Plain));
  int toParent[2];
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    close(toParent[0]);
    if (open("WRITER", ZR_COMMIT_NORMAL) <= 0 || zr_Flock() == 0) _exit(2);
    for (int32_t r = 10; r <= 1000; r += 10)
      if (zr_Go(r) == 0 || !change(1)) _exit(3);
    if (zr_Commit() == 0) _exit(3);
    const char committed = 'C';
    if (write(toParent[1], &committed, 1) != 1) _exit(4);
    pause();  // killed here, the file lock still held
    _exit(5);
  }
  close(toParent[1]);
  char heard = 0;
  ASSERT_EQ(read(toParent[0], &heard, 1), 1);
  close(toParent[0]);
  ASSERT_GT(open("READER", ZR_COMMIT_NORMAL), 0);
  int32_t seen = 0;
  for (int32_t r = 10; r <= 1000; r += 10) seen += genOf(r) == 1;
  EXPECT_EQ(seen, 100) << "committed changes a reader does not find";
  kill(writer, SIGKILL);
  ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
  ASSERT_NE(zr_Close(), 0);
  ASSERT_GT(open("AFTER", ZR_COMMIT_NORMAL), 0);
  int32_t kept = 0;
  for (int32_t r = 1; r <= 1000; ++r) {
    const int32_t gen = genOf(r);
    kept += r % 10 == 0 && gen == 1;
    if (r % 10 != 0) EXPECT_EQ(gen, 0) << "record " << r;
    EXPECT_EQ(zr_GetLong("CHK"), checkOf(r, gen)) << "record " << r << " is torn";
  }
  EXPECT_EQ(kept, 100) << "committed changes the killed writer lost";
  ASSERT_NE(zr_Close(), 0);
}

// The release writes the changes before anyone else can lock: a reader
// without a lock finds them from then on (not before: they wait for it), a
// writer that waited for one of the records reads the change and keeps its
// own, whatever the first writer does after.
TEST_P(FileLockWrites, TheReleaseWritesTheChangesBeforeAnyoneElseCanLock) {
  ASSERT_NO_FATAL_FAILURE(create(Kind::Plain));
  // Within one gathered write: none goes before the release.
  constexpr int32_t kChanged[] = {10, 1000, 2000};
  int toFirst[2], fromFirst[2], toSecond[2], fromSecond[2];
  ASSERT_EQ(pipe(toFirst), 0);
  ASSERT_EQ(pipe(fromFirst), 0);
  ASSERT_EQ(pipe(toSecond), 0);
  ASSERT_EQ(pipe(fromSecond), 0);
  auto say = [](int to, char byte) { return write(to, &byte, 1) == 1; };
  auto hear = [](int from) {
    char byte = 0;
    return read(from, &byte, 1) == 1 ? byte : '?';
  };
  // Both forked before this process opens the table.
  const pid_t first = fork();
  if (first == 0) {
    if (open("FIRST") <= 0 || zr_Flock() == 0) _exit(2);
    for (const int32_t r : kChanged)
      if (zr_Go(r) == 0 || !change(1)) _exit(3);
    if (!say(fromFirst[1], 'C') || hear(toFirst[0]) != 'U') _exit(4);
    if (zr_Unlock(0) == 0) _exit(5);
    if (!say(fromFirst[1], 'R') || hear(toFirst[0]) != 'X') _exit(4);
    // After the other writer's change: this one reads it, and its close
    // writes nothing over it.
    _exit(genOf(1000) == 2 && zr_Close() != 0 ? 0 : 6);
  }
  const pid_t second = fork();
  if (second == 0) {
    if (hear(toSecond[0]) != 'G' || open("SECOND") <= 0) _exit(2);
    zr_SetLockTimeout(30);
    if (!say(fromSecond[1], 'W') || zr_Rlock(1000) == 0 || zr_Go(1000) == 0) _exit(3);
    const int32_t seen = zr_GetLong("GEN");
    if (!change(2) || zr_Unlock(0) == 0 || zr_Close() == 0) _exit(4);
    _exit(seen == 1 ? 0 : 5);
  }
  ASSERT_EQ(hear(fromFirst[0]), 'C');
  ASSERT_GT(open("READER"), 0);
  for (const int32_t r : kChanged) EXPECT_EQ(genOf(r), 0) << "record " << r << " before the release";
  ASSERT_TRUE(say(toSecond[1], 'G'));
  ASSERT_EQ(hear(fromSecond[0]), 'W');
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0) << "the second writer did not wait for the file lock";
  ASSERT_TRUE(say(toFirst[1], 'U'));
  ASSERT_EQ(hear(fromFirst[0]), 'R');
  EXPECT_EQ(genOf(10), 1);
  EXPECT_EQ(genOf(2000), 1);
  int status = 0;
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second writer ended with " << WEXITSTATUS(status);
  EXPECT_EQ(genOf(1000), 2);
  ASSERT_TRUE(say(toFirst[1], 'X'));
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first writer ended with " << WEXITSTATUS(status);
  EXPECT_EQ(genOf(1000), 2) << "the second writer's change was written over";
  EXPECT_EQ(zr_GetLong("CHK"), checkOf(1000, 2));
  for (int* ends : {toFirst, fromFirst, toSecond, fromSecond}) {
    close(ends[0]);
    close(ends[1]);
  }
}

// Another work area of this process reads the records as changed, however
// it reads them, also one that opened the table read-only (a file object of
// its own): each read writes back what waits first.
TEST_P(FileLockWrites, AnotherAreaOfTheProcessSeesTheChangesAtOnce) {
  ASSERT_NO_FATAL_FAILURE(create(Kind::Plain));
  const int16_t mine = open("MINE"), other = open("OTHER");
  const int16_t readOnly = zr_UseEx(file_.c_str(), "RO", ZR_OPEN_READONLY, GetParam(), ZR_COMMIT_NORMAL);
  ASSERT_GT(mine, 0);
  ASSERT_GT(other, 0);
  ASSERT_GT(readOnly, 0);
  zr_Select(mine);
  zr_SetTurboRead(-1);
  ASSERT_NE(zr_Flock(), 0);
  struct Case {
    const char* name;
    bool turbo;
    bool byMoves;  // moves to each record, else a walk by skips
    bool readOnly;
  };
  const Case cases[] = {{"moves", false, true, false},     {"a walk", false, false, false},
                        {"a turbo walk", true, false, false}, {"moves, read-only", false, true, true},
                        {"a turbo walk, read-only", true, false, true}};
  int32_t gen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++gen;
    zr_Select(mine);
    for (zr_GoTop(); zr_Eof() == 0; zr_Skip(1))
      if (zr_RecNo() % 7 == gen) {
        ASSERT_TRUE(change(gen));
      }
    zr_Select(c.readOnly ? readOnly : other);
    zr_SetTurboRead(c.turbo ? -1 : 0);
    int32_t wrong = 0;
    auto check = [&](int32_t r) {
      const int32_t expected = r % 7 >= 1 && r % 7 <= gen ? r % 7 : 0;
      if (zr_GetLong("GEN") != expected || zr_GetLong("CHK") != checkOf(r, expected)) ++wrong;
    };
    if (c.byMoves) {
      for (int32_t r = 1; r <= kRecords; ++r) {
        ASSERT_NE(zr_Go(r), 0);
        check(r);
      }
    } else {
      for (zr_GoTop(); zr_Eof() == 0; zr_Skip(1)) check(zr_RecNo());
    }
    EXPECT_EQ(wrong, 0) << "records read otherwise than changed";
  }
  zr_Select(mine);
  ASSERT_NE(zr_Unlock(0), 0);
}

// A write-back the system refuses (a file-size limit below the last
// records) fails the call that made it, with the system's report: the
// changes that waited are lost, and nothing writes them later over anyone
// else's. The lock goes all the same.
TEST_P(FileLockWrites, AWriteBackTheSystemRefusesFailsTheCallThatMadeIt) {
  ASSERT_NO_FATAL_FAILURE(create(Kind::Plain));
  const std::vector<uint8_t> header = readFile(file_);
  ASSERT_GT(header.size(), 12u);
  const size_t headerLength = header[8] | header[9] << 8, recordLength = header[10] | header[11] << 8;
  const rlim_t limit = rlim_t(headerLength + size_t(kRecords - 10) * recordLength);
  constexpr int32_t kPastLimit = kRecords - 5;
  struct Case {
    const char* name;
    // The call that writes back, on the area that changed record kPastLimit,
    // with the other areas of the process at hand; true when it failed.
    bool (*failed)(int16_t other, int16_t readOnly);
  };
  const Case cases[] = {
      {"the release", [](int16_t, int16_t) { return zr_Unlock(0) == 0; }},
      {"the close", [](int16_t, int16_t) { return zr_Close() == 0; }},
      {"a read of the other area", [](int16_t other, int16_t) {
         zr_Select(other);
         return zr_Go(kPastLimit) == 0;
       }},
      {"a read of an area that opened the table read-only", [](int16_t, int16_t readOnly) {
         zr_Select(readOnly);
         return zr_Go(kPastLimit) == 0;
       }},
      {"a change too far from the waiting one", [](int16_t, int16_t) { return zr_Go(1) != 0 && !change(9); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int child = forkEach(1, [&](int) {
      const int16_t mine = open("MINE"), other = open("OTHER");
      const int16_t readOnly = zr_UseEx(file_.c_str(), "RO", ZR_OPEN_READONLY, GetParam(), ZR_COMMIT_NORMAL);
      if (mine <= 0 || other <= 0 || readOnly <= 0) return 2;
      signal(SIGXFSZ, SIG_IGN);
      const rlimit fileSize{limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return 3;
      zr_Select(mine);
      if (zr_Flock() == 0 || zr_Go(kPastLimit) == 0 || !change(7)) return 4;
      clearReports();
      if (!c.failed(other, readOnly) || !reported(8000)) return 5;
      // The table is free, and the lost change was not written later.
      zr_Select(mine);
      zr_Unlock(0);
      zr_Select(other);
      if (zr_Flock() == 0) return 6;
      if (genOf(kPastLimit) != 0 || genOf(1) != 0) return 7;
      return zr_Unlock(0) != 0 ? 0 : 8;
    }).front();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ended with " << WEXITSTATUS(status);
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, FileLockWrites, ::testing::Values(int16_t{ZR_TABLE_FOX}, int16_t{ZR_TABLE_NZR}),
                         [](const auto& info) { return info.param == ZR_TABLE_FOX ? "Cdx" : "Nzr"; });

}  // namespace
}  // namespace mxe7_test
