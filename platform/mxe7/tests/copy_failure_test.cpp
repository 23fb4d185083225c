// Writes that cannot be made whole under a file-size limit (as on a full
// disk): zr_CopyFile and zr_CopyFileText report the system's error, return
// false and leave no piece of the target behind, for the tables of both
// drivers with their memo files; a full commit whose blocks the engine held
// cannot reach the file reports the system's error and fails.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"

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
