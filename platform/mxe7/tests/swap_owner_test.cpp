// The moves of a pack's new files beside other processes: an open beside a
// live pack never makes them, two opens after a pack killed half-way both
// open the finished table (one makes the moves, the other waits for it),
// and a note a killed pack left moves nothing over a table the user has
// restored or made anew since, nor lets the packed table open beside the
// old memo file once the files changed. Each format: CDX+FPT, NZR+ZMT, NZR+DBT.
// MXE_SWAP_ROUNDS sets how many packs and kills each test makes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "failing_calls.h"

namespace mxe7_test {
namespace {

// The renames of a pack: its note, the new table file, the new memo file.
constexpr int kMemoMove = 3;

int rounds(int ciDefault) {
  const char* knob = std::getenv("MXE_SWAP_ROUNDS");
  return knob && std::atoi(knob) > 0 ? std::atoi(knob) : ciDefault;
}

std::string memoOf(int32_t id) { return "memo of " + std::to_string(id); }

class EngineSwapOwner : public EngineTest {
 protected:
  std::string tablePath(const Format& format) const { return path(std::string("s_") + format.name + ".dbf").string(); }

  // ID N(8), NOTE M: records with IDs 1..rows, each with its memo; a tag on
  // ID; closed.
  void create(const Format& format, const std::string& file, int rows, int firstId = 1) {
    ASSERT_GT(zr_CreateNew(file.c_str(), "S", format.type, 2), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("NOTE", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int32_t id = firstId; id < firstId + rows; ++id) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", id);
      zr_PutMemo("NOTE", memoOf(id).c_str());
    }
    ASSERT_GT(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
    ASSERT_NE(zr_Close(), 0);
  }

  // The IDs of the open table in natural order; -1 for a record whose memo
  // is not its own.
  static std::vector<int32_t> ids() {
    std::vector<int32_t> out;
    for (int32_t r = 1; r <= zr_RecCount(); ++r) {
      zr_Go(r);
      const int32_t id = zr_GetLong("ID");
      out.push_back(memo("NOTE") == memoOf(id) ? id : -1);
    }
    return out;
  }

  static std::vector<int32_t> range(int32_t from, int32_t to, int32_t step = 1) {
    std::vector<int32_t> out;
    for (int32_t id = from; id <= to; id += step) out.push_back(id);
    return out;
  }

  // Deletes every other record and packs in a child that dies at the
  // rename of the new memo file: the new table file has the table's name,
  // the old memo file is still in place, and the note says what is left.
  void killPackAtTheMemoMove(const Format& format, const std::string& file) {
    const pid_t child = fork();
    if (child == 0) {
      if (zr_Use(file.c_str(), "S", ZR_OPEN_EXCLUSIVE, format.type) <= 0) _exit(2);
      for (int32_t r = 2; r <= zr_RecCount(); r += 2) {
        zr_Go(r);
        zr_Delete();
      }
      if (zr_Commit() == 0) _exit(3);
      dieAtCall(Call::Rename, kMemoMove);
      zr_Pack();
      _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the pack was not killed at its memo move";
    ASSERT_TRUE(std::filesystem::exists(path(".s_" + std::string(format.name) + ".dbf.swap")));
  }
};

TEST_F(EngineSwapOwner, AnOpenBesideALivePackNeverMakesItsMovesAndNoCommittedRecordIsLost) {
  const int packs = rounds(12);
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    requireDriver(format.type);
    if (IsSkipped()) return;
    const std::string file = tablePath(format);
    create(format, file, 200);
    std::vector<int32_t> model = range(1, 200);
    const std::filesystem::path stop = path(std::string("stop_") + format.name);
    // Two other processes keep opening the table shared: while the packer
    // holds it their opens fail, as they should.
    const std::vector<int> openers = forkEach(2, [&](int) {
      zr_SetErrorFunc(nullptr, nullptr);  // their refused opens are no news
      while (!std::filesystem::exists(stop)) {
        if (zr_Use(file.c_str(), "O", ZR_OPEN_SHARED, format.type) > 0 && zr_Close() == 0) return 1;
        usleep(300);
      }
      return 0;
    });
    int failedPacks = 0;
    for (int round = 0; round < packs; ++round) {
      SCOPED_TRACE("pack " + std::to_string(round));
      // The openers hold the table for moments: the packer tries again.
      int16_t area = 0;
      for (int attempt = 0; attempt < 2000 && area <= 0; ++attempt) {
        area = zr_UseEx(file.c_str(), "S", ZR_OPEN_EXCLUSIVE, format.type, ZR_COMMIT_NORMAL);
        if (area <= 0) usleep(1000);
      }
      ASSERT_GT(area, 0);
      clearReports();
      ASSERT_NE(zr_Go(1), 0);
      ASSERT_NE(zr_Delete(), 0);
      ASSERT_NE(zr_Commit(), 0);
      if (zr_Pack() != 0) {
        model.erase(model.begin());
      } else {
        ++failedPacks;
        ADD_FAILURE() << "the pack failed: " << (reports().empty() ? "" : reports().front().text);
      }
      const int32_t id = 1000 + round;
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", id);
      zr_PutMemo("NOTE", memoOf(id).c_str());
      if (zr_Commit() != 0 && zr_Close() != 0) model.push_back(id);
      zr_Close();
    }
    stopChildren(stop, openers);
    clearReports();
    ASSERT_GT(zr_Use(file.c_str(), "S", ZR_OPEN_EXCLUSIVE, format.type), 0);
    EXPECT_TRUE(codes().empty());
    EXPECT_EQ(ids(), model) << failedPacks << " of " << packs << " packs failed";
    EXPECT_EQ(walkTag("ID").size(), model.size());
    ASSERT_NE(zr_Close(), 0);
    EXPECT_FALSE(std::filesystem::exists(path(".s_" + std::string(format.name) + ".dbf.swap")));
  }
}

TEST_F(EngineSwapOwner, TwoOpensAfterAPackKilledHalfWayBothOpenTheFinishedTable) {
  const int kills = rounds(4);
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    requireDriver(format.type);
    if (IsSkipped()) return;
    const std::string file = tablePath(format);
    for (int round = 0; round < kills; ++round) {
      SCOPED_TRACE("kill " + std::to_string(round));
      create(format, file, 150);
      ASSERT_NO_FATAL_FAILURE(killPackAtTheMemoMove(format, file));
      // Both open at the same moment, once each is ready.
      int start[2];
      ASSERT_EQ(pipe(start), 0);
      const std::vector<int> openers = forkEach(2, [&](int) {
        close(start[1]);
        char go = 0;
        if (read(start[0], &go, 1) != 0) return 2;
        if (zr_Use(file.c_str(), "O", ZR_OPEN_SHARED, format.type) <= 0) {
          for (const Report& r : reports()) std::fprintf(stderr, "open failed: %d %s\n", r.code, r.text.c_str());
          return 3;
        }
        const bool packed = ids() == range(1, 150, 2);
        return zr_Close() != 0 && packed ? 0 : 4;
      });
      close(start[0]);
      close(start[1]);
      for (const int pid : openers) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "an open failed or saw the table half moved (" << WEXITSTATUS(status) << ")";
      }
      EXPECT_FALSE(std::filesystem::exists(path(".s_" + std::string(format.name) + ".dbf.swap")));
      for (const char* ext : {".dbf", format.memoExt, format.indexExt}) std::filesystem::remove(path(std::string("s_") + format.name + ext));
    }
  }
}

TEST_F(EngineSwapOwner, ANoteAPackLeftMovesNothingOverATableRestoredOrMadeAnew) {
  const struct Change {
    const char* what;
    bool restore;  // a backup copied over the files, else the files deleted first
    bool engine;   // the new table made through the engine, else copied in
  } changes[] = {{"backup copied over", true, false},
                 {"deleted, another table copied in", false, false},
                 {"deleted, made anew", false, true}};
  for (const Format& format : kFormats) {
    requireDriver(format.type);
    if (IsSkipped()) return;
    const std::string file = tablePath(format);
    const std::string stem = std::string("s_") + format.name;
    const std::vector<std::string> exts = {".dbf", format.memoExt, format.indexExt};
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(format.name) + ", " + change.what);
      // The user's copy: a backup of the 300 records, or a new table of 5.
      const std::filesystem::path copies = path("copies");
      std::filesystem::create_directories(copies);
      std::vector<int32_t> expected;
      if (change.restore) {
        create(format, file, 300);
        for (const std::string& ext : exts) std::filesystem::copy_file(path(stem + ext), copies / (stem + ext));
        expected = range(1, 300);
      } else {
        create(format, (copies / (stem + ".dbf")).string(), 5, 9001);
        create(format, file, 300);
        expected = range(9001, 9005);
      }
      ASSERT_NO_FATAL_FAILURE(killPackAtTheMemoMove(format, file));
      if (!change.restore) {
        for (const std::string& ext : exts) std::filesystem::remove(path(stem + ext));
      }
      if (change.engine) {
        create(format, file, 5, 9001);
      } else {
        // Written into the files in place where they are there, as a copy does.
        for (const std::string& ext : exts) {
          writeFile(path(stem + ext), readFile(copies / (stem + ext)));
        }
      }
      clearReports();
      ASSERT_GT(zr_Use(file.c_str(), "S", ZR_OPEN_SHARED, format.type), 0);
      EXPECT_TRUE(codes().empty()) << reports().front().text;
      EXPECT_EQ(ids(), expected);
      EXPECT_EQ(walkTag("ID").size(), expected.size());
      ASSERT_NE(zr_Close(), 0);
      EXPECT_FALSE(std::filesystem::exists(path("." + stem + ".dbf.swap")));
      // The killed pack's new memo file went with its note: nothing else names it.
      for (const auto& entry : std::filesystem::directory_iterator(folder()))
        EXPECT_EQ(entry.path().filename().string().find(".$$$"), std::string::npos) << entry.path();
      std::filesystem::remove_all(folder());
      std::filesystem::create_directories(folder());
    }
  }
}

// The same bytes in a new file with the old one's modification time, as a
// move to another disk and back leaves a file. The copy is made while the
// old file still exists, so that it cannot get the old file's inode again.
void recreateKeepingTime(const std::filesystem::path& file) {
  const std::filesystem::path copy = file.string() + ".moved";
  writeFile(copy, readFile(file));
  std::filesystem::last_write_time(copy, std::filesystem::last_write_time(file));
  std::filesystem::rename(copy, file);
}

// A pack killed between the table's move and the memo file's, then the
// files changed before the next open: the packed table beside the old memo
// file would show every record with another's memo. The open is refused
// with a report naming the memo file and the new one beside it, and leaves
// both; once the user moves the new memo file over the old one and deletes
// the note, as the report says, the packed table opens with its own memos.
TEST_F(EngineSwapOwner, AnOpenAfterAKilledPackWhoseFilesChangedRefusesTheHalfPackedTable) {
  const struct Change {
    const char* what;
    bool copyFolder;  // the whole folder copied with its times (cp -a), the copy opened
    void (*change)(const std::filesystem::path& table, const std::filesystem::path& memo);
  } changes[] = {
      {"folder copied with cp -a", true, [](const auto&, const auto&) {}},
      {"memo file touched", false,
       [](const auto&, const auto& memo) {
         std::filesystem::last_write_time(memo, std::filesystem::last_write_time(memo) + std::chrono::seconds(3));
       }},
      {"memo file grown", false,
       [](const auto&, const auto& memo) {
         std::vector<uint8_t> bytes = readFile(memo);
         bytes.resize(bytes.size() + 512, 0);
         writeFile(memo, bytes);
       }},
      {"table moved away and back", false, [](const auto& table, const auto&) { recreateKeepingTime(table); }},
  };
  for (const Format& format : kFormats) {
    requireDriver(format.type);
    if (IsSkipped()) return;
    const std::string stem = std::string("s_") + format.name;
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(format.name) + ", " + change.what);
      create(format, tablePath(format), 150);
      ASSERT_NO_FATAL_FAILURE(killPackAtTheMemoMove(format, tablePath(format)));
      std::filesystem::path at = folder();
      const std::filesystem::path copy = folder().string() + "_copy";
      if (change.copyFolder) {
        std::filesystem::remove_all(copy);
        ASSERT_EQ(std::system(("cp -a '" + folder().string() + "' '" + copy.string() + "'").c_str()), 0);
        at = copy;
      }
      const std::filesystem::path table = at / (stem + ".dbf"), memoFile = at / (stem + format.memoExt);
      change.change(table, memoFile);
      const std::vector<uint8_t> tableBefore = readFile(table), memoBefore = readFile(memoFile);
      // The new memo file the killed pack left beside the table.
      std::filesystem::path newMemo;
      for (const auto& entry : std::filesystem::directory_iterator(at)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem + ".$$$", 0) == 0) newMemo = entry.path();
      }
      ASSERT_FALSE(newMemo.empty());

      clearReports();
      EXPECT_LE(zr_Use(table.c_str(), "S", ZR_OPEN_SHARED, format.type), 0);
      bool named = false;
      for (const Report& r : reports())
        named = named || (r.text.find(memoFile.string()) != std::string::npos &&
                          r.text.find(newMemo.filename().string()) != std::string::npos);
      EXPECT_TRUE(named) << "no report names the memo files";
      EXPECT_EQ(readFile(table), tableBefore);
      EXPECT_EQ(readFile(memoFile), memoBefore);
      ASSERT_TRUE(std::filesystem::exists(newMemo));

      // What the report asks of the user.
      std::filesystem::rename(newMemo, memoFile);
      std::filesystem::remove(at / ("." + stem + ".dbf.swap"));
      ASSERT_GT(zr_Use(table.c_str(), "S", ZR_OPEN_SHARED, format.type), 0);
      EXPECT_EQ(ids(), range(1, 150, 2));
      ASSERT_NE(zr_Close(), 0);
      std::filesystem::remove_all(copy);
      std::filesystem::remove_all(folder());
      std::filesystem::create_directories(folder());
    }
  }
}

}  // namespace
}  // namespace mxe7_test
