// Where memo writes take their space when a memo file's bookkeeping is
// damaged: an FPT header whose next free block lies past the end of the file
// (what an exclusive writer killed at a normal commit leaves) takes the
// file's end, and a ZMT free run lying over a live memo never has that memo
// freed or cut off by the blocks a full commit keeps and frees afterwards.
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "failing_calls.h"
#include "os/endian.h"

namespace mxe7_test {
namespace {

constexpr uint32_t kBlock = 64;  // the engine's default memo block size

std::string textOf(int record, int version) {
  return "record " + std::to_string(record) + " v" + std::to_string(version) + " " +
         std::string(size_t(60 + record * 50 + version * 40), char('a' + record));
}

class EngineMemoSpace : public BothDriversTest {
 protected:
  // NAME C(8), NOTES M(10): three records with memos, closed.
  void create(const std::string& file, int16_t type) {
    ASSERT_GT(zr_CreateNew(file.c_str(), "M", type, 2), 0);
    zr_CreateField("NAME", "C", 8, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      ASSERT_NE(zr_PutMemo("NOTES", textOf(i, 0).c_str()), 0);
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
  }

  void rewrite(int record, const std::string& text, bool shared) {
    ASSERT_NE(zr_Go(record), 0);
    if (shared) {
      ASSERT_NE(zr_Rlock(record), 0);
    }
    ASSERT_NE(zr_PutMemo("NOTES", text.c_str()), 0);
    ASSERT_NE(zr_Commit(), 0);
    if (shared) zr_Unlock(record);
  }

  void expectMemos(const std::string& file, int16_t type, const std::string (&texts)[3]) {
    ASSERT_GT(zr_Use(file.c_str(), "M", ZR_OPEN_SHARED, type), 0);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_NE(zr_Go(i), 0);
      EXPECT_EQ(memo("NOTES"), texts[i - 1]) << "record " << i;
    }
    ASSERT_NE(zr_Close(), 0);
  }
};

TEST_F(EngineMemoSpace, AnFptNextFreeBlockPastTheEndGivesWayToTheFilesEnd) {
  const struct Case {
    const char* name;
    uint32_t blocksPastTheEnd;  // 0: the largest block number there is
  } cases[] = {{"a few blocks past the end", 3}, {"far past the end", 0x0FFFFF00}, {"at the last block number", 0}};
  int n = 0;
  for (const Case& c : cases) {
    for (const int16_t mode : {ZR_OPEN_EXCLUSIVE, ZR_OPEN_SHARED}) {
      SCOPED_TRACE(std::string(c.name) + (mode == ZR_OPEN_SHARED ? ", shared" : ", exclusive"));
      const std::string file = path("t" + std::to_string(++n) + ".dbf").string();
      const std::filesystem::path fpt = path("t" + std::to_string(n) + ".fpt");
      create(file, ZR_TABLE_FOX);
      std::vector<uint8_t> bytes = readFile(fpt);
      const uint32_t end = uint32_t((bytes.size() + kBlock - 1) / kBlock);
      os::store_be32(bytes.data(), c.blocksPastTheEnd == 0 ? 0xFFFFFFFFu : end + c.blocksPastTheEnd);
      writeFile(fpt, bytes);

      // Record 2's memo grows: it needs blocks of its own.
      ASSERT_GT(zr_UseEx(file.c_str(), "M", mode, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
      const std::string longer = textOf(2, 1) + std::string(300, 'z');
      rewrite(2, longer, mode == ZR_OPEN_SHARED);
      ASSERT_NE(zr_Close(), 0);
      EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());

      const std::vector<uint8_t> after = readFile(fpt);
      const uint32_t blocks = uint32_t((8 + longer.size() + kBlock - 1) / kBlock);
      EXPECT_LE(after.size(), uint64_t(end + blocks) * kBlock) << "the memo went past the file's end";
      EXPECT_EQ(os::load_be32(after.data()), end + blocks) << "the next free block follows the new memo";
      const std::string texts[3] = {textOf(1, 0), longer, textOf(3, 0)};
      expectMemos(file, ZR_TABLE_FOX, texts);
    }
  }
}

TEST_F(EngineMemoSpace, KeptZmtBlocksFreedAfterAFullCommitLeaveAMemoUnderADamagedFreeRun) {
  for (const int16_t mode : {ZR_OPEN_EXCLUSIVE, ZR_OPEN_SHARED}) {
    SCOPED_TRACE(mode == ZR_OPEN_SHARED ? "shared" : "exclusive");
    const std::string name = mode == ZR_OPEN_SHARED ? "shared" : "exclusive";
    const std::string file = path(name + ".dbf").string();
    create(file, ZR_TABLE_NZR);
    // Record 3's memo is the last in the file; the header's one free run
    // lies over it, as a writer killed between freeing it and writing its
    // record leaves it.
    const std::vector<uint8_t> table = readFile(file);
    const size_t field3 = os::load_le16(&table[8]) + 2u * os::load_le16(&table[10]) + 9;
    const uint32_t length3 = os::load_le32(&table[field3 + 2]);
    const uint32_t block3 = os::load_le32(&table[field3 + 6]);
    std::vector<uint8_t> zmt = readFile(path(name + ".zmt"));
    os::store_le16(&zmt[18], 1);
    os::store_le16(&zmt[20], uint16_t((length3 + kBlock - 1) / kBlock));
    os::store_le32(&zmt[22], block3);
    writeFile(path(name + ".zmt"), zmt);

    // Record 1 grows (its text goes to the file's end, after record 3's),
    // shrinks back into its first blocks (the kept blocks at the end are
    // freed, next to the damaged run) and grows again.
    ASSERT_GT(zr_UseEx(file.c_str(), "M", mode, ZR_TABLE_NZR, ZR_COMMIT_FULL), 0);
    const std::string versions[3] = {textOf(1, 1) + std::string(300, 'x'), "record 1 v2", textOf(1, 3) + std::string(300, 'y')};
    for (const std::string& text : versions) rewrite(1, text, mode == ZR_OPEN_SHARED);
    ASSERT_NE(zr_Close(), 0);
    const std::string texts[3] = {versions[2], textOf(2, 0), textOf(3, 0)};
    expectMemos(file, ZR_TABLE_NZR, texts);
  }
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

// After another program wrote to the memo file, a rewrite takes new space
// until a share of the table's records in writes has gone by; then the table
// is read again and a memo of the same length goes back into its own
// blocks: the file stops growing, and every memo reads right.
// ZMT files only: on a shared table a rewritten FPT or DBT memo always takes
// new blocks, so that its old text stays whole for readers and for a writer
// killed before its record is written; those files reuse no space there.
TEST_F(EngineMemoSpace, RewritesReuseSpaceAgainSomeWritesAfterAnotherProgramsChange) {
  for (const int16_t type : {ZR_TABLE_NZR}) {
    SCOPED_TRACE(type);
    const std::string name = "other" + std::to_string(type);
    const std::string file = path(name + ".dbf").string();
    const std::filesystem::path memoFile = path(name + (type == ZR_TABLE_FOX ? ".fpt" : type == ZR_TABLE_NZR ? ".zmt" : ".dbt"));
    create(file, type);
    OtherUser other([&] {
      if (zr_Use(file.c_str(), "O", ZR_OPEN_SHARED, type) <= 0 || zr_Go(3) == 0 || zr_Rlock(3) == 0) return 1;
      const bool written = zr_PutMemo("NOTES", textOf(3, 1).c_str()) != 0 && zr_Commit() != 0;
      zr_CloseAll();
      return written ? 0 : 2;
    });
    ASSERT_GT(zr_Use(file.c_str(), "M", ZR_OPEN_SHARED, type), 0);
    rewrite(1, textOf(1, 1), true);  // the records' memos are learnt
    ASSERT_EQ(other.run(), 0);
    uintmax_t size = 0;
    for (int write = 1; write <= 60; ++write) {
      rewrite(1, textOf(1, 1), true);
      if (write == 50) size = std::filesystem::file_size(memoFile);
    }
    EXPECT_EQ(std::filesystem::file_size(memoFile), size);
    ASSERT_NE(zr_Close(), 0);
    expectMemos(file, type, {textOf(1, 1), textOf(2, 0), textOf(3, 1)});
  }
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

// A ZMT memo write that fails half-way, after it took a free run (its text
// write refused), then another user's write, then the first user's close:
// the memo file's list of free blocks stays as the other user left it. The
// close wrote it from the first user's copy, which still named the blocks
// the other user's record now holds as free: the next user to take them
// wrote its text over that record's.
TEST_F(EngineMemoSpace, AZmtWriteThatFailedHalfWayLeavesTheFreeListToTheOtherUsers) {
  const std::string big(1000, 'B'), fourBlocks(230, 'F'), small(100, 's');
  const std::string file = path("half.dbf").string();
  create(file, ZR_TABLE_NZR);
  ASSERT_GT(zr_UseEx(file.c_str(), "M", ZR_OPEN_SHARED, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
  // Records 1 and 3 move to the end: a free run of two blocks, then one of four.
  rewrite(1, big, true);
  rewrite(3, big + big, true);
  // Record 2's new text takes the run of four; its write fails.
  ASSERT_NE(zr_Go(2), 0);
  ASSERT_NE(zr_Rlock(2), 0);
  ASSERT_NE(zr_PutMemo("NOTES", fourBlocks.c_str()), 0);
  failCalls(Call::Write, 1, -1);
  EXPECT_EQ(zr_Commit(), 0);
  stopFailingCalls();
  zr_Unlock(2);  // gives the change up
  // Another user writes record 2 with a text that takes the run of two.
  const std::vector<int> otherUser = forkEach(1, [&](int) {
    if (zr_UseEx(file.c_str(), "B", ZR_OPEN_SHARED, ZR_TABLE_NZR, ZR_COMMIT_NORMAL) <= 0) return 1;
    if (zr_Go(2) == 0 || zr_Rlock(2) == 0 || zr_PutMemo("NOTES", small.c_str()) == 0 || zr_Commit() == 0) return 2;
    zr_Unlock(2);
    return zr_Close() != 0 ? 0 : 3;
  });
  int status = 0;
  waitpid(otherUser[0], &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
  ASSERT_NE(zr_Close(), 0);

  // No free run of the header lies over a record's memo.
  const std::vector<uint8_t> table = readFile(path("half.dbf"));
  const std::vector<uint8_t> zmt = readFile(path("half.zmt"));
  const size_t headerLength = os::load_le16(&table[8]), recordLength = os::load_le16(&table[10]);
  for (size_t run = 0; run < os::load_le16(&zmt[18]); ++run) {
    const uint32_t count = os::load_le16(&zmt[20 + 6 * run]), from = os::load_le32(&zmt[22 + 6 * run]);
    for (size_t r = 0; r < 3; ++r) {
      const uint8_t* field = &table[headerLength + r * recordLength + 9];
      const uint32_t at = os::load_le32(field + 6), blocks = (os::load_le32(field + 2) + kBlock - 1) / kBlock;
      EXPECT_TRUE(from + count <= at || at + blocks <= from)
          << "free run " << from << "+" << count << " over record " << r + 1 << "'s memo at " << at;
    }
  }
  expectMemos(file, ZR_TABLE_NZR, {big, small, big + big});
}

// Eight users rewrite the notes and names of their own records of a shared
// table while its disk fills up. A commit that fails (its memo blocks, a
// key or the record could not be written) leaves its record with the text
// and name it had, and no commit, failed or not, leaves its text in blocks
// another record's memo holds: every record reads, and its tag finds, what
// its last successful commit wrote. Every format.
TEST_F(EngineMemoSpace, WritersOnAFillingDiskLeaveEveryRecordItsLastCommittedText) {
  constexpr int kWriters = 8, kPerWriter = 4, kRounds = 30;
  constexpr int kRecords = kWriters * kPerWriter;
  const auto noteOf = [](int record, int round) {
    const size_t length = 100 + size_t(record * 7919 + round * 104729) % 3000;
    std::string text = "record " + std::to_string(record) + " round " + std::to_string(round) + " ";
    return text + std::string(length, char('a' + (record + round) % 26));
  };
  // Long keys: the tag's pages split and its file grows on the filling disk.
  const auto nameOf = [](int record, int round) {
    return "R" + std::to_string(record) + " T" + std::to_string(round) + " " + std::string(80, char('a' + round % 26));
  };
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string file = path(std::string("fill_") + format.name + ".dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "F", format.type, 2), 0);
    zr_CreateField("NAME", "C", 100, 0);
    zr_CreateField("NOTE", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int r = 1; r <= kRecords; ++r) {
      ASSERT_GT(zr_AppendBlank(), 0);
      ASSERT_NE(zr_PutString("NAME", nameOf(r, 0).c_str()), 0);
      ASSERT_NE(zr_PutMemo("NOTE", noteOf(r, 0).c_str()), 0);
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    ASSERT_NE(zr_Close(), 0);

    // Room for about one round of new texts: the files that give every
    // rewrite new blocks fill at once, the one that reuses freed blocks
    // now and then.
    fillDiskAfter(folder(), 48 * 1024);
    // What each writer's commits stored, a file per writer and format.
    const auto landedFile = [&](int w) { return path("landed_" + std::string(format.name) + std::to_string(w)); };
    const std::vector<int> writers = forkEach(kWriters, [&](int w) {
      // On a busy machine the other writers may hold the open's lock past
      // the time-out: a program opens again.
      bool opened = false;
      for (int attempt = 0; attempt < 20 && !opened; ++attempt)
        opened = zr_UseEx(file.c_str(), "F", ZR_OPEN_SHARED, format.type, ZR_COMMIT_NORMAL) > 0;
      if (!opened) return 1;
      std::string landed;
      for (int round = 1; round <= kRounds; ++round) {
        for (int j = 0; j < kPerWriter; ++j) {
          const int r = w + 1 + j * kWriters;
          if (zr_Go(r) == 0 || zr_Rlock(r) == 0) continue;
          const bool put = zr_PutString("NAME", nameOf(r, round).c_str()) != 0 &&
                           zr_PutMemo("NOTE", noteOf(r, round).c_str()) != 0;
          if (put && zr_Commit() != 0) landed += std::to_string(r) + " " + std::to_string(round) + "\n";
          zr_Unlock(r);  // gives up a change whose commit failed
        }
      }
      zr_Close();
      writeFile(landedFile(w), std::vector<uint8_t>(landed.begin(), landed.end()));
      return 0;
    });
    awaitChildren(writers);
    emptyDisk();

    std::vector<int> last(kRecords + 1, 0);
    int successes = 0;
    for (int w = 0; w < kWriters; ++w) {
      const std::vector<uint8_t> bytes = readFile(landedFile(w));
      std::istringstream lines(std::string(bytes.begin(), bytes.end()));
      for (int r = 0, round = 0; lines >> r >> round; ++successes) last[r] = round;
    }
    clearReports();
    ASSERT_GT(zr_Use(file.c_str(), "F", ZR_OPEN_SHARED, format.type), 0);
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    for (int r = 1; r <= kRecords; ++r) {
      SCOPED_TRACE("record " + std::to_string(r) + ", last landed in round " + std::to_string(last[r]));
      ASSERT_NE(zr_Go(r), 0);
      EXPECT_EQ(zr_GetTrimString("NAME"), nameOf(r, last[r]));
      EXPECT_TRUE(memo("NOTE") == noteOf(r, last[r])) << memo("NOTE").substr(0, 40);
      zr_SetOrder(zr_TagArea("NAME"));
      EXPECT_NE(zr_Seek(nameOf(r, last[r]).c_str()), 0);
      EXPECT_EQ(zr_RecNo(), r);
      zr_SetOrder(0);
    }
    ASSERT_NE(zr_Close(), 0);
    // The disk refused some commits and took others.
    EXPECT_GT(successes, 0);
    EXPECT_LT(successes, kRecords * kRounds);
  }
}

}  // namespace
}  // namespace mxe7_test
