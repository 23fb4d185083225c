// A table's companion files (index, memo, long names) as its open finds
// them: under the name asked for, then in the table's case, and only when
// neither exists in a listing of the folder, found in any case. A listing
// the system refuses (a folder one may enter but not list, a process out of
// file descriptors) fails the open with the system's reason: opened as if
// the index were not there, the table's writes would leave every tag
// behind. A folder's names are read once while it stands unchanged, so an
// open beside thousands of other files lists nothing anew.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "failing_calls.h"
#include "os/code_page.h"

namespace mxe7_test {
namespace {

constexpr int kRows = 12;
constexpr const char* kNote = "the first record's note";

class EngineCompanionFiles : public EngineTest {
 protected:
  void TearDown() override {
    stopFailingCalls();
    zr_CloseAll();
    EngineTest::TearDown();
  }
};

std::string upper(std::string text) { return os::toUpper(text); }

// Which name a companion is given beside the table.
enum class Spelling {
  Asked,      // the table's base name and the extension as the driver asks for it (".CDX")
  TableCase,  // the extension in the table's case (".cdx" beside "t.dbf")
  Other,      // neither: ".Cdx"
};

std::string extensionAs(std::string extension, Spelling spelling, bool lowerTable) {
  extension = upper(extension);
  if (spelling == Spelling::TableCase && lowerTable) return os::toLower(extension);
  if (spelling == Spelling::Other) return extension.substr(0, 2) + os::toLower(extension.substr(2));
  return extension;
}

// Gives the companion of `table` with `extension` (made by the engine in
// the table's case) the name `spelling` asks for.
void respell(const std::filesystem::path& table, const std::string& extension, Spelling spelling) {
  const std::string stem = table.stem().string();
  const bool lowerTable = table.extension().string() != upper(table.extension().string());
  const std::filesystem::path made = table.parent_path() / (stem + extensionAs(extension, Spelling::TableCase, lowerTable));
  ASSERT_TRUE(std::filesystem::exists(made)) << made;
  std::filesystem::rename(made, table.parent_path() / (stem + extensionAs(extension, spelling, lowerTable)));
}

// A table of ID, NAME and NOTE with tags on ID and NAME, a note in its first
// record, and a long-name file that names NAME "CUSTOMERNAME".
void createTable(const std::filesystem::path& table, const Format& format) {
  createIdNameTable(table.string(), format.type, kRows, true);
  ASSERT_GT(zr_Use(table.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type), 0);
  ASSERT_NE(zr_Go(1), 0);
  ASSERT_NE(zr_PutMemo("NOTE", kNote), 0);
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_NE(zr_Close(), 0);
  const bool lowerTable = table.extension().string() != upper(table.extension().string());
  std::ofstream(table.parent_path() / (table.stem().string() + extensionAs(".lfn", Spelling::TableCase, lowerTable)))
      << "[LONG FIELD NAMES]\r\nID=ID\r\nNAME=CUSTOMERNAME\r\nNOTE=NOTE\r\n";
}

// The open found every companion: both tags, the note and the long name
// (or, where `longName` is false, the field's own name).
void expectCompanions(const char* what, bool longName = true) {
  SCOPED_TRACE(what);
  EXPECT_EQ(zr_TagCount(), 2);
  EXPECT_STREQ(zr_FieldName(2), longName ? "CUSTOMERNAME" : "NAME");
  ASSERT_NE(zr_Go(1), 0);
  EXPECT_EQ(memo("NOTE"), kNote);
}

TEST_F(EngineCompanionFiles, EachCompanionIsFoundByItsNameOrInTheTablesCaseAndAFolderThatCannotBeListedIsReported) {
  const struct Case {
    const char* name;
    const char* table;
    Spelling index, memo, names;
    bool listable;
    bool opens;
    // The long-name file is found: one in another case than the table's,
    // which only a listing finds, only names fields, and its table opens
    // without it where the folder cannot be listed.
    bool longName = true;
  } cases[] = {
      {"named as asked, folder not listed", "asked.dbf", Spelling::Asked, Spelling::Asked, Spelling::Asked, false, true},
      {"in the table's case, folder not listed", "lower.dbf", Spelling::TableCase, Spelling::TableCase,
       Spelling::TableCase, false, true},
      {"upper-case table, folder not listed", "UPPER.DBF", Spelling::TableCase, Spelling::Asked, Spelling::TableCase,
       false, true},
      {"index in another case, folder listed", "index1.dbf", Spelling::Other, Spelling::TableCase, Spelling::TableCase,
       true, true},
      {"memo in another case, folder listed", "memo1.dbf", Spelling::TableCase, Spelling::Other, Spelling::TableCase,
       true, true},
      {"long names in another case, folder listed", "names1.dbf", Spelling::TableCase, Spelling::TableCase,
       Spelling::Other, true, true},
      {"index in another case, folder not listed", "index2.dbf", Spelling::Other, Spelling::TableCase,
       Spelling::TableCase, false, false},
      {"memo in another case, folder not listed", "memo2.dbf", Spelling::TableCase, Spelling::Other,
       Spelling::TableCase, false, false},
      {"long names in another case, folder not listed", "names2.dbf", Spelling::TableCase, Spelling::TableCase,
       Spelling::Other, false, true, false},
  };
  for (const Format& format : kFormats) {
    if (!driverBuilt(format.type)) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format.name) + ", " + c.name);
      const std::filesystem::path folder = path(format.name);
      std::filesystem::create_directories(folder);
      const std::filesystem::path table = folder / c.table;
      createTable(table, format);
      respell(table, format.indexExt, c.index);
      respell(table, format.memoExt, c.memo);
      respell(table, ".lfn", c.names);
      clearReports();
      // Root may list any folder: the listing is refused the way the system
      // refuses it to a user without read permission on the folder.
      if (!c.listable) failCalls(Call::List, 1, -1, EACCES);
      const int16_t area = zr_Use(table.c_str(), "T", ZR_OPEN_SHARED, format.type);
      stopFailing(Call::List);
      if (c.opens) {
        ASSERT_GT(area, 0) << (reports().empty() ? "" : reports().front().text);
        EXPECT_TRUE(codes().empty()) << reports().front().text;
        expectCompanions(c.name, c.longName);
        ASSERT_NE(zr_Close(), 0);
      } else {
        EXPECT_EQ(area, 0) << "opened with " << zr_TagCount() << " tags";
        ASSERT_GE(reports().size(), 1u);
        EXPECT_EQ(reports().front().code, 8000);
        EXPECT_NE(reports().front().text.find(std::strerror(EACCES)), std::string::npos) << reports().front().text;
        EXPECT_TRUE(reported(1800));
        zr_CloseAll();
        // Listed, the folder gives the companion up.
        ASSERT_GT(zr_Use(table.c_str(), "T", ZR_OPEN_SHARED, format.type), 0);
        expectCompanions("listed");
        ASSERT_NE(zr_Close(), 0);
      }
    }
  }
}

TEST_F(EngineCompanionFiles, ATableWithoutAnIndexInAFolderThatCannotBeListedIsNotOpenedAsIfItHadNone) {
  for (const Format& format : kFormats) {
    if (!driverBuilt(format.type)) continue;
    SCOPED_TRACE(format.name);
    const std::filesystem::path table = path(std::string(format.name) + ".dbf");
    createTable(table, format);
    std::filesystem::remove(table.parent_path() / (table.stem().string() + format.indexExt));
    clearReports();
    failCalls(Call::List, 1, -1, EACCES);
    EXPECT_EQ(zr_Use(table.c_str(), "T", ZR_OPEN_SHARED, format.type), 0);
    stopFailing(Call::List);
    EXPECT_TRUE(reported(8000));
    zr_CloseAll();
    ASSERT_GT(zr_Use(table.c_str(), "T", ZR_OPEN_SHARED, format.type), 0);
    EXPECT_EQ(zr_TagCount(), 0);
    ASSERT_NE(zr_Close(), 0);
  }
}

// Leaves exactly `free` file descriptors to the process (below its limit).
std::vector<int> leaveFree(int free) {
  std::vector<int> taken;
  for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) taken.push_back(fd);
  for (int i = 0; i < free && !taken.empty(); ++i) {
    close(taken.back());
    taken.pop_back();
  }
  return taken;
}

TEST_F(EngineCompanionFiles, AnOpenShortOfFileDescriptorsFailsOrOpensWithEveryTag) {
  for (const Format& format : kFormats) {
    if (!driverBuilt(format.type)) continue;
    SCOPED_TRACE(format.name);
    const std::filesystem::path table = path(std::string(format.name) + ".dbf");
    createTable(table, format);
    // The driver is loaded before the descriptors run short.
    ASSERT_GT(zr_Use(table.c_str(), "T", ZR_OPEN_SHARED, format.type), 0);
    ASSERT_NE(zr_Close(), 0);
    const std::vector<int> children = forkEach(1, [&](int) {
      rlimit limit{};
      getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 256);
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
      bool opened = false;
      for (int free = 0; free <= 8; ++free) {
        clearReports();
        const std::vector<int> taken = leaveFree(free);
        const int16_t area = zr_Use(table.c_str(), "T", ZR_OPEN_SHARED, format.type);
        const int16_t tags = area > 0 ? zr_TagCount() : -1;
        const bool told = !codes().empty();
        zr_CloseAll();
        for (const int fd : taken) close(fd);
        if (area > 0 && tags != 2) {
          std::fprintf(stderr, "%d descriptors free: opened with %d tags\n", free, tags);
          return 10 + free;
        }
        if (area <= 0 && !told) {
          std::fprintf(stderr, "%d descriptors free: the open failed without a report\n", free);
          return 30 + free;
        }
        opened = opened || area > 0;
      }
      return opened ? 0 : 3;
    });
    int status = 0;
    waitpid(children.front(), &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << WEXITSTATUS(status);
  }
}

TEST_F(EngineCompanionFiles, AnOpenBesideThousandsOfFilesReadsTheFolderOnceWhileItStandsUnchanged) {
  requireDriver(ZR_TABLE_FOX);
  const std::filesystem::path table = path("many.dbf");
  createTable(table, kFormats[0]);
  // The index lies elsewhere for now; the long-name file is gone, so every
  // open must know the folder's names to tell that there is none.
  std::filesystem::remove(path("many.lfn"));
  std::filesystem::create_directory(path("away"));
  std::filesystem::rename(path("many.cdx"), path("away") / "many.cdx");
  for (int i = 0; i < 5000; ++i) std::ofstream(path("Fragebogen_" + std::to_string(100000 + i) + ".SUR"));
  // A folder changed within the grain of its change time may change again
  // unseen: its names are kept only once that has passed.
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  stopFailing(Call::List);
  for (int i = 0; i < 20; ++i) {
    ASSERT_GT(zr_Use(table.c_str(), "T", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
    EXPECT_EQ(zr_TagCount(), 0);
    ASSERT_NE(zr_Close(), 0);
  }
  EXPECT_LE(callsTried(Call::List), 1);
  // Another program puts the index back under another case: the folder
  // changed, and the next open reads it again.
  std::filesystem::rename(path("away") / "many.cdx", path("MANY.CDX"));
  ASSERT_GT(zr_Use(table.c_str(), "T", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  EXPECT_EQ(zr_TagCount(), 2);
  ASSERT_NE(zr_Close(), 0);
}

}  // namespace
}  // namespace mxe7_test
