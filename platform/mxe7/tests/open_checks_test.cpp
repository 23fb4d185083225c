// The open's check for tags a killed writer left, beside live writers: a
// table opened again and again while other processes append, change and
// delete records is never reported, on both drivers; once the writers have
// closed, the file holds no mark of theirs. A blank append killed before its
// first write is reported however many records others append after it.
// Beside eight writers of which one holds the file lock past the others'
// lock time-out, on every format, every tag stays true. (Kills at random
// moments are the crash tests' part.)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int kWriters = 8;
constexpr int kOpens = 300;

class EngineOpenChecks : public BothDriversTest {
 protected:
  std::string create(int16_t type) {
    const std::string file = path("opened" + std::to_string(type) + ".dbf").string();
    createIdNameTable(file, type, 300);
    return file;
  }

};

TEST_F(EngineOpenChecks, ATableOpenedBesideWritersIsNeverReportedAndTheyLeaveNoMark) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type == ZR_TABLE_FOX ? "CDX" : "NZR");
    const std::string file = create(type);
    const std::filesystem::path stop = path("stop" + std::to_string(type));
    const std::vector<int> writers =
        forkEach(kWriters, [&](int w) { return editUntil(file, type, stop, unsigned(w + 1)); });
    // An NZR open waits for the index lock, which eight busy writers hand
    // among themselves: under load it can take longer than the default
    // second, and an open that runs out of it fails, reported. What is
    // checked here is that an open that goes through reports nothing.
    zr_SetLockTimeout(10);
    std::string first;
    const int reported = reportedOpens(kOpens, [&] {
      return zr_UseEx(file.c_str(), "OP", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL);
    }, first);
    stopChildren(stop, writers);
    zr_SetLockTimeout(1);
    EXPECT_EQ(reported, 0) << "of " << kOpens << " opens; the first: " << first;

    // Alone, any mark the writers left would be a killed writer's.
    clearReports();
    ASSERT_GT(zr_UseEx(file.c_str(), "OP", ZR_OPEN_EXCLUSIVE, type, ZR_COMMIT_NORMAL), 0);
    EXPECT_TRUE(codes().empty()) << "the writers left a mark";
    for (const char* tag : {"ID", "NAME"}) {
      zr_SetOrder(zr_TagArea(tag));
      int32_t keys = 0;
      for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) ++keys;
      EXPECT_EQ(keys, zr_RecCount()) << tag;
    }
    ASSERT_NE(zr_Close(), 0);
  }
}

TEST_F(EngineOpenChecks, ABlankAppendKilledBeforeItsFirstWriteIsReportedBehindLaterAppends) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type == ZR_TABLE_FOX ? "CDX" : "NZR");
    const std::string file = create(type);
    const int killed = forkUntilKilled([&] {
      if (zr_UseEx(file.c_str(), "OP", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL) <= 0 || zr_AppendBlank() <= 0) return false;
      zr_PutLong("ID", 777);
      return true;
    });
    ASSERT_GT(killed, 0);
    killChild(killed);

    // Another user appends behind the record that never got its keys.
    ASSERT_GT(zr_UseEx(file.c_str(), "OP", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL), 0);
    for (int i = 0; i < 3; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", 900 + i);
      zr_PutString("NAME", "LATER");
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
    for (const int16_t mode : {ZR_OPEN_SHARED, ZR_OPEN_EXCLUSIVE}) {
      clearReports();
      ASSERT_GT(zr_UseEx(file.c_str(), "OP", mode, type, ZR_COMMIT_NORMAL), 0);
      EXPECT_EQ(zr_RecCount(), 304);
      EXPECT_EQ(codes(), (std::vector<int32_t>{800, 800}));
      ASSERT_NE(zr_Close(), 0);
    }
    // A rebuild mends the tags and the mark with them.
    ASSERT_GT(zr_UseEx(file.c_str(), "OP", ZR_OPEN_EXCLUSIVE, type, ZR_COMMIT_NORMAL), 0);
    ASSERT_NE(zr_Reindex(), 0);
    ASSERT_NE(zr_Close(), 0);
    clearReports();
    ASSERT_GT(zr_UseEx(file.c_str(), "OP", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL), 0);
    EXPECT_TRUE(codes().empty());
    ASSERT_NE(zr_Close(), 0);
  }
}

// Eight writers on every format, one of them holding the file lock now and
// then past the others' lock time-out (and with it an NZR file's index
// lock): their steps that meet it fail, reported, and no write leaves a key
// behind. No open beside them reports a tag, nor the open afterwards, when
// every tag holds each record once, in order, and finds it by its value;
// and every note is whole.
TEST_F(EngineOpenChecks, EightWritersOneHoldingTheFileLockLeaveEveryTagTrue) {
  constexpr auto kWriting = std::chrono::seconds(6);
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string file = path(std::string("campaign_") + format.name + ".dbf").string();
    createIdNameTable(file, format.type, 300, true);
    const std::filesystem::path stop = path(std::string("stop_") + format.name);
    const std::vector<int> writers = forkEach(kWriters, [&](int w) {
      const EditStyle style{1, w == 0 ? 1500 : 0};
      return editUntil(file, format.type, stop, unsigned(w + 1), nullptr, style);
    });
    // Meanwhile the table is opened again and again beside them: an open
    // that goes through reports no tag (800) while every tag holds every
    // record's key. One that cannot take the index lock the holder keeps
    // fails, reported (1700), as it may.
    int opens = 0;
    std::vector<std::string> falseReports;
    for (const auto until = std::chrono::steady_clock::now() + kWriting; std::chrono::steady_clock::now() < until;) {
      clearReports();
      if (zr_UseEx(file.c_str(), "OP", ZR_OPEN_SHARED, format.type, ZR_COMMIT_NORMAL) <= 0) continue;
      ++opens;
      for (const Report& r : reports())
        if (r.code == 800) falseReports.push_back(r.text);
      ASSERT_NE(zr_Close(), 0);
    }
    stopChildren(stop, writers);
    EXPECT_TRUE(falseReports.empty()) << falseReports.size() << " of " << opens << " opens: " << falseReports.front();

    clearReports();
    ASSERT_GT(zr_UseEx(file.c_str(), "CK", ZR_OPEN_EXCLUSIVE, format.type, ZR_COMMIT_NORMAL), 0);
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    const int32_t count = zr_RecCount();
    std::printf("%s: %d records\n", format.name, int(count));
    for (const char* tag : {"ID", "NAME"}) {
      SCOPED_TRACE(tag);
      const std::vector<int32_t> walked = walkTag(tag);
      std::vector<int32_t> records = walked;
      std::sort(records.begin(), records.end());
      std::vector<int32_t> every(static_cast<size_t>(count));
      std::iota(every.begin(), every.end(), 1);
      EXPECT_EQ(records, every) << "the tag does not hold each record once";
      std::vector<std::string> values;
      for (const int32_t r : walked) {
        zr_Go(r);
        values.push_back(zr_GetString(tag));
      }
      if (std::string(tag) == "ID") {
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
          return std::strtol(a.c_str(), nullptr, 10) < std::strtol(b.c_str(), nullptr, 10);
        }));
      } else {
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
      }
      zr_SetOrder(zr_TagArea(tag));
      // A name is sought with its trailing blanks, so that no longer name answers for it.
      auto valueOf = [&] { return std::string(tag) == "ID" ? std::string(zr_GetTrimString(tag)) : zr_GetString(tag); };
      int lost = 0;
      for (int32_t r = 1; r <= count; ++r) {
        zr_SetOrder(0);
        zr_Go(r);
        const std::string value = valueOf();
        zr_SetOrder(zr_TagArea(tag));
        lost += zr_Seek(value.c_str()) == 0 || value != valueOf();
      }
      EXPECT_EQ(lost, 0) << "records their value does not find";
      zr_SetOrder(0);
    }
    // Each note is a whole text a writer wrote. Two writers renaming one
    // record without a record lock may leave the name of one with the note
    // of the other (a text that fits its blocks is written over them before
    // the record): counted, not asserted.
    const std::regex written("note W[0-9]+[ABCF]?");
    int torn = 0, otherWriters = 0;
    for (int32_t r = 1; r <= count; ++r) {
      zr_Go(r);
      const std::string note = memo("NOTE");
      if (note == "<null>" || note.empty()) continue;
      torn += !std::regex_match(note, written);
      otherWriters += note != "note " + std::string(zr_GetTrimString("NAME"));
    }
    EXPECT_EQ(torn, 0) << "notes no writer wrote";
    std::printf("%s: %d notes of another writer's name\n", format.name, otherWriters);
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    ASSERT_NE(zr_Close(), 0);
  }
}

// Writes `id` into the ID field of record `record` (0: a new record after
// the last) as a program that does not know the index file would.
void writeIdWithoutKeys(const std::string& file, uint32_t record, const char* id) {
  std::vector<uint8_t> bytes = readFile(file);
  const size_t header = bytes[8] | bytes[9] << 8, length = bytes[10] | bytes[11] << 8;
  uint32_t count = 0;
  std::memcpy(&count, &bytes[4], 4);
  if (record == 0) {
    const auto last = bytes.begin() + ptrdiff_t(header + (count - 1) * length);
    const std::vector<uint8_t> copy(last, last + ptrdiff_t(length));
    bytes.insert(last + ptrdiff_t(length), copy.begin(), copy.end());
    record = ++count;
    std::memcpy(&bytes[4], &count, 4);
  }
  std::memcpy(&bytes[header + (record - 1) * length + 1], id, 8);
  writeFile(file, bytes);
}

// Opens of files nobody changed since a clean check skip it, and so do
// opens of files that name their last record as keyed; whatever another
// process does to either file since, the next open looks again.
TEST_F(EngineOpenChecks, AnOpenAfterACleanCheckStillFindsWhatOthersDidSince) {
  struct Change {
    const char* what;
    std::function<void(const std::string&, int16_t)> make;
    std::vector<int32_t> reported;
  };
  const std::vector<Change> changes = {
      {"nothing", [](const std::string&, int16_t) {}, {}},
      {"a record appended without its keys",
       [](const std::string& file, int16_t) { writeIdWithoutKeys(file, 0, "     999"); }, {800, 800}},
      {"the last record's ID changed without its key, the file's length kept",
       [](const std::string& file, int16_t) { writeIdWithoutKeys(file, 300, "     999"); }, {800}},
      {"the same, with the modification time put back as a copying tool puts it",
       [](const std::string& file, int16_t) {
         const auto modified = std::filesystem::last_write_time(file);
         writeIdWithoutKeys(file, 300, "     999");
         std::filesystem::last_write_time(file, modified);
       },
       {800}},
      {"a blank append killed before its first write",
       [](const std::string& file, int16_t type) {
         const int killed = forkUntilKilled([&] {
           return zr_UseEx(file.c_str(), "OP", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL) > 0 && zr_AppendBlank() > 0;
         });
         ASSERT_GT(killed, 0);
         killChild(killed);
       },
       {800, 800}},
      // The table as it was, down to its last record, which the index file
      // names as keyed: only the mark tells.
      {"an append killed once its mark was in, before its record",
       [](const std::string& file, int16_t type) {
         const std::vector<uint8_t> before = readFile(file);
         const int killed = forkUntilKilled([&] {
           return zr_UseEx(file.c_str(), "OP", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL) > 0 && zr_AppendBlank() > 0;
         });
         ASSERT_GT(killed, 0);
         killChild(killed);
         writeFile(file, before);
       },
       {800, 800}},
  };
  // An open remembers a clean check only of files whose last change lies
  // further back than a file system's coarsest clock grain, as a table at a
  // user's does: the tables are written first, then left to stand.
  auto file = [&](int16_t type, size_t c) {
    return path("clean" + std::to_string(type) + "_" + std::to_string(c) + ".dbf").string();
  };
  for (const int16_t type : kBothDrivers)
    for (size_t c = 0; c < changes.size(); ++c) createIdNameTable(file(type, c), type, 300);
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  for (const int16_t type : kBothDrivers) {
    for (size_t c = 0; c < changes.size(); ++c) {
      const Change& change = changes[c];
      SCOPED_TRACE(std::string(type == ZR_TABLE_FOX ? "CDX: " : "NZR: ") + change.what);
      for (int open = 0; open < 2; ++open) {
        clearReports();
        ASSERT_GT(zr_UseEx(file(type, c).c_str(), "OP", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL), 0);
        EXPECT_TRUE(codes().empty());
        ASSERT_NE(zr_Close(), 0);
      }
      change.make(file(type, c), type);
      clearReports();
      ASSERT_GT(zr_UseEx(file(type, c).c_str(), "OP", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL), 0);
      EXPECT_EQ(codes(), change.reported);
      ASSERT_NE(zr_Close(), 0);
    }
  }
}

// An NZR file of 63 tags has no room for a mark beside its directory: writes
// are only counted there, and the open counts the keys instead.
TEST_F(EngineOpenChecks, AFullNzrDirectoryStillHasAKilledBlankAppendReported) {
  const std::string file = path("full.dbf").string();
  createIdNameTable(file, ZR_TABLE_NZR, 50);
  ASSERT_GT(zr_UseEx(file.c_str(), "OP", ZR_OPEN_EXCLUSIVE, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
  for (int i = 3; i <= 63; ++i)
    ASSERT_GT(zr_IndexTag(nullptr, ("T" + std::to_string(i)).c_str(), i % 2 ? "NAME" : "ID", 0, 0, nullptr), 0);
  ASSERT_NE(zr_Close(), 0);
  const pid_t killed = fork();
  if (killed == 0) {
    if (zr_UseEx(file.c_str(), "OP", ZR_OPEN_SHARED, ZR_TABLE_NZR, ZR_COMMIT_NORMAL) <= 0 || zr_AppendBlank() <= 0)
      _exit(2);
    kill(getpid(), SIGKILL);
  }
  int status = 0;
  waitpid(killed, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Behind later appends, where a look at the last record does not find it.
  ASSERT_GT(zr_UseEx(file.c_str(), "OP", ZR_OPEN_SHARED, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_GT(zr_AppendBlank(), 0);
    zr_PutLong("ID", 900 + i);
  }
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_NE(zr_Close(), 0);
  clearReports();
  ASSERT_GT(zr_UseEx(file.c_str(), "OP", ZR_OPEN_SHARED, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
  EXPECT_EQ(zr_RecCount(), 53);
  EXPECT_EQ(codes(), std::vector<int32_t>(63, 800));
  ASSERT_NE(zr_Close(), 0);
  ASSERT_GT(zr_UseEx(file.c_str(), "OP", ZR_OPEN_EXCLUSIVE, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
  ASSERT_NE(zr_Reindex(), 0);
  ASSERT_NE(zr_Close(), 0);
  clearReports();
  ASSERT_GT(zr_UseEx(file.c_str(), "OP", ZR_OPEN_SHARED, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
  EXPECT_TRUE(codes().empty());
  ASSERT_NE(zr_Close(), 0);
}

}  // namespace
}  // namespace mxe7_test
