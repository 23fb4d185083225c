// Index files when a step of theirs fails: a tag creation that meets a full
// disk (a file-size limit in a child process) or a move-in rename that
// fails, and key inserts that meet a full disk. After each failure the
// area goes on with every tag it had, right, and the next open finds every
// tag whole, complete and in order, with no report.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "failing_calls.h"

namespace mxe7_test {
namespace {

// A name of 100 characters for record `id`, out of ID order and different
// from its first 90 characters on: the keys hardly compress.
std::string nameOf(int32_t id, int version = 0) {
  char head[32];
  std::snprintf(head, sizeof head, "%08u-%d-", unsigned(uint32_t(id) * 2654435761u), version);
  std::string name(head);
  while (name.size() < 100) name += char('a' + (name.size() * 7 + size_t(id) * 13 + size_t(version)) % 26);
  return name;
}

class EngineFailedIndexSteps : public EngineTest {
 protected:
  // ID N(8), NAME C(100): `rows` records and the tags `tags` (name = key),
  // closed.
  std::string create(int16_t type, int rows, const std::vector<const char*>& tags) {
    const std::string file = path("t.dbf").string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "T", type, 2), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("NAME", "C", 100, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (int32_t id = 1; id <= rows; ++id) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", id);
      zr_PutString("NAME", nameOf(id).c_str());
    }
    EXPECT_NE(zr_Commit(), 0);
    for (const char* tag : tags) EXPECT_GT(zr_IndexTag(nullptr, tag, tag, 0, 0, nullptr), 0);
    EXPECT_NE(zr_Close(), 0);
    return file;
  }

  std::string indexFile(int16_t type) const { return path(type == ZR_TABLE_FOX ? "t.cdx" : "t.nzr").string(); }

  // Runs `work` in a child, with SIGXFSZ ignored so that a write past a
  // file-size limit (limitFileSize) fails with EFBIG; the child's exit status.
  static int inChild(const std::function<int()>& work) {
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      _exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Files may not grow past `limit` bytes; the hard limit stays open, so
  // that the child can lift it again.
  static bool limitFileSize(rlim_t limit) {
    const struct rlimit rl{limit, RLIM_INFINITY};
    return setrlimit(RLIMIT_FSIZE, &rl) == 0;
  }
  static bool liftFileSizeLimit() { return limitFileSize(RLIM_INFINITY); }

  // Opens the table exclusively as the next program would: no report, and
  // every tag of `tags` walks every record once, in key order. `ids`: the
  // IDs the table must hold, each found by its name's seek under NAME.
  void expectWholeTags(const std::string& file, int16_t type, const std::vector<const char*>& tags,
                       const std::set<int32_t>& ids) {
    clearReports();
    ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, type), 0);
    EXPECT_TRUE(codes().empty()) << "the open reported " << reports().front().text;
    std::set<int32_t> found;
    for (int32_t r = 1; r <= zr_RecCount(); ++r) {
      ASSERT_NE(zr_Go(r), 0);
      found.insert(zr_GetLong("ID"));
    }
    EXPECT_EQ(found, ids) << "the table holds other records than were committed";
    EXPECT_EQ(size_t(zr_RecCount()), ids.size());
    for (const char* tag : tags) {
      SCOPED_TRACE(std::string("tag ") + tag);
      ASSERT_GT(zr_TagArea(tag), 0) << "the tag is gone";
      const std::vector<int32_t> walk = walkTag(tag);
      EXPECT_EQ(walk.size(), size_t(zr_RecCount())) << "the tag walks short or long";
      EXPECT_EQ(std::set<int32_t>(walk.begin(), walk.end()).size(), walk.size()) << "a record is walked twice";
      std::vector<std::string> keys;
      for (const int32_t r : walk) {
        zr_Go(r);
        keys.push_back(std::string(tag) == "ID" ? std::to_string(1000000000 + zr_GetLong("ID")) : zr_GetString(tag));
      }
      EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "the tag walks out of order";
    }
    if (std::find_if(tags.begin(), tags.end(), [](const char* t) { return std::string(t) == "NAME"; }) != tags.end()) {
      zr_SetOrder(zr_TagArea("NAME"));
      int notFound = 0;
      for (const int32_t id : ids) notFound += zr_Seek(nameOf(id, 1).c_str()) == 0 && zr_Seek(nameOf(id).c_str()) == 0;
      EXPECT_EQ(notFound, 0) << "records not found by their name";
      zr_SetOrder(0);
    }
    ASSERT_NE(zr_Close(), 0);
  }

  void startAfresh() const {
    zr_CloseAll();
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
  }
};

// A tag creation that fails with a full disk or a move-in rename (or, for
// a tag added beside others, the sync before its link) that fails leaves the area every tag it had, open, kept and right: the
// program's writes after it reach them all, and the next open finds each
// whole. Replacing a file's only tag, replacing a tag beside another, and a
// new tag beside others, on both drivers.
TEST_F(EngineFailedIndexSteps, ATagCreationThatFailsLeavesEveryTagOpenAndRight) {
  struct Case {
    const char* name;
    std::vector<const char*> tags;  // the file's tags before
    const char* created;            // the tag made (NAME: a replacement)
  };
  const Case cases[] = {{"replacing the only tag", {"NAME"}, "NAME"},
                        {"replacing a tag beside another", {"ID", "NAME"}, "NAME"},
                        {"a new tag beside others", {"ID", "NAME"}, "UPNAME"}};
  enum class Failure { FullDisk, FailedRename };
  constexpr int32_t kRows = 150;
  for (const int16_t type : kBothDrivers) {
    requireDriver(type);
    if (IsSkipped()) return;
    for (const Case& c : cases) {
      for (const Failure failure : {Failure::FullDisk, Failure::FailedRename}) {
        SCOPED_TRACE(std::string(type == ZR_TABLE_FOX ? "cdx, " : "nzr, ") + c.name +
                     (failure == Failure::FullDisk ? ", full disk" : ", failed rename or sync"));
        const std::string file = create(type, kRows, c.tags);
        const auto indexSize = readFile(indexFile(type)).size();
        const int status = inChild([&] {
          // At the full commit level, where a new tag beside others, which
          // moves no file in, has its pages synced before the directory
          // names them: that sync fails.
          if (zr_UseEx(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, type,
                       failure == Failure::FailedRename ? ZR_COMMIT_FULL : ZR_COMMIT_NORMAL) <= 0)
            return 2;
          // As the open left it: it may name the last record it found keyed.
          const std::vector<uint8_t> indexBefore = readFile(indexFile(type));
          if (failure == Failure::FullDisk && !limitFileSize(rlim_t(indexSize / 2))) return 3;
          if (failure == Failure::FailedRename) {
            failCalls(Call::Rename, 1, -1);
            failCalls(Call::Sync, 1, -1);
          }
          clearReports();
          const std::string key = std::string(c.created) == "UPNAME" ? "UPPER(NAME)" : "NAME";
          const int16_t made = zr_IndexTag(nullptr, c.created, key.c_str(), 0, 0, nullptr);
          const bool reported = !codes().empty();
          stopFailing(Call::Rename);
          stopFailing(Call::Sync);
          if (!liftFileSizeLimit()) return 3;
          if (made > 0) return 10;  // the creation went through
          if (!reported) return 11;
          // Nothing of the failed creation is in the file (a part page would
          // make the next open refuse every tag).
          if (readFile(indexFile(type)) != indexBefore) return 15;
          // The program goes on: new records, and renamed ones.
          clearReports();
          for (int32_t id = kRows + 1; id <= kRows + 30; ++id) {
            if (zr_AppendBlank() <= 0 || zr_PutLong("ID", id) == 0 || zr_PutString("NAME", nameOf(id).c_str()) == 0 ||
                zr_Commit() == 0)
              return 12;
          }
          for (int32_t r = 3; r <= kRows; r += 3) {
            if (zr_Go(r) == 0 || zr_PutString("NAME", nameOf(r, 1).c_str()) == 0 || zr_Commit() == 0) return 13;
          }
          return zr_Close() != 0 && codes().empty() ? 0 : 14;
        });
        ASSERT_EQ(status, 0) << "10 done, 11 unreported, 12/13 later writes failed, 14 the close failed, 15 the file changed";
        std::set<int32_t> ids;
        for (int32_t id = 1; id <= kRows + 30; ++id) ids.insert(id);
        expectWholeTags(file, type, c.tags, ids);
        ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, type), 0);
        EXPECT_EQ(zr_TagArea("UPNAME"), 0) << "the failed tag is there";
        ASSERT_NE(zr_Close(), 0);
        for (const auto& entry : std::filesystem::directory_iterator(folder()))
          EXPECT_EQ(entry.path().filename().string()[0] == '.', false) << "left behind: " << entry.path();
        startAfresh();
      }
    }
  }
}

// A tag added beside others costs its own pages: the index file stays the
// file it was (no copy moves in), every byte the other tags stand on stays
// where it lies, and only the page that names the tags changes (a CDX
// file's tag directory, an NZR file's page 0), with a shared file's
// change counter, which tells other users to read the directory again. A CDX directory that must
// grow a level for the new entry takes the tag as well (through a copy).
// After each the next open finds every tag whole, on both drivers.
TEST_F(EngineFailedIndexSteps, ATagAddedBesideOthersLeavesTheirPagesWhereTheyLie) {
  const struct {
    const char* name;
    int16_t type;
    int fillers;  // tags keyed on ID beside the others
    bool inPlace;
    std::vector<size_t> changedPages;  // the page naming the tags, and a shared file's change counter
    size_t pageSize;
    // A second index file of a shared table, holding a tag on ID, takes
    // the new tag (under its index lock); null: the structural index.
    const char* bag = nullptr;
  } cases[] = {{"cdx, beside two tags", ZR_TABLE_FOX, 0, true, {1024}, 512},
               {"cdx, beside a directory that must grow", ZR_TABLE_FOX, 120, false, {}, 512},
               {"cdx, shared, beside a tag of a second index file", ZR_TABLE_FOX, 0, true, {0, 1024}, 512, "second.cdx"},
               {"nzr, beside two tags", ZR_TABLE_NZR, 0, true, {0}, 1024}};
  constexpr int32_t kRows = 300;
  for (const auto& c : cases) {
    requireDriver(c.type);
    if (IsSkipped()) return;
    SCOPED_TRACE(c.name);
    const std::string file = create(c.type, kRows, {"ID", "NAME"});
    const std::string index = c.bag ? path(c.bag).string() : indexFile(c.type);
    const int16_t mode = c.bag ? ZR_OPEN_SHARED : ZR_OPEN_EXCLUSIVE;
    ASSERT_GT(zr_Use(file.c_str(), "T", mode, c.type), 0);
    if (c.bag) {
      ASSERT_GT(zr_IndexTag(index.c_str(), "BYID", "ID", 0, 0, nullptr), 0);
    }
    for (int i = 1; i <= c.fillers; ++i)
      ASSERT_GT(zr_IndexTag(nullptr, ("F" + std::to_string(i)).c_str(), "ID", 0, 0, nullptr), 0);
    ASSERT_NE(zr_Close(), 0);
    const std::vector<uint8_t> before = readFile(index);
    struct stat was {};
    ASSERT_EQ(stat(index.c_str(), &was), 0);

    clearReports();
    ASSERT_GT(zr_Use(file.c_str(), "T", mode, c.type), 0);
    if (c.bag) {
      ASSERT_GT(zr_IndexOpen(index.c_str()), 0);
    }
    ASSERT_GT(zr_IndexTag(c.bag ? index.c_str() : nullptr, "UPNAME", "UPPER(NAME)", 0, 0, nullptr), 0);
    ASSERT_NE(zr_Close(), 0);
    EXPECT_TRUE(codes().empty());

    const std::vector<uint8_t> after = readFile(index);
    struct stat is {};
    ASSERT_EQ(stat(index.c_str(), &is), 0);
    if (c.inPlace) {
      EXPECT_EQ(is.st_ino, was.st_ino) << "the index file was written anew";
      ASSERT_GT(after.size(), before.size());
      std::vector<size_t> changed;
      for (size_t page = 0; page < before.size(); page += c.pageSize)
        if (!std::equal(before.begin() + ptrdiff_t(page), before.begin() + ptrdiff_t(page + c.pageSize),
                        after.begin() + ptrdiff_t(page)))
          changed.push_back(page);
      EXPECT_EQ(changed, c.changedPages) << "pages other than the one naming the tags changed";
    }
    std::set<int32_t> ids;
    for (int32_t id = 1; id <= kRows; ++id) ids.insert(id);
    expectWholeTags(file, c.type, {"ID", "NAME"}, ids);
    ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, c.type), 0);
    if (c.bag) {
      ASSERT_GT(zr_IndexOpen(index.c_str()), 0);
    }
    EXPECT_EQ(zr_TagCount(), 3 + c.fillers + (c.bag ? 1 : 0));
    if (c.bag) {
      EXPECT_EQ(walkTag("BYID").size(), size_t(kRows));
    }
    const std::vector<int32_t> walk = walkTag("UPNAME");
    std::vector<std::string> keys;
    for (const int32_t r : walk) {
      zr_Go(r);
      std::string key = zr_GetString("NAME");
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
      keys.push_back(key);
    }
    EXPECT_EQ(walk.size(), size_t(kRows));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "the new tag walks out of order";
    ASSERT_NE(zr_Close(), 0);
    startAfresh();
  }
}

// Appends with keys of 100 characters until the index file may not grow: the
// append whose keys find no room fails with a report and is taken back whole
// (a program that tries it again makes no duplicate), and the index file
// stays whole: every append said done is there, found through every tag.
// Exclusive and shared, at both commit levels, on both drivers.
TEST_F(EngineFailedIndexSteps, AKeyInsertThatMeetsAFullDiskFailsWholeAndLeavesTheIndexWhole) {
  const struct {
    const char* name;
    int16_t open;
    int16_t commit;
  } modes[] = {{"exclusive, normal commit", ZR_OPEN_EXCLUSIVE, ZR_COMMIT_NORMAL},
               {"exclusive, full commit", ZR_OPEN_EXCLUSIVE, ZR_COMMIT_FULL},
               {"shared, normal commit", ZR_OPEN_SHARED, ZR_COMMIT_NORMAL},
               {"shared, full commit", ZR_OPEN_SHARED, ZR_COMMIT_FULL}};
  constexpr int32_t kRows = 200;
  const std::vector<const char*> tags = {"NAME", "ID"};
  for (const int16_t type : kBothDrivers) {
    requireDriver(type);
    if (IsSkipped()) return;
    for (const auto& mode : modes) {
      SCOPED_TRACE(std::string(type == ZR_TABLE_FOX ? "cdx, " : "nzr, ") + mode.name);
      const std::string file = create(type, kRows, tags);
      // The index file is the largest and grows the fastest: it meets the limit first.
      // Not a whole number of pages: a write that meets it would leave part of a page.
      const auto limit = rlim_t(std::filesystem::file_size(indexFile(type)) + 40 * 1024 + 300);
      const std::string doneFile = path("done.txt").string();
      const int status = inChild([&] {
        if (zr_UseEx(file.c_str(), "T", mode.open, type, mode.commit) <= 0) return 2;
        if (!limitFileSize(limit)) return 3;
        int32_t id = kRows + 1;
        bool reported = false;
        for (; id < kRows + 5000; ++id) {
          clearReports();
          const bool done = zr_AppendBlank() > 0 && zr_PutLong("ID", id) != 0 &&
                            zr_PutString("NAME", nameOf(id).c_str()) != 0 && zr_Commit() != 0;
          reported = !codes().empty();
          if (!done) break;
        }
        // The program tries the failed append once more, still without room.
        clearReports();
        const bool again = zr_AppendBlank() > 0 && zr_PutLong("ID", id) != 0 &&
                           zr_PutString("NAME", nameOf(id).c_str()) != 0 && zr_Commit() != 0;
        const bool reportedAgain = !codes().empty();
        FILE* out = std::fopen(doneFile.c_str(), "w");
        if (!out) return 4;
        std::fprintf(out, "%d", int(id - kRows - 1));
        std::fclose(out);
        if (id == kRows + 5000) return 10;  // the limit was never met
        if (!reported || !reportedAgain) return 11;
        if (again) return 12;
        // The disk is still full when the program ends.
        clearReports();
        return zr_Close() != 0 && codes().empty() ? 0 : 13;
      });
      EXPECT_EQ(status, 0) << "10 never failed, 11 unreported, 12 the retry went through, 13 the close failed";
      const int done = std::stoi(readFileText(doneFile));
      std::filesystem::remove(doneFile);
      EXPECT_GT(done, 0) << "no append went through";
      std::set<int32_t> ids;
      for (int32_t id = 1; id <= kRows + done; ++id) ids.insert(id);
      expectWholeTags(file, type, tags, ids);
      startAfresh();
    }
  }
}

// A shared record write whose disk refuses every write from some step on
// may fail after its new key's page is in and before the record's bytes
// are: the writer keeps its record lock and cannot take the key out. Other
// users meanwhile find the record only under the value it holds: a walk of
// the tag, a seek of either value and a query on the tag. Each step of the
// write in turn.
// An open whose check finds the last record's keys names that record in the
// index file's block of marks, with one write. Where that write fails the
// open goes on without a word and leaves the file as it was; the next open
// checks the tags anew and names the record then.
TEST_F(EngineFailedIndexSteps, AnOpenWhoseWriteOfTheKeyedRecordFailsOpensWithoutAWord) {
  constexpr int32_t kRows = 40;
  for (const int16_t type : kBothDrivers) {
    requireDriver(type);
    if (IsSkipped()) return;
    SCOPED_TRACE(type == ZR_TABLE_FOX ? "cdx" : "nzr");
    const std::string file = create(type, kRows, {"ID", "NAME"});
    const std::vector<uint8_t> before = readFile(indexFile(type));
    clearReports();
    failCalls(Call::Write, 1, -1);
    const int16_t opened = zr_UseEx(file.c_str(), "T", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL);
    stopFailing(Call::Write);
    ASSERT_GT(opened, 0);
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    ASSERT_NE(zr_Close(), 0);
    EXPECT_EQ(readFile(indexFile(type)), before) << "the failed write left bytes behind";
    ASSERT_GT(zr_UseEx(file.c_str(), "T", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL), 0);
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    ASSERT_NE(zr_Close(), 0);
    EXPECT_NE(readFile(indexFile(type)), before) << "the next open named the record";
    std::set<int32_t> ids;
    for (int32_t id = 1; id <= kRows; ++id) ids.insert(id);
    expectWholeTags(file, type, {"ID", "NAME"}, ids);
    startAfresh();
  }
}

TEST_F(EngineFailedIndexSteps, OthersFindARecordOnlyUnderItsStoredValueWhileItsFailedWriteIsStuck) {
  constexpr int32_t kRows = 20, kWritten = 5;
  const std::vector<const char*> tags = {"NAME", "ID"};
  for (const int16_t type : kBothDrivers) {
    requireDriver(type);
    if (IsSkipped()) return;
    for (int step = 1; step <= 10; ++step) {
      SCOPED_TRACE(std::string(type == ZR_TABLE_FOX ? "cdx" : "nzr") + ", writes refused from #" + std::to_string(step));
      const std::string file = create(type, kRows, tags);
      int ready[2], go[2];
      ASSERT_EQ(pipe(ready), 0);
      ASSERT_EQ(pipe(go), 0);
      const pid_t writer = fork();
      if (writer == 0) {
        close(ready[0]);
        close(go[1]);
        char byte = 0;
        if (zr_UseEx(file.c_str(), "W", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL) <= 0) _exit(2);
        if (zr_Go(kWritten) == 0 || zr_Rlock(kWritten) == 0) _exit(3);
        zr_PutString("NAME", nameOf(kWritten, 1).c_str());
        failCalls(Call::Write, step, -1, ENOSPC);
        zr_Commit();
        // The record stays locked, and the disk full, while the others read.
        if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(4);
        stopFailingCalls();
        _exit(zr_CloseAll() != 0 ? 0 : 5);
      }
      close(ready[1]);
      close(go[0]);
      char byte = 0;
      const bool writerReady = read(ready[0], &byte, 1) == 1;
      if (!writerReady) {
        int status = 0;
        waitpid(writer, &status, 0);
        close(ready[0]);
        close(go[1]);
        FAIL() << "the writer ended with " << status;
      }
      // Each read either answers right or is refused for the index lock the
      // writer keeps while the tree's pages are half written.
      const auto refused = [this] {
        const std::vector<int32_t> seen = codes();
        return std::find(seen.begin(), seen.end(), 1700) != seen.end();
      };
      zr_SetLockTimeout(1);
      clearReports();
      const bool opened = zr_UseEx(file.c_str(), "R", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL) > 0;
      EXPECT_TRUE(opened || refused()) << "the open failed without a lock refusal";
      std::vector<int32_t> walk;
      std::vector<std::string> names;
      if (opened) {
        clearReports();
        walk = walkTag("NAME");
        for (const int32_t r : walk) {
          zr_Go(r);
          names.push_back(zr_GetString("NAME"));
        }
      }
      // Once refused, every further read would wait out its time-out too.
      if (opened && !refused()) {
        EXPECT_EQ(std::set<int32_t>(walk.begin(), walk.end()).size(), walk.size()) << "a record is walked twice";
        EXPECT_EQ(walk.size(), size_t(kRows)) << "the tag walks short or long";
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "the tag walks a record under another value";
        zr_SetOrder(zr_TagArea("NAME"));
        for (const int version : {0, 1}) {
          const std::string sought = nameOf(kWritten, version);
          if (zr_Seek(sought.c_str()) != 0) {
            EXPECT_EQ(std::string(zr_GetString("NAME")), sought) << "seek";
          }
          zr_Query(("NAME = '" + sought + "'").c_str());  // 0: no record
          for (zr_GoTop(); !zr_Eof() && !refused(); zr_Skip(1))
            EXPECT_EQ(std::string(zr_GetString("NAME")), sought) << "query";
          zr_Query("");
        }
      }
      if (opened) zr_Close();
      ASSERT_EQ(write(go[1], &byte, 1), 1);
      int status = 0;
      waitpid(writer, &status, 0);
      close(ready[0]);
      close(go[1]);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer ended with " << status;
      // Once the writer is gone its write is whole, or (where the disk also
      // refused the key's removal) the next open reports the tag, and a
      // rebuild mends it.
      clearReports();
      ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, type), 0);
      if (!codes().empty()) {
        EXPECT_NE(zr_Reindex(), 0);
      }
      zr_Close();
      std::set<int32_t> ids;
      for (int32_t id = 1; id <= kRows; ++id) ids.insert(id);
      expectWholeTags(file, type, tags, ids);
      startAfresh();
    }
  }
}

}  // namespace
}  // namespace mxe7_test
