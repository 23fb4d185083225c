// A record write fails whole or lands whole, beside another user who holds
// what it needs and on a disk that refuses it: a commit whose index or memo
// lock is busy, or whose memo finds no room, changes nothing and writes
// everything when tried again, and a program that moves on gives the change
// up instead (done again, it lands once); a change another user's record
// lock refuses fails at once; a blank append whose commit fails leaves no
// record without its keys that the next open would not report, and no
// live record at all.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "failing_calls.h"

namespace mxe7_test {
namespace {

class EngineRecordWrites : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
    requireDriver(ZR_TABLE_NZR);
  }
  void TearDown() override {
    setCancelLockWaits(false);
    zr_CloseAll();
    EngineTest::TearDown();
  }

  // A table of `format` with IDs 1..rows, tags ID and NAME, and a note on record 10.
  std::string create(const Format& format, int rows = 20) {
    const std::string file = path(std::string("w_") + format.name + ".dbf").string();
    createIdNameTable(file, format.type, rows, true);
    EXPECT_GT(zr_Use(file.c_str(), "W", ZR_OPEN_EXCLUSIVE, format.type), 0);
    zr_Go(10);
    EXPECT_NE(zr_PutMemo("NOTE", "the old note of record ten, longer than the new one"), 0);
    EXPECT_NE(zr_Close(), 0);
    return file;
  }
  std::string index(const Format& format) const {
    return path(std::string("w_") + format.name + format.indexExt).string();
  }
  std::string memoFile(const Format& format) const {
    return path(std::string("w_") + format.name + format.memoExt).string();
  }
  // Another user's work: appends record 22 behind this area's 21 and commits it.
  static std::function<int()> appendBehind(const std::string& file, const Format& format) {
    return [file, format] {
      if (zr_Use(file.c_str(), "Y", ZR_OPEN_SHARED, format.type) <= 0 || zr_AppendBlank() != 22) return 1;
      zr_PutLong("ID", 22);
      zr_PutString("NAME", "BEHIND");
      return zr_Commit() != 0 && zr_Close() != 0 ? 0 : 2;
    };
  }
  static uint64_t lockByte(const Format& format) {
    return format.type == ZR_TABLE_FOX ? kCdxIndexLockByte : kNzrIndexLockByte;
  }

  // Opens `file` exclusive and expects the open silent, every record in
  // both tags, and nothing past the count.
  void expectSoundTags(const std::string& file, const Format& format) {
    clearReports();
    ASSERT_GT(zr_Use(file.c_str(), "CHECK", ZR_OPEN_EXCLUSIVE, format.type), 0);
    EXPECT_TRUE(codes().empty()) << (reports().empty() ? "" : reports().front().text);
    const size_t count = size_t(zr_RecCount());
    EXPECT_EQ(walkTag("ID").size(), count);
    EXPECT_EQ(walkTag("NAME").size(), count);
    EXPECT_NE(zr_Close(), 0);
  }
};

void waitChild(int child) {
  int status = 0;
  waitpid(child, &status, 0);
}

// Another user holds the index lock: the commit of a new name and a new
// note fails before either reaches a file, and stays to be made; tried
// again once the lock is free, it writes name, note and keys together.
TEST_F(EngineRecordWrites, ACommitWhoseIndexLockIsBusyChangesNothingAndLandsWholeWhenTriedAgain) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string file = create(format);
    ASSERT_GT(zr_UseEx(file.c_str(), "W", ZR_OPEN_SHARED, format.type, ZR_COMMIT_NORMAL), 0);
    zr_SetLockTimeout(1);
    ASSERT_NE(zr_Go(10), 0);
    ASSERT_NE(zr_Rlock(10), 0);
    ASSERT_NE(zr_PutString("NAME", "CHANGED"), 0);
    ASSERT_NE(zr_PutMemo("NOTE", "new"), 0);
    const std::vector<uint8_t> table = readFile(file), memos = readFile(memoFile(format)),
                               keys = readFile(index(format));
    const int holder = holdIndexLock(index(format), lockByte(format), 3);
    ASSERT_GT(holder, 0);
    clearReports();
    EXPECT_EQ(zr_Commit(), 0);
    EXPECT_TRUE(reported(1700));
    EXPECT_EQ(readFile(file), table);
    EXPECT_EQ(readFile(memoFile(format)), memos);
    EXPECT_EQ(readFile(index(format)), keys);
    waitChild(holder);
    clearReports();
    EXPECT_NE(zr_Commit(), 0);
    EXPECT_TRUE(codes().empty()) << (reports().empty() ? "" : reports().front().text);
    EXPECT_NE(zr_Unlock(0), 0);
    ASSERT_NE(zr_Close(), 0);

    ASSERT_GT(zr_Use(file.c_str(), "W", ZR_OPEN_SHARED, format.type), 0);
    zr_SetOrder(zr_TagArea("NAME"));
    ASSERT_NE(zr_Seek("CHANGED"), 0);
    EXPECT_EQ(zr_RecNo(), 10);
    EXPECT_EQ(memo("NOTE"), "new");
    ASSERT_NE(zr_Close(), 0);
    expectSoundTags(file, format);
  }
}

// Another process holds records 2 and 3 locked; the error function stops
// the wait for them. A delete, a recall, a put and a replace there fail
// at once and change nothing: the record reads as it is in the file, and
// the commit after has nothing to write.
TEST_F(EngineRecordWrites, AChangeAnotherUsersRecordLockRefusesFailsAndChangesNothing) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    const std::string file = path("refused" + std::to_string(type) + ".dbf").string();
    createIdNameTable(file, type, 5);
    ASSERT_GT(zr_Use(file.c_str(), "R", ZR_OPEN_EXCLUSIVE, type), 0);
    zr_Go(3);
    zr_Delete();
    ASSERT_NE(zr_Close(), 0);
    const int holder = forkUntilKilled([&] {
      return zr_Use(file.c_str(), "H", ZR_OPEN_SHARED, type) > 0 && zr_Rlock(2) != 0 && zr_Rlock(3) != 0;
    });
    ASSERT_GT(holder, 0);
    const std::vector<uint8_t> before = readFile(file);
    ASSERT_GT(zr_Use(file.c_str(), "R", ZR_OPEN_SHARED, type), 0);
    zr_SetLockTimeout(1);
    setCancelLockWaits(true);
    ASSERT_NE(zr_Go(2), 0);
    EXPECT_EQ(zr_Delete(), 0);
    EXPECT_EQ(zr_Deleted(), 0);
    EXPECT_EQ(zr_PutString("NAME", "refused"), 0);
    const int32_t id = 99;
    EXPECT_EQ(zr_Replace("ID", 2, &id), 0);
    EXPECT_EQ(zr_GetLong("ID"), 2);
    EXPECT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Go(3), 0);
    EXPECT_EQ(zr_Recall(), 0);
    EXPECT_NE(zr_Deleted(), 0);
    EXPECT_NE(zr_Commit(), 0);
    setCancelLockWaits(false);
    ASSERT_NE(zr_Close(), 0);
    killChild(holder);
    EXPECT_EQ(readFile(file), before);
  }
}

// X appends a blank record, Y appends behind it, and X's commit meets a
// busy index lock: X's record cannot go, so it stays blank and deleted. Its
// keys never went in; recalled and committed, it gets them, and the table's
// every record has its keys in every tag.
TEST_F(EngineRecordWrites, ABlankAppendTakenBackBehindAnotherLeavesNoRecordOutsideTheTags) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string file = create(format);
    OtherUser y(appendBehind(file, format));
    ASSERT_GT(zr_Use(file.c_str(), "X", ZR_OPEN_SHARED, format.type), 0);
    zr_SetLockTimeout(1);
    ASSERT_EQ(zr_AppendBlank(), 21);
    zr_PutLong("ID", 21);
    zr_PutString("NAME", "TAKEN BACK");
    ASSERT_EQ(y.run(), 0);
    const int holder = holdIndexLock(index(format), lockByte(format), 3);
    ASSERT_GT(holder, 0);
    clearReports();
    EXPECT_EQ(zr_Commit(), 0);
    EXPECT_TRUE(reported(1700));
    waitChild(holder);
    ASSERT_NE(zr_Go(21), 0);
    EXPECT_NE(zr_Deleted(), 0);
    EXPECT_NE(zr_Recall(), 0);
    EXPECT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
    expectSoundTags(file, format);
  }
}

// Each write of a commit of a new name fails in turn with an I/O error, on
// a shared table and on an exclusive one under full commits: the commit
// that returns success has reported nothing and its name and keys are in
// the files; one that fails leaves the record and its keys as they were
// (the close gives the change up), or the next open reports the tags.
TEST_F(EngineRecordWrites, ACommitWhosePageWriteFailsFails) {
  for (const Format& format : kFormats) {
    for (const int16_t mode : {ZR_OPEN_SHARED, ZR_OPEN_EXCLUSIVE}) {
      SCOPED_TRACE(std::string(format.name) + (mode == ZR_OPEN_SHARED ? " shared" : " exclusive"));
      int writes = 0;
      for (int n = 0; n <= writes; ++n) {
        SCOPED_TRACE(n);
        const std::string file = create(format);
        ASSERT_GT(zr_UseEx(file.c_str(), "W", mode, format.type, ZR_COMMIT_FULL), 0);
        ASSERT_NE(zr_Go(10), 0);
        ASSERT_NE(zr_PutString("NAME", "CHANGED"), 0);
        clearReports();
        // The clean run (n = 0, none failing) tells how many writes a commit makes.
        if (n > 0) failCalls(Call::Write, n);
        else stopFailingCalls();
        const int16_t committed = zr_Commit();
        if (n == 0) writes = callsTried(Call::Write);
        stopFailingCalls();
        if (committed != 0) EXPECT_TRUE(codes().empty()) << codes().front();
        zr_Close();
        clearReports();
        ASSERT_GT(zr_Use(file.c_str(), "CHECK", ZR_OPEN_EXCLUSIVE, format.type), 0);
        const bool reportedAtOpen = !codes().empty();
        zr_SetOrder(zr_TagArea("NAME"));
        const bool found = zr_Seek("CHANGED") != 0;
        zr_SetOrder(0);
        zr_Go(10);
        const std::string name = zr_GetTrimString("NAME");
        if (committed != 0) {
          EXPECT_FALSE(reportedAtOpen);
          EXPECT_TRUE(found);
          EXPECT_EQ(name, "CHANGED");
        } else if (!reportedAtOpen) {
          EXPECT_NE(name, "CHANGED");
          EXPECT_FALSE(found);
          EXPECT_EQ(walkTag("NAME").size(), size_t(zr_RecCount()));
        }
        ASSERT_NE(zr_Close(), 0);
      }
      EXPECT_GT(writes, 2);
    }
  }
}

// The byte the block-list memo files (FPT, DBT, ZMT) lock while a write
// takes or frees their blocks.
constexpr uint64_t kMemoLockByte = uint64_t(1) << 30;

// How a commit of a new name and a 3,000-byte note is refused.
enum class Refusal { MemoLock, IndexLock, FullDisk };
struct RefusalCase {
  const char* name;
  Refusal refusal;
  int16_t mode;
};
constexpr RefusalCase kRefusals[] = {
    {"memo lock held", Refusal::MemoLock, ZR_OPEN_SHARED},
    {"index lock held", Refusal::IndexLock, ZR_OPEN_SHARED},
    {"full disk, shared", Refusal::FullDisk, ZR_OPEN_SHARED},
    {"full disk, exclusive", Refusal::FullDisk, ZR_OPEN_EXCLUSIVE},
};

// Another process holds the lock the case names for three seconds, or the
// disk takes no more: the refusal is in force until `end` is called.
struct RefusalInForce {
  int holder = -1;
  bool diskFull = false;
  void begin(Refusal refusal, const std::string& memoFile, const std::string& index, uint64_t indexLockByte,
             const std::filesystem::path& folder) {
    if (refusal == Refusal::MemoLock) holder = holdIndexLock(memoFile, kMemoLockByte, 3);
    if (refusal == Refusal::IndexLock) holder = holdIndexLock(index, indexLockByte, 3);
    if (refusal == Refusal::FullDisk) {
      fillDiskAfter(folder, 0);
      diskFull = true;
    }
  }
  void end() {
    if (holder > 0) waitChild(holder);
    holder = -1;
    if (diskFull) emptyDisk();
    diskFull = false;
  }
};

// A commit refused by another user's lock or by the disk fails with a
// report and keeps its change: the commit tried again once the refusal is
// gone writes name, note and keys together. Every format, each refusal.
TEST_F(EngineRecordWrites, ARefusedCommitKeepsItsChangeForTheCommitTriedAgain) {
  const std::string note(3000, 'n');
  for (const Format& format : kFormats) {
    for (const RefusalCase& c : kRefusals) {
      SCOPED_TRACE(std::string(format.name) + ", " + c.name);
      const std::string file = create(format);
      ASSERT_GT(zr_UseEx(file.c_str(), "W", c.mode, format.type, ZR_COMMIT_NORMAL), 0);
      zr_SetLockTimeout(1);
      ASSERT_NE(zr_Go(10), 0);
      ASSERT_NE(zr_PutString("NAME", "CHANGED"), 0);
      ASSERT_NE(zr_PutMemo("NOTE", note.c_str()), 0);
      const std::vector<uint8_t> table = readFile(file), memos = readFile(memoFile(format)),
                                 keys = readFile(index(format));
      RefusalInForce refused;
      refused.begin(c.refusal, memoFile(format), index(format), lockByte(format), folder());
      clearReports();
      EXPECT_EQ(zr_Commit(), 0);
      EXPECT_FALSE(codes().empty());
      if (c.mode == ZR_OPEN_SHARED) {
        EXPECT_TRUE(readFile(file) == table) << "the table changed";
        EXPECT_TRUE(readFile(index(format)) == keys) << "the index file changed";
        // Blocks a text took on a full disk stay taken; nothing else changes.
        if (c.refusal != Refusal::FullDisk) EXPECT_TRUE(readFile(memoFile(format)) == memos) << "the memo file changed";
      }
      refused.end();
      clearReports();
      EXPECT_NE(zr_Commit(), 0);
      EXPECT_TRUE(codes().empty()) << (reports().empty() ? "" : reports().front().text);
      ASSERT_NE(zr_Close(), 0);
      ASSERT_GT(zr_Use(file.c_str(), "W", ZR_OPEN_SHARED, format.type), 0);
      zr_SetOrder(zr_TagArea("NAME"));
      EXPECT_NE(zr_Seek("CHANGED"), 0);
      EXPECT_EQ(zr_RecNo(), 10);
      EXPECT_TRUE(memo("NOTE") == note) << "the note is not the one committed";
      ASSERT_NE(zr_Close(), 0);
      expectSoundTags(file, format);
    }
  }
}

// A program that does not try the refused commit again but moves on gives
// its change up: the move, and the close, write nothing of it. Done again
// as a program does it (to the record, read the number, add 30, commit),
// the change lands once. Every format, each refusal.
TEST_F(EngineRecordWrites, ARefusedChangeIsGivenUpByAMoveAndDoneAgainLandsOnce) {
  const std::string note(3000, 'r');
  const auto addThirty = [&] {
    if (zr_Go(10) == 0) return false;
    zr_PutLong("ID", zr_GetLong("ID") + 30);
    zr_PutMemo("NOTE", note.c_str());
    return zr_Commit() != 0;
  };
  for (const Format& format : kFormats) {
    for (const RefusalCase& c : kRefusals) {
      SCOPED_TRACE(std::string(format.name) + ", " + c.name);
      const std::string file = create(format);
      ASSERT_GT(zr_UseEx(file.c_str(), "W", c.mode, format.type, ZR_COMMIT_NORMAL), 0);
      zr_SetLockTimeout(1);
      RefusalInForce refused;
      refused.begin(c.refusal, memoFile(format), index(format), lockByte(format), folder());
      clearReports();
      EXPECT_FALSE(addThirty());
      EXPECT_FALSE(codes().empty());
      refused.end();
      EXPECT_TRUE(addThirty());
      ASSERT_NE(zr_Close(), 0);
      ASSERT_GT(zr_Use(file.c_str(), "W", ZR_OPEN_SHARED, format.type), 0);
      ASSERT_NE(zr_Go(10), 0);
      EXPECT_EQ(zr_GetLong("ID"), 40);
      EXPECT_TRUE(memo("NOTE") == note) << "the note is not the one committed";
      zr_SetOrder(zr_TagArea("ID"));
      EXPECT_NE(zr_Seek("40"), 0);
      EXPECT_EQ(zr_RecNo(), 10);
      EXPECT_EQ(zr_Seek("10"), 0);
      ASSERT_NE(zr_Close(), 0);
      expectSoundTags(file, format);
    }
  }
}

// A new record filled through zr_PutRecord whose commit fails (its note
// finds no room on the disk) is taken back as one filled through the field
// puts: no live record stays, blank or not, after a move, the close, or
// the append done again, which stores the record once. Puts and commits
// on the phantom record fail with a report.
TEST_F(EngineRecordWrites, ANewRecordWhoseCommitFailsLeavesNoLiveRecord) {
  const std::string note(3000, 'p');
  for (const Format& format : kFormats) {
    for (const int16_t mode : {ZR_OPEN_SHARED, ZR_OPEN_EXCLUSIVE}) {
      SCOPED_TRACE(std::string(format.name) + (mode == ZR_OPEN_SHARED ? ", shared" : ", exclusive"));
      const std::string file = create(format);
      ASSERT_GT(zr_UseEx(file.c_str(), "W", mode, format.type, ZR_COMMIT_NORMAL), 0);
      std::vector<char> image(static_cast<size_t>(zr_RecSize()));
      ASSERT_NE(zr_Go(1), 0);
      ASSERT_NE(zr_GetRecord(image.data()), 0);
      std::memcpy(image.data() + 1, "      21NEW RECORD  ", 20);
      const auto append = [&] {
        if (zr_AppendBlank() <= 0 || zr_PutRecord(image.data()) == 0) return false;
        zr_PutMemo("NOTE", note.c_str());
        return zr_Commit() != 0;
      };
      fillDiskAfter(folder(), 0);
      clearReports();
      EXPECT_FALSE(append());
      EXPECT_FALSE(codes().empty());
      emptyDisk();
      // On the phantom now: nothing goes in, and the failure is told.
      clearReports();
      EXPECT_EQ(zr_PutRecord(image.data()), 0);
      EXPECT_EQ(zr_Commit(), 0);
      EXPECT_FALSE(codes().empty());
      EXPECT_TRUE(append());
      ASSERT_NE(zr_Close(), 0);
      ASSERT_GT(zr_Use(file.c_str(), "W", ZR_OPEN_EXCLUSIVE, format.type), 0);
      int live = 0, found = 0;
      for (int32_t r = 1; r <= zr_RecCount(); ++r) {
        zr_Go(r);
        if (zr_Deleted() != 0) continue;
        ++live;
        if (zr_GetLong("ID") == 21) ++found;
      }
      EXPECT_EQ(live, 21);
      EXPECT_EQ(found, 1);
      ASSERT_NE(zr_Close(), 0);
      expectSoundTags(file, format);
    }
  }
}

// A new record whose first commit meets a full disk is taken back; once the
// disk has room another user appends and gets its number. Every commit the
// program tries on the lost record then fails with a report, the third as
// the second: the area never takes the other user's record for its own (the values put meanwhile stay on the
// phantom record, which only a copy append stores). A move ends it, and the append done
// again stores the record once beside the other user's.
TEST_F(EngineRecordWrites, EveryCommitOfALostNewRecordFailsUntilTheProgramMoves) {
  const std::string note(3000, 'l');
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string file = create(format);
    OtherUser other([&] {
      if (zr_Use(file.c_str(), "Y", ZR_OPEN_SHARED, format.type) <= 0 || zr_AppendBlank() != 21) return 1;
      zr_PutLong("ID", 77);
      zr_PutString("NAME", "OTHER USER");
      return zr_Commit() != 0 && zr_Close() != 0 ? 0 : 2;
    });
    ASSERT_GT(zr_UseEx(file.c_str(), "X", ZR_OPEN_SHARED, format.type, ZR_COMMIT_NORMAL), 0);
    zr_SetLockTimeout(1);
    ASSERT_EQ(zr_AppendBlank(), 21);
    zr_PutLong("ID", 21);
    zr_PutString("NAME", "LOST");
    zr_PutMemo("NOTE", note.c_str());
    fillDiskAfter(folder(), 0);
    clearReports();
    EXPECT_EQ(zr_Commit(), 0);
    EXPECT_FALSE(codes().empty());
    emptyDisk();
    ASSERT_EQ(other.run(), 0);
    for (int attempt = 2; attempt <= 4; ++attempt) {
      SCOPED_TRACE("commit " + std::to_string(attempt));
      clearReports();
      EXPECT_EQ(zr_Commit(), 0);
      EXPECT_TRUE(reported(2600));
    }
    zr_PutString("NAME", "WRONG");
    clearReports();
    EXPECT_EQ(zr_Commit(), 0);
    EXPECT_TRUE(reported(2600));
    EXPECT_NE(zr_Eof(), 0) << "the area stands on the other user's record";
    ASSERT_NE(zr_Go(1), 0);
    clearReports();
    EXPECT_NE(zr_Commit(), 0);
    EXPECT_TRUE(codes().empty());
    ASSERT_GT(zr_AppendBlank(), 21);
    zr_PutLong("ID", 21);
    zr_PutString("NAME", "LOST");
    EXPECT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(zr_Use(file.c_str(), "CHECK", ZR_OPEN_EXCLUSIVE, format.type), 0);
    ASSERT_NE(zr_Go(21), 0);
    EXPECT_EQ(zr_GetLong("ID"), 77);
    EXPECT_EQ(std::string(zr_GetTrimString("NAME")), "OTHER USER");
    int lost = 0;
    for (int32_t r = 1; r <= zr_RecCount(); ++r) {
      zr_Go(r);
      if (zr_Deleted() == 0 && zr_GetLong("ID") == 21) ++lost;
    }
    EXPECT_EQ(lost, 1);
    ASSERT_NE(zr_Close(), 0);
    expectSoundTags(file, format);
  }
}

// Each read, and each write, of a change made at the full commit level on
// an exclusive table fails in turn: a commit, an append, a memo put and a
// relative change through zr_Replace. The call that reports success has its
// change on the disk; one that reports failure has none of it in the files
// (or the next open reports the tags), and done again as a program does it
// the change lands once.
TEST_F(EngineRecordWrites, AFullCommitFailsOnlyWhenNothingOfItLanded) {
  struct Op {
    const char* name;
    std::function<bool()> act;
    // How many times the change is in the table, read after a reopen.
    std::function<int()> landed;
  };
  const auto idsOf = [](int32_t id) {
    int found = 0;
    for (int32_t r = 1; r <= zr_RecCount(); ++r) {
      zr_Go(r);
      if (zr_Deleted() == 0 && zr_GetLong("ID") == id) ++found;
    }
    return found;
  };
  const Op ops[] = {
      {"commit",
       [] { return zr_Go(10) != 0 && zr_PutString("NAME", "CHANGED") != 0 && zr_Commit() != 0; },
       [] {
         zr_Go(10);
         return std::string(zr_GetTrimString("NAME")) == "CHANGED" ? 1 : 0;
       }},
      {"append",
       [] {
         if (zr_AppendBlank() <= 0) return false;
         zr_PutLong("ID", 21);
         zr_PutString("NAME", "APPENDED");
         return zr_Commit() != 0;
       },
       [&] { return idsOf(21); }},
      {"memo put",
       [] { return zr_Go(10) != 0 && zr_PutMemo("NOTE", "a note put at full commit") != 0 && zr_Commit() != 0; },
       [] {
         zr_Go(10);
         return memo("NOTE") == "a note put at full commit" ? 1 : 0;
       }},
      {"relative replace",
       [] {
         if (zr_Go(10) == 0) return false;
         const int32_t id = int32_t(zr_GetLong("ID")) + 30;
         return zr_Replace("ID", 2, &id) != 0 && zr_Commit() != 0;
       },
       [&] { return idsOf(40) == 1 ? 1 : idsOf(70) == 1 ? 2 : 0; }},
  };
  for (const Format& format : kFormats) {
    for (const Op& op : ops) {
      for (const Call call : {Call::Read, Call::Write}) {
        SCOPED_TRACE(std::string(format.name) + ", " + op.name + ", " + callName(call));
        int calls = 0;
        for (int n = 0; n <= calls; ++n) {
          SCOPED_TRACE(n);
          const std::string file = create(format);
          ASSERT_GT(zr_UseEx(file.c_str(), "W", ZR_OPEN_EXCLUSIVE, format.type, ZR_COMMIT_FULL), 0);
          clearReports();
          // The clean run (n = 0) tells how many calls of the kind the change makes.
          if (n > 0) failCalls(call, n);
          else stopFailingCalls();
          const bool done = op.act();
          if (n == 0) calls = callsTried(call);
          stopFailingCalls();
          std::string told;
          for (const Report& r : reports()) told += std::to_string(r.code) + " " + r.text + "; ";
          if (done) EXPECT_TRUE(codes().empty()) << told;
          else EXPECT_FALSE(codes().empty());
          // Done again as a program does it, once the disk works.
          const bool redone = done || op.act();
          EXPECT_TRUE(redone);
          zr_Close();
          clearReports();
          ASSERT_GT(zr_Use(file.c_str(), "CHECK", ZR_OPEN_EXCLUSIVE, format.type), 0);
          if (!codes().empty()) {
            ASSERT_GT(zr_Reindex(), 0);
          }
          EXPECT_EQ(op.landed(), 1) << (done ? "done" : "failed, then done again: ") << told;
          ASSERT_NE(zr_Close(), 0);
        }
        if (call == Call::Write) EXPECT_GT(calls, 0);
      }
    }
  }
}

// X appends a blank record, Y appends behind it, and another user holds the
// index lock while X commits: X's record is taken back, blank and deleted,
// and X cannot take its write mark out of the index file while the lock is
// held. Once it is free, another user opens the table while X still has it:
// the tags hold every live record's key, and the open reports nothing. X's
// next append gives the record its keys.
TEST_F(EngineRecordWrites, AnAppendGivenUpBehindAnotherWhileTheIndexIsHeldLeavesNoOpenToReport) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string file = create(format);
    OtherUser y(appendBehind(file, format));
    OtherUser opener([&] {
      clearReports();
      if (zr_Use(file.c_str(), "O", ZR_OPEN_SHARED, format.type) <= 0) return 1;
      const bool silent = codes().empty();
      zr_Close();
      return silent ? 0 : 3;
    });
    ASSERT_GT(zr_Use(file.c_str(), "X", ZR_OPEN_SHARED, format.type), 0);
    zr_SetLockTimeout(1);
    ASSERT_EQ(zr_AppendBlank(), 21);
    zr_PutLong("ID", 21);
    zr_PutString("NAME", "GIVEN UP");
    ASSERT_EQ(y.run(), 0);
    // Held past the commit's time-out and past its take-back's.
    const int holder = holdIndexLock(index(format), lockByte(format), 4);
    ASSERT_GT(holder, 0);
    setCancelLockWaits(true);
    EXPECT_EQ(zr_Commit(), 0);
    setCancelLockWaits(false);
    waitChild(holder);
    EXPECT_EQ(opener.run(), 0) << "the open beside the writer reported the tags";
    ASSERT_GT(zr_AppendBlank(), 22);
    zr_PutLong("ID", 23);
    zr_PutString("NAME", "NEXT");
    EXPECT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
    expectSoundTags(file, format);
  }
}

}  // namespace
}  // namespace mxe7_test
