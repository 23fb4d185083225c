// Several processes on one shared table: appends from two processes land in
// distinct intact records; a record lock held elsewhere makes a write wait
// until it is released; a lock request gives up after the lock time-out; and
// the error function can end a write's wait for its lock.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A child process that runs `body` and ends with its result as exit code.
template <class F>
pid_t spawn(F&& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

class EngineSharing : public EngineTest, public ::testing::WithParamInterface<int16_t> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(GetParam());
    if (IsSkipped()) return;
    file_ = path("shared.dbf");
    ASSERT_GT(zr_CreateNew(file_.c_str(), "SHARED", GetParam(), 2), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("TAG", "C", 20, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    ASSERT_EQ(zr_AppendBlank(), 1);
    zr_PutLong("ID", 1);
    zr_PutString("TAG", "first");
    zr_Commit();
    zr_Close();
  }

  int16_t openShared() { return zr_Use(file_.c_str(), "SHARED", ZR_OPEN_SHARED, GetParam()); }

  // A child that holds the lock of record 1 for `seconds`, telling the parent
  // through `ready` once it has it.
  pid_t holdRecordLock(int ready[2], int seconds) {
    return spawn([&] {
      close(ready[0]);
      if (openShared() <= 0 || zr_Rlock(1) == 0) return 1;
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1) return 2;
      sleep(static_cast<unsigned>(seconds));
      zr_Unlock(0);
      zr_Close();
      return 0;
    });
  }

  static void awaitChild(int ready[2]) {
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
  }

  std::string file_;
};

TEST_P(EngineSharing, TwoProcessesAppendDistinctIntactRecords) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto appender = [&](int child) {
    return spawn([&, child] {
      close(go[1]);
      char byte;
      if (read(go[0], &byte, 1) < 0) return 3;
      if (openShared() <= 0) return 1;
      for (int i = 0; i < 500; ++i) {
        int id = child * 1000 + i;
        if (zr_AppendBlank() <= 0) return 2;
        zr_PutLong("ID", id);
        zr_PutString("TAG", ("child " + std::to_string(id)).c_str());
        if (zr_Commit() == 0) return 4;
      }
      zr_Close();
      return 0;
    });
  };
  pid_t a = appender(1);
  pid_t b = appender(2);
  close(go[0]);
  close(go[1]);  // both start at once
  EXPECT_EQ(waitFor(a), 0);
  EXPECT_EQ(waitFor(b), 0);

  ASSERT_GT(openShared(), 0);
  ASSERT_EQ(zr_RecCount(), 1001);
  std::set<int32_t> ids;
  for (zr_Go(2); zr_Eof() == 0; zr_Skip(1)) {
    int32_t id = zr_GetLong("ID");
    ids.insert(id);
    EXPECT_STREQ(zr_GetTrimString("TAG"), ("child " + std::to_string(id)).c_str());
  }
  EXPECT_EQ(ids.size(), 1000u);
  EXPECT_EQ(*ids.begin(), 1000);
  EXPECT_EQ(*ids.rbegin(), 2499);
}

TEST_P(EngineSharing, ARecordLockHeldElsewhereBlocksAWriteUntilReleased) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = holdRecordLock(ready, 2);
  awaitChild(ready);

  ASSERT_GT(openShared(), 0);
  zr_Go(1);
  auto start = Clock::now();
  ASSERT_NE(zr_PutString("TAG", "waited"), 0);
  EXPECT_NE(zr_Commit(), 0);
  EXPECT_GE(secondsSince(start), 1.0);
  EXPECT_TRUE(reported(8200));
  EXPECT_EQ(waitFor(holder), 0);
  zr_Close();

  ASSERT_GT(openShared(), 0);
  zr_Go(1);
  EXPECT_STREQ(zr_GetTrimString("TAG"), "waited");
}

TEST_P(EngineSharing, ALockRequestGivesUpAfterTheTimeOut) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = holdRecordLock(ready, 4);
  awaitChild(ready);

  ASSERT_GT(openShared(), 0);
  zr_SetLockTimeout(1);
  auto start = Clock::now();
  EXPECT_EQ(zr_Rlock(1), 0);
  double waited = secondsSince(start);
  EXPECT_GE(waited, 0.9);
  EXPECT_LT(waited, 3.0);
  EXPECT_EQ(zr_Locked(1), -1);  // held by the other process
  EXPECT_EQ(waitFor(holder), 0);
  EXPECT_EQ(zr_Locked(1), 0);
  EXPECT_NE(zr_Rlock(1), 0);
  EXPECT_EQ(zr_Locked(1), -1);
  EXPECT_EQ(zr_LockCount(), 1);
  int32_t list[1] = {0};
  zr_DBRlockList(list);
  EXPECT_EQ(list[0], 1);
  EXPECT_NE(zr_Unlock(0), 0);
  EXPECT_EQ(zr_LockCount(), 0);
  EXPECT_EQ(zr_Locked(1), 0);
}

TEST_P(EngineSharing, AFileLockHeldElsewhereKeepsOutRecordAndFileLocks) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = spawn([&] {
    close(ready[0]);
    if (openShared() <= 0 || zr_Flock() == 0) return 1;
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) return 2;
    sleep(3);
    zr_Unlock(0);
    zr_Close();
    return 0;
  });
  awaitChild(ready);

  ASSERT_GT(openShared(), 0);
  zr_SetLockTimeout(1);
  EXPECT_EQ(zr_Rlock(1), 0);
  EXPECT_EQ(zr_Flock(), 0);
  EXPECT_EQ(waitFor(holder), 0);
  EXPECT_NE(zr_Flock(), 0);
  EXPECT_EQ(zr_Locked(0), -1);
  EXPECT_NE(zr_Unlock(0), 0);
}

TEST_P(EngineSharing, TheErrorFunctionCanEndAWaitForALock) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = holdRecordLock(ready, 3);
  awaitChild(ready);

  ASSERT_GT(openShared(), 0);
  zr_Go(1);
  setCancelLockWaits(true);
  auto start = Clock::now();
  // The change waits for the record's lock itself: given up, it fails and
  // leaves nothing for the commit to write.
  EXPECT_EQ(zr_PutString("TAG", "given up"), 0);
  EXPECT_NE(zr_Commit(), 0);
  EXPECT_LT(secondsSince(start), 2.0);
  EXPECT_GE(lockWaitReports(), 1);
  setCancelLockWaits(false);
  EXPECT_EQ(waitFor(holder), 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, EngineSharing,
                         ::testing::Values(int16_t{ZR_TABLE_FOX}, int16_t{ZR_TABLE_NZR}),
                         [](const auto& info) { return info.param == ZR_TABLE_FOX ? "Cdx" : "Nzr"; });

}  // namespace
}  // namespace mxe7_test
