// A memo rewritten together with its record is never seen torn, on CDX+FPT,
// NZR+ZMT and NZR+DBT tables shared by several processes. A writer killed
// before each write of a commit that gives a record a new name and a new
// note leaves the old name with the old note or the new name with the new
// note, or the next open reports the table; a text that shrinks (whose
// blocks an in-place write would reuse) is tried, and on ZMT one that grows.
// A reader that holds no lock reads the note of a record over and over
// while another process rewrites it under the record's lock: every text it
// gets is one the writer wrote whole, never an empty, cut or spliced one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "failing_calls.h"

namespace mxe7_test {
namespace {

constexpr int kRows = 20;
constexpr int32_t kRecord = 10;

// A note that tells by itself whether it is whole: its version, then a body
// only that version has, of a length that changes between versions so that
// rewrites shrink and grow.
std::string noteOf(int version, size_t length) {
  std::string text = "v" + std::to_string(version) + "|";
  for (size_t i = 0; text.size() < length; ++i) text += char('a' + (size_t(version) * 7 + i) % 26);
  return text;
}

// A note as a failure tells of it: its start and its length.
std::string describe(const std::string& note) {
  return note.substr(0, 12) + "... (" + std::to_string(note.size()) + " bytes)";
}

bool wholeNote(const std::string& text, const std::vector<size_t>& lengths) {
  if (text.size() < 3 || text[0] != 'v') return false;
  const int version = std::atoi(text.c_str() + 1);
  return text == noteOf(version, lengths[size_t(version) % lengths.size()]);
}

class EngineTornMemos : public EngineTest {
 protected:
  std::string create(const Format& format) {
    requireDriver(format.type);
    const std::string file = path(std::string("torn_") + format.name + ".dbf").string();
    createIdNameTable(file, format.type, kRows, true);
    return file;
  }

  static int16_t openShared(const std::string& file, const Format& format) {
    const int16_t area = zr_UseEx(file.c_str(), "T", ZR_OPEN_SHARED, format.type, ZR_COMMIT_NORMAL);
    zr_SetLockTimeout(10);
    return area;
  }

  // Gives every record a note, record kRecord `note` and the name OLD.
  void fill(const std::string& file, const Format& format, const std::string& note) {
    ASSERT_GT(openShared(file, format), 0);
    for (int32_t r = 1; r <= kRows; ++r) {
      ASSERT_NE(zr_Go(r), 0);
      ASSERT_NE(zr_Rlock(r), 0);
      if (r == kRecord) zr_PutString("NAME", "OLD");
      ASSERT_NE(zr_PutMemo("NOTE", r == kRecord ? note.c_str() : noteOf(r, 300 + size_t(r) * 40).c_str()), 0);
      ASSERT_NE(zr_Commit(), 0);
      zr_Unlock(r);
    }
    ASSERT_NE(zr_Close(), 0);
  }
};

// The commit of a new name and note, in a child; with `dieAt` the child is
// killed before its write number `dieAt`. The child ends with the number of
// writes the commit made, or 255 when a step failed.
int commitInChild(const std::string& file, const Format& format, const std::string& note, int dieAt) {
  const std::vector<int> child = forkEach(1, [&](int) {
    if (zr_UseEx(file.c_str(), "T", ZR_OPEN_SHARED, format.type, ZR_COMMIT_NORMAL) <= 0) return 255;
    zr_SetLockTimeout(10);
    if (!zr_Go(kRecord) || !zr_Rlock(kRecord)) return 255;
    zr_PutString("NAME", "NEW");
    zr_PutMemo("NOTE", note.c_str());
    dieAtCall(Call::Write, dieAt);
    const bool committed = zr_Commit() != 0;
    const int writes = callsTried(Call::Write);
    stopFailingCalls();
    return committed && writes < 255 ? writes : 255;
  });
  int status = 0;
  waitpid(child.front(), &status, 0);
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL ? -1 : 255;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

std::vector<std::filesystem::path> tableFiles(const std::string& file) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path table(file);
  for (const auto& entry : std::filesystem::directory_iterator(table.parent_path()))
    if (entry.path().stem() == table.stem()) files.push_back(entry.path());
  return files;
}

TEST_F(EngineTornMemos, AWriterKilledBeforeAnyWriteLeavesTheOldNameAndNoteOrTheNewOnes) {
  const std::string oldNote = noteOf(1, 2000);
  // FPT and DBT files put a longer text into new blocks in any case; a ZMT
  // file may grow its blocks in place or move the memo to a free run.
  const struct Change {
    const char* name;
    std::string note;
    bool zmtOnly;
  } changes[] = {{"a shorter note", noteOf(2, 700), false}, {"a longer note", noteOf(3, 5000), true}};
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string file = create(format);
    fill(file, format, oldNote);
    // Every trial starts from the files as they are now.
    std::vector<std::pair<std::filesystem::path, std::vector<uint8_t>>> saved;
    for (const auto& each : tableFiles(file)) saved.emplace_back(each, readFile(each));
    for (const Change& change : changes) {
      if (change.zmtOnly && format.type != ZR_TABLE_NZR) continue;
      SCOPED_TRACE(change.name);
      for (const auto& [each, bytes] : saved) writeFile(each, bytes);
      const int writes = commitInChild(file, format, change.note, INT_MAX);
      ASSERT_GT(writes, 1);
      ASSERT_LT(writes, 255);
      // What each kill point left that it must not have.
      std::vector<std::string> wrong;
      for (int n = 1; n <= writes; ++n) {
        const std::string at = "killed before write " + std::to_string(n) + " of " + std::to_string(writes) + ": ";
        for (const auto& [each, bytes] : saved) writeFile(each, bytes);
        ASSERT_EQ(commitInChild(file, format, change.note, n), -1) << at;
        clearReports();
        ASSERT_GT(openShared(file, format), 0) << at;
        if (codes().empty()) {
          ASSERT_NE(zr_Go(kRecord), 0);
          const std::string name = zr_GetTrimString("NAME");
          const std::string note = memo("NOTE");
          if (name == "OLD" ? note != oldNote : name != "NEW" || note != change.note)
            wrong.push_back(at + "name " + name + ", note " + describe(note));
          for (int32_t r = kRecord - 1; r <= kRecord + 1; r += 2) {
            ASSERT_NE(zr_Go(r), 0);
            if (memo("NOTE") != noteOf(r, 300 + size_t(r) * 40))
              wrong.push_back(at + "record " + std::to_string(r) + "'s note " + describe(memo("NOTE")));
          }
        }
        ASSERT_NE(zr_Close(), 0);
      }
      EXPECT_EQ(wrong, std::vector<std::string>()) << "the old note is " << describe(oldNote) << ", the new one "
                                                   << describe(change.note);
    }
  }
}

TEST_F(EngineTornMemos, AReaderWithoutALockGetsOnlyWholeNotesWhileAnotherUserRewritesThem) {
  // Lengths that shrink and grow, over several blocks of each format.
  const std::vector<size_t> lengths = {3000, 9000, 600, 7000, 24000, 1500};
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string file = create(format);
    fill(file, format, noteOf(0, lengths[0]));
    clearReports();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    const std::vector<int> writer = forkEach(1, [&](int) {
      if (openShared(file, format) <= 0) return 1;
      for (int version = 1; std::chrono::steady_clock::now() < end; ++version) {
        if (!zr_Go(kRecord) || !zr_Rlock(kRecord)) return 2;
        if (!zr_PutMemo("NOTE", noteOf(version, lengths[size_t(version) % lengths.size()]).c_str())) return 3;
        if (!zr_Commit()) return 4;
        zr_Unlock(kRecord);
      }
      return zr_Close() ? 0 : 5;
    });
    ASSERT_GT(openShared(file, format), 0);
    int reads = 0, torn = 0;
    std::set<int> versions;
    std::string first;
    while (std::chrono::steady_clock::now() < end) {
      ASSERT_NE(zr_Go(kRecord), 0);
      const std::string note = memo("NOTE");
      ++reads;
      if (!wholeNote(note, lengths)) {
        if (torn++ == 0) first = describe(note);
      } else {
        versions.insert(std::atoi(note.c_str() + 1));
      }
    }
    ASSERT_NE(zr_Close(), 0);
    int status = 0;
    waitpid(writer.front(), &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer ended with " << status;
    EXPECT_EQ(torn, 0) << "of " << reads << " reads; the first: " << first;
    EXPECT_GT(versions.size(), 10u) << "the reader saw too few rewrites to tell";
    EXPECT_TRUE(codes().empty()) << "the reader was told " << codes().front();
  }
}

}  // namespace
}  // namespace mxe7_test
