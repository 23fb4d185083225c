// Damaged DBT, ZMT and FPT memo files through the engine's entry points:
// every memo reads right or its read is reported, and no write through a
// damaged header, free list, memo length or memo field changes the memo of
// another record or grows the file past what it writes, at either commit
// level (a normal commit rewrites a memo in its own blocks, a full one never).
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "os/endian.h"

namespace mxe7_test {
namespace {

constexpr int kRecords = 40;
constexpr size_t kNotesInRecord = 9;  // after the deletion mark and NAME C(8)
constexpr uint32_t kZmtBlock = 64;    // the engine's default block size

using Bytes = std::vector<uint8_t>;

// The text of record `i`: 30 to 700 bytes, so that memos take one to three
// DBT blocks and one to twelve ZMT blocks.
std::string textOf(int i) {
  const size_t length = i % 5 == 0 ? 700 : 30 + size_t(i * 37 % 200);
  std::string text(length, char('a' + i % 26));
  text.replace(0, std::to_string(i).size(), std::to_string(i));
  return text;
}

struct Files {
  Bytes dbf;
  Bytes memo;
  // The offset of record `n`'s memo field in the table file.
  size_t field(int n) const {
    return os::load_le16(&dbf[8]) + size_t(n - 1) * os::load_le16(&dbf[10]) + kNotesInRecord;
  }
  uint32_t zmtBlock(int n) const { return os::load_le32(&dbf[field(n) + 6]); }
  uint32_t zmtLength(int n) const { return os::load_le32(&dbf[field(n) + 2]); }
  uint32_t dbtBlock(int n) const { return uint32_t(std::stoul(std::string(dbf.begin() + long(field(n)), dbf.begin() + long(field(n)) + 10))); }
  void put32(Bytes& bytes, size_t at, uint32_t value) { os::store_le32(&bytes[at], value); }
};

struct Damage {
  const char* name;
  std::function<void(Files&)> apply;
  // The damage leaves references that look sound (a record pointing into
  // another memo): what such a record reads cannot be told from its own.
  bool readsMayDiffer = false;
};

std::vector<Damage> zmtDamages() {
  return {
      {"end block 0", [](Files& f) { f.put32(f.memo, 0, 0); }},
      {"end block inside the used area", [](Files& f) { f.put32(f.memo, 0, f.zmtBlock(3)); }},
      {"end block far past the file", [](Files& f) { f.put32(f.memo, 0, 0xFFFFFFF0); }},
      {"block size 0", [](Files& f) { f.put32(f.memo, 4, 0); }},
      {"block size 1", [](Files& f) { f.put32(f.memo, 4, 1); }},
      {"block size 100", [](Files& f) { f.put32(f.memo, 4, 100); }},
      {"block size 2^32-1", [](Files& f) { f.put32(f.memo, 4, 0xFFFFFFFF); }},
      {"no signature", [](Files& f) { f.memo[8] = 'X'; }},
      {"82 runs of garbage", [](Files& f) {
         os::store_le16(&f.memo[18], 82);
         std::fill(f.memo.begin() + 20, f.memo.begin() + 20 + 82 * 6, 0xFF);
       }},
      {"run over the header", [](Files& f) {
         os::store_le16(&f.memo[18], 1);
         os::store_le16(&f.memo[20], 12);
         f.put32(f.memo, 22, 0);
       }},
      {"run over a live memo", [](Files& f) {
         os::store_le16(&f.memo[18], 1);
         os::store_le16(&f.memo[20], 12);
         f.put32(f.memo, 22, f.zmtBlock(2));
       }},
      {"runs over every memo", [](Files& f) {
         os::store_le16(&f.memo[18], 1);
         os::store_le16(&f.memo[20], 0xFFFF);
         f.put32(f.memo, 22, 8);
       }},
      {"length 1 MB", [](Files& f) { f.put32(f.dbf, f.field(1) + 2, 1 << 20); }},
      {"length 2^32-1", [](Files& f) { f.put32(f.dbf, f.field(1) + 2, 0xFFFFFFFF); }},
      {"binary type with a huge length", [](Files& f) {
         os::store_le16(&f.dbf[f.field(1)], 8);
         f.put32(f.dbf, f.field(1) + 2, 0x7FFFFFF0);
       }},
      {"block past the file", [](Files& f) { f.put32(f.dbf, f.field(1) + 6, 0x7FFFFFFF); }},
      {"block in the header", [](Files& f) { f.put32(f.dbf, f.field(1) + 6, 1); }},
      {"block of another memo", [](Files& f) { f.put32(f.dbf, f.field(1) + 6, f.zmtBlock(2)); }, true},
      {"block in the middle of a memo", [](Files& f) { f.put32(f.dbf, f.field(1) + 6, f.zmtBlock(10) + 3); }, true},
      {"length over the next memo", [](Files& f) { f.put32(f.dbf, f.field(1) + 2, 600); }, true},
      {"file cut in half", [](Files& f) { f.memo.resize(f.memo.size() / 2); }},
  };
}

std::vector<Damage> dbtDamages() {
  auto setBlock = [](Files& f, int record, const std::string& digits) {
    std::string field = std::string(10 - digits.size(), ' ') + digits;
    std::copy(field.begin(), field.end(), f.dbf.begin() + long(f.field(record)));
  };
  return {
      {"next free 0", [](Files& f) { f.put32(f.memo, 0, 0); }},
      {"next free inside the used area", [](Files& f) { f.put32(f.memo, 0, f.dbtBlock(3)); }},
      {"next free far past the file", [](Files& f) { f.put32(f.memo, 0, 0xFFFFFFF0); }},
      {"block size 2^16-1", [](Files& f) { os::store_le16(&f.memo[20], 0xFFFF); }},
      {"block past the file", [=](Files& f) { setBlock(f, 1, "9999999"); }},
      {"block of another memo", [=](Files& f) { setBlock(f, 1, std::to_string(f.dbtBlock(2))); }, true},
      {"block in the middle of a text", [=](Files& f) { setBlock(f, 1, std::to_string(f.dbtBlock(10) + 1)); }, true},
      {"end mark gone", [](Files& f) {
         const size_t at = size_t(f.dbtBlock(1)) * 512 + textOf(1).size();
         f.memo[at] = 'x';
       }, true},
      {"foreign block", [](Files& f) {
         const size_t at = size_t(f.dbtBlock(1)) * 512;
         std::fill(f.memo.begin() + long(at), f.memo.begin() + long(at) + 8, 0xFF);
       }},
      {"file cut in half", [](Files& f) { f.memo.resize(f.memo.size() / 2); }},
  };
}

std::vector<Damage> fptDamages() {
  auto setBlock = [](Files& f, int record, const std::string& digits) {
    std::string field = std::string(10 - digits.size(), ' ') + digits;
    std::copy(field.begin(), field.end(), f.dbf.begin() + long(f.field(record)));
  };
  // The memo header's length of record `record`'s memo (64-byte blocks).
  auto setLength = [](Files& f, int record, uint32_t length) {
    os::store_be32(&f.memo[size_t(f.dbtBlock(record)) * 64 + 4], length);
  };
  // A reference past the end of an FPT file names no memo: it reads as none,
  // without a report, as FoxPro readers take it, unless the header gives its
  // block away (DamagedFptHeader below).
  return {
      {"next free 0", [](Files& f) { os::store_be32(&f.memo[0], 0); }},
      {"next free inside the used area", [](Files& f) { os::store_be32(&f.memo[0], f.dbtBlock(3)); }},
      {"next free far past the file", [](Files& f) { os::store_be32(&f.memo[0], 0xFFFFFFF0); }},
      {"block size 0", [](Files& f) { os::store_be32(&f.memo[4], 0); }},
      {"block past the file", [=](Files& f) { setBlock(f, 1, "9999999"); }, true},
      {"block of another memo", [=](Files& f) { setBlock(f, 1, std::to_string(f.dbtBlock(2))); }, true},
      {"block in the middle of a memo", [=](Files& f) { setBlock(f, 1, std::to_string(f.dbtBlock(10) + 1)); }, true},
      {"length over the next memos", [=](Files& f) { setLength(f, 1, 2000); }, true},
      {"length over the memo above", [=](Files& f) { setLength(f, 4, 2000); }, true},
      {"file cut in half", [](Files& f) { f.memo.resize(f.memo.size() / 2); }, true},
  };
}

struct Format {
  const char* name;
  int16_t tableType;
  const char* extension;
  std::vector<Damage> (*damages)();
};

class DamagedMemoFiles : public NzrEngineTest, public ::testing::WithParamInterface<Format> {
 protected:

  std::filesystem::path table(const std::string& name) const { return path(name + ".dbf"); }
  std::filesystem::path memoFile(const std::string& name) const { return path(name + GetParam().extension); }

  Files create(const std::string& name) {
    const std::string file = table(name).string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "M", GetParam().tableType, 2), 0);
    zr_CreateField("NAME", "C", 8, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= kRecords; ++i) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", std::to_string(i).c_str());
      EXPECT_NE(zr_PutMemo("NOTES", textOf(i).c_str()), 0);
    }
    EXPECT_NE(zr_Commit(), 0);
    zr_CloseAll();
    return {readFile(table(name)), readFile(memoFile(name))};
  }

  bool open(const std::string& name, int16_t mode, int16_t commitLevel = ZR_COMMIT_FULL) {
    return zr_UseEx(table(name).c_str(), "M", mode, GetParam().tableType, commitLevel) > 0;
  }

  // Per record: whether its memo reads as it was written, without a report.
  // A memo that reads otherwise must have been reported.
  std::vector<bool> readAll(bool readsMayDiffer) {
    std::vector<bool> right(kRecords + 1, false);
    for (int i = 1; i <= kRecords; ++i) {
      if (zr_Go(i) == 0) continue;
      clearReports();
      const std::string text = memo("NOTES");
      right[size_t(i)] = codes().empty() && text == textOf(i);
      if (!readsMayDiffer && codes().empty()) {
        EXPECT_EQ(text, textOf(i)) << "record " << i << " read wrong unreported";
      }
    }
    clearReports();
    return right;
  }
};

TEST_P(DamagedMemoFiles, EveryMemoReadsRightOrIsReportedAndWritesKeepTheOthers) {
  const Files sound = create("sound");
  const std::string lengthened(1100, 'L'), shortened(150, 'S');
  for (const auto& [mode, commitLevel] : {std::pair{ZR_OPEN_EXCLUSIVE, ZR_COMMIT_FULL}, std::pair{ZR_OPEN_SHARED, ZR_COMMIT_FULL},
                                          std::pair{ZR_OPEN_EXCLUSIVE, ZR_COMMIT_NORMAL},
                                          std::pair{ZR_OPEN_SHARED, ZR_COMMIT_NORMAL}}) {
    for (const Damage& damage : GetParam().damages()) {
      SCOPED_TRACE(std::string(damage.name) + (mode == ZR_OPEN_SHARED ? ", shared" : ", exclusive") +
                   (commitLevel == ZR_COMMIT_FULL ? ", full commits" : ", normal commits"));
      Files files = sound;
      damage.apply(files);
      const std::string name = "t";
      writeFile(table(name), files.dbf);
      writeFile(memoFile(name), files.memo);
      clearReports();
      if (!open(name, mode, int16_t(commitLevel))) {
        EXPECT_FALSE(codes().empty()) << "an open refused without a report";
        continue;
      }
      const std::vector<bool> before = readAll(damage.readsMayDiffer);
      // Writes through the damage: a longer and a shorter memo, one emptied,
      // one appended. Each may be refused; none may touch another memo.
      const std::vector<std::pair<int, std::string>> writes = {{1, std::string(300, 'M')}, {3, ""},
                                                               {5, shortened},           {7, lengthened},
                                                               {9, std::string(700, 'N')}, {kRecords, lengthened}};
      for (const auto& [record, text] : writes) {
        if (zr_Go(record) == 0) continue;
        zr_PutMemo("NOTES", text.c_str());
        zr_Commit();
      }
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutMemo("NOTES", lengthened.c_str());
      zr_Commit();
      zr_CloseAll();
      EXPECT_LE(std::filesystem::file_size(memoFile(name)), sound.memo.size() + 64 * 1024) << "the memo file grew";
      clearReports();
      ASSERT_TRUE(open(name, ZR_OPEN_SHARED));
      for (int i = 1; i <= kRecords; ++i) {
        const bool written = i == 1 || i == 3 || i == 5 || i == 7 || i == 9 || i == kRecords;
        if (written || !before[size_t(i)]) continue;
        ASSERT_NE(zr_Go(i), 0);
        clearReports();
        EXPECT_EQ(memo("NOTES"), textOf(i)) << "record " << i << " changed by a write to another";
        EXPECT_TRUE(codes().empty()) << "record " << i;
      }
      zr_CloseAll();
    }
  }
}

TEST_P(DamagedMemoFiles, AMovedMemoIsKnownToALaterWriteThroughDamage) {
  // A writer learns which blocks the records hold once and keeps that up to
  // date. A memo moved since, by another work area, by another program or
  // by the writer itself, must reach it, or a damaged reference read
  // afterwards lets it write over the moved memo.
  const bool zmt = GetParam().tableType == ZR_TABLE_NZR;
  enum Mover { kAnotherArea, kAnotherProgram, kTheWriter };
  for (const Mover mover : {kAnotherArea, kAnotherProgram, kTheWriter}) {
    SCOPED_TRACE(mover == kAnotherArea ? "moved by another area" : mover == kAnotherProgram ? "moved by another program" : "moved by the writer");
    const std::string name = "t" + std::to_string(int(mover));
    create(name);
    const int16_t mine = zr_UseEx(table(name).c_str(), "MINE", ZR_OPEN_SHARED, GetParam().tableType, ZR_COMMIT_NORMAL);
    const int16_t theirs =
        zr_UseEx(table(name).c_str(), "THEIRS", ZR_OPEN_SHARED, GetParam().tableType, ZR_COMMIT_NORMAL);
    ASSERT_GT(mine, 0);
    ASSERT_GT(theirs, 0);
    auto rewrite = [](int16_t area, int record, const std::string& text) {
      zr_Select(area);
      const bool written = zr_Go(record) != 0 && zr_Rlock(record) != 0 && zr_PutMemo("NOTES", text.c_str()) != 0 &&
                           zr_Commit() != 0;
      zr_Unlock(record);
      return written;
    };
    // A first write, after which the writer knows where every memo lies;
    // then record 3's memo moves to the end of the file.
    ASSERT_TRUE(rewrite(mine, 2, textOf(2)));
    const std::string moved(2000, 'X');
    if (mover == kAnotherProgram) {
      // A copy of this process: what it learns and writes stays its own.
      const pid_t child = fork();
      if (child == 0) _exit(rewrite(theirs, 3, moved) ? 0 : 1);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      ASSERT_TRUE(rewrite(mover == kAnotherArea ? theirs : mine, 3, moved));
    }
    // Record 1's reference is damaged on disk to name the moved memo.
    const Files now{readFile(table(name)), readFile(memoFile(name))};
    ASSERT_GT(zmt ? now.zmtBlock(3) : now.dbtBlock(3), zmt ? now.zmtBlock(kRecords) : now.dbtBlock(kRecords));
    {
      std::fstream file(table(name), std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(std::streamoff(now.field(1)));
      file.write(reinterpret_cast<const char*>(&now.dbf[now.field(3)]), 10);
    }
    // The writer rewrites record 1 shorter: what it frees or writes over
    // must not be record 3's.
    ASSERT_TRUE(rewrite(mine, 1, std::string(40, 'S')));
    ASSERT_NE(zr_Go(3), 0);
    clearReports();
    EXPECT_EQ(memo("NOTES"), moved);
    EXPECT_TRUE(codes().empty());
    zr_CloseAll();
  }
}

// An FPT file that holds less than its header gives away (cut short, or
// read at a block size changed since) reads the memos it lost as reported
// (900), never as none, shared or not; the memos it holds still read. A
// sound file reads every memo without a word, and so does one whose header
// runs ahead of memos no record names (EngineMemoSpace) or whose record
// names a block past everything (read as none, as above).
class DamagedFptHeader : public EngineTest {};

TEST_F(DamagedFptHeader, AMemoTheFileLostIsReportedNotReadAsNone) {
  requireDriver(ZR_TABLE_FOX);
  const std::filesystem::path table = path("t.dbf"), fpt = path("t.fpt");
  ASSERT_GT(zr_CreateNew(table.c_str(), "M", ZR_TABLE_FOX, 2), 0);
  zr_CreateField("NAME", "C", 8, 0);
  zr_CreateField("NOTES", "M", 10, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  for (int i = 1; i <= kRecords; ++i) {
    ASSERT_GT(zr_AppendBlank(), 0);
    zr_PutMemo("NOTES", textOf(i).c_str());
  }
  ASSERT_NE(zr_Commit(), 0);
  zr_CloseAll();
  const Bytes sound = readFile(fpt);
  ASSERT_EQ(os::load_be32(&sound[4]), 64u);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    bool lost;
  } cases[] = {
      {"sound", [](Bytes&) {}, false},
      {"block size 512", [](Bytes& b) { os::store_be32(&b[4], 512); }, true},
      {"cut to its first half", [](Bytes& b) { b.resize(b.size() / 2); }, true},
  };
  for (const Case& c : cases) {
    for (const int16_t mode : {ZR_OPEN_EXCLUSIVE, ZR_OPEN_SHARED}) {
      SCOPED_TRACE(std::string(c.name) + (mode == ZR_OPEN_SHARED ? ", shared" : ", exclusive"));
      Bytes damaged = sound;
      c.damage(damaged);
      writeFile(fpt, damaged);
      ASSERT_GT(zr_UseEx(table.c_str(), "M", mode, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
      int lost = 0;
      for (int i = 1; i <= kRecords; ++i) {
        ASSERT_NE(zr_Go(i), 0);
        clearReports();
        const std::string text = memo("NOTES");
        lost += reported(900);
        if (!codes().empty()) {
          // Told.
        } else if (c.lost && text != textOf(i)) {
          // Read at a block size changed since, a memo the file holds is
          // another memo's bytes: what the reference says cannot tell.
          EXPECT_NE(text, "<null>") << "record " << i << "'s memo read as none";
        } else {
          EXPECT_EQ(text, textOf(i)) << "record " << i;
        }
      }
      EXPECT_EQ(lost > 0, c.lost);
      zr_CloseAll();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedMemoFiles,
                         ::testing::Values(Format{"zmt", ZR_TABLE_NZR, ".zmt", zmtDamages},
                                           Format{"dbt", ZR_TABLE_NZR_DBT, ".dbt", dbtDamages},
                                           Format{"fpt", ZR_TABLE_FOX, ".fpt", fptDamages}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mxe7_test
