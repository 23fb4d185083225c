// A reader that opened a shared table read-only walks and seeks its tags for
// thirty seconds while another process appends and changes records: it takes
// the index lock byte as writers do, so it never reads a half-written page
// and nothing is reported. Both drivers at once.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int kSeconds = 30;

class EngineSharedReaders : public BothDriversTest {
 protected:

  std::string create(int16_t type) {
    const std::string file = path("readers" + std::to_string(type) + ".dbf").string();
    createIdNameTable(file, type, 200);
    return file;
  }

  static bool timeLeft(std::chrono::steady_clock::time_point end) { return std::chrono::steady_clock::now() < end; }

  // Appends and renames records until the time is up; 0 when all went well.
  int appender(const std::string& file, int16_t type, std::chrono::steady_clock::time_point end) {
    if (zr_UseEx(file.c_str(), "RD", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL) <= 0) return 2;
    zr_SetLockTimeout(20);
    for (int i = 0; timeLeft(end); ++i) {
      if (zr_AppendBlank() <= 0) return 3;
      zr_PutLong("ID", 1000 + i);
      zr_PutString("NAME", ("A" + std::to_string(i * 31 % 997)).c_str());
      if (!zr_Commit()) return 4;
      if (!zr_Go(1 + i % 200)) return 5;
      zr_PutString("NAME", ("C" + std::to_string(i % 89)).c_str());
      if (!zr_Commit()) return 6;
    }
    return reports().empty() ? 0 : 7;
  }

  // Walks both tags and seeks in them until the time is up; the number of
  // reports it met (at most 100).
  int reader(const std::string& file, int16_t type, std::chrono::steady_clock::time_point end) {
    if (zr_UseEx(file.c_str(), "RD", ZR_OPEN_READONLY, type, ZR_COMMIT_NORMAL) <= 0) return 100;
    zr_SetLockTimeout(20);
    for (int i = 0; timeLeft(end); ++i) {
      zr_SetOrder(zr_TagArea(i % 2 ? "ID" : "NAME"));
      int steps = 0;
      for (zr_GoTop(); !zr_Eof() && steps < 300; zr_Skip(1)) ++steps;
      zr_Seek(("N" + std::to_string(i % 1000)).c_str());
      zr_GoBottom();
      zr_Skip(-5);
    }
    return int(std::min<size_t>(reports().size(), 99));
  }
};

TEST_F(EngineSharedReaders, AReadOnlyReaderBesideAnAppenderMeetsNoReport) {
  const std::string fox = create(ZR_TABLE_FOX);
  const std::string nzr = create(ZR_TABLE_NZR);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
  struct Child {
    pid_t pid;
    const char* what;
  };
  std::vector<Child> children;
  for (const auto& [file, type] : {std::pair{fox, ZR_TABLE_FOX}, std::pair{nzr, ZR_TABLE_NZR}}) {
    const std::string f = file;
    const int16_t t = int16_t(type);
    if (pid_t pid = fork(); pid == 0) _exit(appender(f, t, end));
    else children.push_back({pid, t == ZR_TABLE_FOX ? "CDX appender" : "NZR appender"});
    if (pid_t pid = fork(); pid == 0) _exit(reader(f, t, end));
    else children.push_back({pid, t == ZR_TABLE_FOX ? "CDX reader" : "NZR reader"});
  }
  for (const Child& child : children) {
    int status = 0;
    waitpid(child.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << child.what;
    EXPECT_EQ(WEXITSTATUS(status), 0) << child.what;
  }
}

// The lock time-out a program sets after opening a table bounds its waits for
// the index lock as much as its record locks: another program holding the
// index for two seconds is waited for, not reported after the one second in
// force at the open.
TEST_F(EngineSharedReaders, TheIndexLockWaitsAsLongAsTheTimeOutSetAfterTheOpen) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    const std::string file = create(type);
    const bool fox = type == ZR_TABLE_FOX;
    const std::string index = path(std::string("readers") + std::to_string(type) + (fox ? ".cdx" : ".nzr")).string();
    ASSERT_GT(zr_UseEx(file.c_str(), "RD", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL), 0);
    zr_SetLockTimeout(1);
    zr_SetOrder(zr_TagArea("ID"));
    zr_SetLockTimeout(6);
    const int child = holdIndexLock(index, fox ? kCdxIndexLockByte : kNzrIndexLockByte, 2);
    ASSERT_GT(child, 0);
    clearReports();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(zr_Seek("150"), 0);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(zr_GetLong("ID"), 150);
    EXPECT_TRUE(codes().empty());
    EXPECT_GT(waited, 1.5);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    zr_SetLockTimeout(1);
    ASSERT_NE(zr_Close(), 0);
  }
}

}  // namespace
}  // namespace mxe7_test
