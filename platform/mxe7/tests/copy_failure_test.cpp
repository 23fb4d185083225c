// Writes that cannot be made whole under a file-size limit (as on a full
// disk): zr_CopyFile and zr_CopyFileText report the system's error, return
// false and leave no piece of the target behind, for the tables of both
// drivers with their memo files; a full commit whose blocks the engine held
// cannot reach the file reports the system's error and fails. A copy over
// an existing table or text replaces it whole or leaves it as it was.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "failing_calls.h"
#include "os/file.h"

namespace mxe7_test {
namespace {

constexpr int kRecords = 2000;
constexpr rlim_t kFileSizeLimit = 50'000;  // far below what each copy writes

class EngineCopyFailure : public BothDriversTest {
 protected:
  // ID N(8), NAME C(40), NOTE M with a memo in every record; closed.
  void create(const std::string& file, int16_t type) {
    ASSERT_GT(zr_CreateNew(file.c_str(), "S", type, 3), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("NAME", "C", 40, 0);
    zr_CreateField("NOTE", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= kRecords; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", i);
      zr_PutString("NAME", ("name of record " + std::to_string(i)).c_str());
      zr_PutMemo("NOTE", ("the memo of record " + std::to_string(i)).c_str());
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
  }

  // Runs `copy` in a child process whose files may not grow past the limit
  // (the write then fails with EFBIG instead of a signal); true when it
  // returned false after reporting 8000.
  template <class Copy>
  bool failsWithTheSystemsError(const std::string& source, int16_t type, Copy copy) {
    const pid_t child = fork();
    if (child == 0) {
      clearReports();
      if (zr_Use(source.c_str(), "S", ZR_OPEN_SHARED, type) <= 0) _exit(2);
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit{kFileSizeLimit, kFileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
      const bool copied = copy() != 0;
      _exit(!copied && reported(8000) ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // The files of the folder whose name starts with `stem`.
  std::vector<std::string> filesOf(const std::string& stem) const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
      if (entry.path().filename().string().rfind(stem, 0) == 0) found.push_back(entry.path().filename().string());
    return found;
  }
};

TEST_F(EngineCopyFailure, ACopyCutByAFileSizeLimitFailsAndLeavesNoTarget) {
  const struct Case {
    const char* name;
    int16_t type;
  } tables[] = {{"cdx", ZR_TABLE_FOX}, {"zmt", ZR_TABLE_NZR}, {"dbt", ZR_TABLE_NZR_DBT}};
  const struct Copy {
    const char* name;
    int16_t textKind;  // 0: a table
  } copies[] = {{"table", 0}, {"sdf text", 22}, {"delimited text", 21}};
  for (const Case& table : tables) {
    const std::string source = path(std::string("source_") + table.name + ".dbf").string();
    create(source, table.type);
    for (const Copy& copy : copies) {
      SCOPED_TRACE(std::string(table.name) + ", " + copy.name);
      const std::string target = path(std::string("copy_") + table.name).string() + (copy.textKind ? ".txt" : ".dbf");
      EXPECT_TRUE(failsWithTheSystemsError(source, table.type, [&] {
        return copy.textKind ? zr_CopyFileText(target.c_str(), copy.textKind) : zr_CopyFile(target.c_str());
      }));
      EXPECT_EQ(filesOf(std::string("copy_") + table.name), std::vector<std::string>{});
    }
  }
}

// The files and folders of the test's folder whose names hold "copy",
// each with its length and a hash of its bytes: what a copy over them left.
std::map<std::string, std::string> copyFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find("copy") == std::string::npos) continue;
    const std::string bytes = entry.is_directory() ? "" : readFileText(entry.path());
    found[name] = entry.is_directory() ? "a folder"
                                       : std::to_string(bytes.size()) + " bytes, hash " +
                                             std::to_string(std::hash<std::string>{}(bytes));
  }
  return found;
}

// A copy over an existing target is made beside it and moved into place
// once whole: when the move of the memo file or of the table fails, the
// sync before them fails, or another user has the target open, every file
// of the target stays as it was (the memo file moved already is put back)
// and nothing of the copy stays behind; a copy that succeeds replaces the
// target whole, keeps its permission bits and drops the long field names
// of the old table, which would rename the new one's fields.
TEST_F(EngineCopyFailure, ACopyOverAnExistingTargetReplacesItWholeOrLeavesItAsItWas) {
  const struct Case {
    const char* name;
    Call call;
    int n;  // 0: no call fails
    bool targetOpen;
    int32_t report;  // 0: the copy succeeds
    bool tableOnly;  // a text makes one move only
  } cases[] = {
      {"the first move fails", Call::Rename, 1, false, 8000, false},
      {"the table's move fails after its memo file's", Call::Rename, 2, false, 8000, true},
      {"the sync before the moves fails", Call::Sync, 1, false, 8000, false},
      {"another user has the target open", Call::Rename, 0, true, 1600, false},
      {"nothing fails", Call::Rename, 0, false, 0, false},
  };
  for (const int16_t type : kBothDrivers) {
    const std::string source = path("source.dbf").string();
    ASSERT_GT(zr_CreateNew(source.c_str(), "S", type, 3), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("NAME", "C", 20, 0);
    zr_CreateField("NOTE", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", i);
      zr_PutString("NAME", ("NAME" + std::to_string(i)).c_str());
      zr_PutMemo("NOTE", ("the new memo " + std::to_string(i)).c_str());
    }
    ASSERT_NE(zr_Commit(), 0);
    for (const Case& c : cases) {
      for (const bool text : {false, true}) {
        if (text && c.tableOnly) continue;
        SCOPED_TRACE(std::string(c.name) + (text ? ", text" : ", table") + ", type " + std::to_string(type));
        const std::filesystem::path target = path(text ? "copy.txt" : "copy.dbf");
        if (text) {
          writeFile(target, {'o', 'l', 'd'});
        } else {
          // The old table: another layout, a memo and long field names.
          const int16_t sourceArea = zr_WorkArea("S");
          ASSERT_GT(zr_CreateNew(target.c_str(), "OLD", type, 2), 0);
          zr_CreateField("OLD_LONG_FIELD", "C", 12, 0);
          zr_CreateField("NOTE", "M", 10, 0);
          ASSERT_NE(zr_CreateExec(), 0);
          ASSERT_GT(zr_AppendBlank(), 0);
          zr_PutMemo("NOTE", "the old memo");
          ASSERT_NE(zr_Commit(), 0);
          ASSERT_NE(zr_Close(), 0);
          zr_Select(sourceArea);
        }
        std::filesystem::permissions(target, std::filesystem::perms(0640));
        const auto before = copyFiles(folder());
        ASSERT_EQ(before.size(), text ? 1u : 3u);
        os::File user;
        if (c.targetOpen) user = os::File::open(target, os::Access::ReadOnly, os::Share::DenyNone);
        clearReports();
        if (c.n > 0) failCalls(c.call, c.n);
        const bool copied =
            (text ? zr_CopyFileText(target.c_str(), 21) : zr_CopyFile(target.c_str())) != 0;
        stopFailingCalls();
        user = os::File();
        if (c.report != 0) {
          EXPECT_FALSE(copied);
          EXPECT_TRUE(reported(c.report)) << ::testing::PrintToString(codes());
          EXPECT_EQ(copyFiles(folder()), before);
        } else {
          ASSERT_TRUE(copied) << ::testing::PrintToString(codes());
          const auto after = copyFiles(folder());
          std::vector<std::string> names;
          for (const auto& [name, bytes] : after) names.push_back(name);
          const std::vector<std::string> expected =
              text ? std::vector<std::string>{"copy.txt"}
                   : std::vector<std::string>{"copy.dbf", type == ZR_TABLE_FOX ? "copy.fpt" : "copy.zmt"};
          EXPECT_EQ(names, expected);
          EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
          if (text) {
            EXPECT_NE(readFileText(target).find("\"NAME3\""), std::string::npos);
          } else {
            const int16_t sourceArea = zr_WorkArea("S");
            ASSERT_GT(zr_Use(target.c_str(), "NEW", ZR_OPEN_SHARED, type), 0);
            EXPECT_EQ(zr_RecCount(), 3);
            EXPECT_STREQ(zr_FieldName(2), "NAME");
            zr_Go(3);
            EXPECT_EQ(memo("NOTE"), "the new memo 3");
            ASSERT_NE(zr_Close(), 0);
            zr_Select(sourceArea);
          }
        }
        for (const auto& [name, bytes] : copyFiles(folder())) std::filesystem::remove_all(path(name));
      }
    }
    ASSERT_NE(zr_Close(), 0);
  }
}

TEST_F(EngineCopyFailure, AFullCommitWhoseBlocksCannotBeWrittenFails) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    const std::string source = path("committed_" + std::to_string(type) + ".dbf").string();
    create(source, type);
    const pid_t child = fork();
    if (child == 0) {
      // An exclusive table holds its changed blocks until the commit.
      if (zr_UseEx(source.c_str(), "S", ZR_OPEN_EXCLUSIVE, type, ZR_COMMIT_FULL) <= 0) _exit(2);
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit{kFileSizeLimit, kFileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
      if (zr_Go(kRecords) == 0) _exit(4);
      zr_PutString("NAME", "past the limit");
      clearReports();
      _exit(zr_Commit() == 0 && reported(8000) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ended with " << WEXITSTATUS(status);
  }
}

}  // namespace
}  // namespace mxe7_test
