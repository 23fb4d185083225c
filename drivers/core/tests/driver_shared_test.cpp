// Shared tables between processes: every process opens the table itself after
// the fork, so each has its own handles and its own locks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "test_host.h"

namespace mxe::test {
namespace {

using Clock = std::chrono::steady_clock;

// The pipe is opened before the fork, so parent and child share both ends. signal writes one byte
// and wait blocks in read until such a byte arrives, which orders steps across processes.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  // Each process closes its own copies of both ends when its Pipe goes out of scope.
  ~Pipe() {
    close(fd[0]);
    close(fd[1]);
  }
  void signal() { EXPECT_EQ(write(fd[1], "x", 1), 1); }
  void wait() {
    char c;
    EXPECT_EQ(read(fd[0], &c, 1), 1);
  }
};

// Runs `body` in a child process with a driver host of its own (another task).
pid_t inChild(const std::function<int(DriverHost&)>& body) {
  // The child builds its own DriverHost after the fork and marks it as task 2, so it shares no
  // handles or locks with the parent. A throw from the host or the body leaves the exit code at
  // 99, and _exit keeps the child from returning into the test runner.
  const pid_t pid = fork();
  if (pid == 0) {
    int rc = 99;
    try {
      DriverHost host("libmxecdx7.so");
      host.task().taskId = 2;
      rc = body(host);
    } catch (...) {
    }
    _exit(rc);
  }
  return pid;
}

int exitCode(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // Gives -1 when the child did not end through exit, for example when a signal killed it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint16_t putText(DriverHost& host, WORKAREA* area, uint16_t field, const std::string& text) {
  VALUE v{};
  v.type = MXE_VT_STRING;
  // The value borrows the string's own buffer, so text must outlive the call.
  v.data.ptr = const_cast<char*>(text.c_str());
  return host.dbf().dbfPutValue(area, field, &v);
}

std::string getText(DriverHost& host, WORKAREA* area, uint16_t field) {
  // The buffer starts zeroed, so the returned string ends at the first NUL the driver leaves.
  char buffer[1024] = {};
  VALUE v{};
  v.type = MXE_VT_STRING;
  v.data.ptr = buffer;
  host.dbf().dbfGetValue(area, field, &v, 0);
  return buffer;
}

int32_t recordCount(DriverHost& host, WORKAREA* area) {
  // Stays -1 if dbfRecCount does not write the count.
  int32_t count = -1;
  host.dbf().dbfRecCount(area, &count);
  return count;
}

// Forks a process that opens the shared table, takes one lock through
// dbfLock, signals `locked` and holds the lock until `done` is signalled.
pid_t holdLockInChild(const std::string& path, uint16_t method, int32_t recNo, Pipe& locked, Pipe& done) {
  // If opening or locking fails, the child exits with 1 without signalling locked.
  return inChild([&](DriverHost& host) {
    WORKAREA* area = host.open(path, "HOLDER", true);
    DBLOCKINFO lock{};
    lock.recNo = recNo;
    lock.method = method;
    if (!area || host.dbf().dbfLock(area, &lock) != 1) return 1;
    locked.signal();
    done.wait();
    return 0;
  });
}

class DriverShared : public ::testing::Test {
 protected:
  // Creates a table with a one-character WHO field and a four-character N field, holding one
  // record whose WHO is "-". The table is closed before any test forks, so every process later
  // opens it on its own.
  void SetUp() override {
    path = folder.file("shared.dbf");
    DriverHost creator("libmxecdx7.so");
    WORKAREA* area = creator.create(path, "SHARED", {{"WHO", MXE_VT_STRING, 0, 1, 0}, {"N", MXE_VT_STRING, 0, 4, 0}});
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(creator.dbf().dbfAppend(area, 0), 0);
    putText(creator, area, 1, "-");
    ASSERT_EQ(creator.dbf().dbfClose(area), 1);
  }

  TempFolder folder;
  std::string path;
};

TEST_F(DriverShared, TwoProcessesAppendingGetDistinctRecords) {
  constexpr int kEach = 40;
  // who is captured by value because appender has returned, and its parameter is gone, by the time
  // inChild runs the inner lambda.
  auto appender = [&](char who) {
    return [&, who](DriverHost& host) {
      WORKAREA* area = host.open(path, std::string("W") + who, true);
      if (!area) return 1;
      for (int i = 0; i < kEach; ++i) {
        if (host.dbf().dbfAppend(area, 0) != 0) return 2;
        putText(host, area, 1, std::string(1, who));
        putText(host, area, 2, std::to_string(i));
        if (host.dbf().dbfFlush(area) != 1) return 3;
      }
      return host.dbf().dbfClose(area) == 1 ? 0 : 4;
    };
  };
  const pid_t a = inChild(appender('A'));
  const pid_t b = inChild(appender('B'));
  ASSERT_EQ(exitCode(a), 0);
  ASSERT_EQ(exitCode(b), 0);

  DriverHost host("libmxecdx7.so");
  WORKAREA* area = host.open(path, "CHECK", true);
  ASSERT_NE(area, nullptr);
  // One seed record plus 40 from each child gives 1 + 2 × 40 = 81.
  ASSERT_EQ(recordCount(host, area), 1 + 2 * kEach);
  std::set<std::string> seen;
  // Starts at record 2 to skip the seed record. A record written by both children would merge two
  // WHO+N pairs into one and leave fewer than 80 in the set.
  for (int r = 2; r <= 1 + 2 * kEach; ++r) {
    host.dbf().dbfGo(area, uint32_t(r));
    seen.insert(getText(host, area, 1) + getText(host, area, 2));
  }
  EXPECT_EQ(seen.size(), size_t(2 * kEach));
  // The file must still end in 0x1A after the interleaved appends.
  EXPECT_EQ(readFile(path).back(), 0x1A);
}

TEST_F(DriverShared, RecordLockOfAnotherProcessHoldsAWriteUntilItIsReleased) {
  Pipe locked;
  // The child holds record 1 for 1.5 s after signalling and then releases it, so the parent's
  // change must block for most of that time; the 900 ms bound leaves room for scheduling.
  const pid_t child = inChild([&](DriverHost& host) {
    WORKAREA* area = host.open(path, "HOLDER", true);
    DBLOCKINFO lock{};
    lock.recNo = 1;
    lock.method = MXE_LOCK_RECORD;
    if (!area || host.dbf().dbfLock(area, &lock) != 1) return 1;
    locked.signal();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    host.dbf().dbfUnlock(area, 1);
    host.dbf().dbfClose(area);
    return 0;
  });
  locked.wait();
  DriverHost host("libmxecdx7.so");
  WORKAREA* area = host.open(path, "WRITER", true);
  ASSERT_NE(area, nullptr);
  host.dbf().dbfGo(area, 1);
  // The change takes the record's lock before it touches the buffer: it is
  // the change that waits for the other process, and the commit that writes it.
  const auto start = Clock::now();
  EXPECT_EQ(putText(host, area, 2, "new"), 1);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(host.dbf().dbfFlush(area), 1);
  // The host must have received report 8200 during the change or its commit.
  EXPECT_TRUE(host.reported(8200));
  EXPECT_EQ(exitCode(child), 0);
  host.dbf().dbfGo(area, 1);
  // N is four characters wide, so "new" reads back padded with one space.
  EXPECT_EQ(getText(host, area, 2), "new ");
}

TEST_F(DriverShared, AWaitForARecordLockEndsWhenTheHostCancelsIt) {
  Pipe locked, done;
  const pid_t child = holdLockInChild(path, MXE_LOCK_RECORD, 1, locked, done);
  locked.wait();
  DriverHost host("libmxecdx7.so");
  WORKAREA* area = host.open(path, "WRITER", true);
  ASSERT_NE(area, nullptr);
  host.dbf().dbfGo(area, 1);
  // The change waits for the lock it needs: cancelled, it fails with the
  // record as it was, and no commit is left to fail.
  host.cancelAfterWaitReports = 2;
  EXPECT_EQ(putText(host, area, 2, "lost"), 0);
  EXPECT_EQ(host.waitReports, 2);
  EXPECT_TRUE(host.reported(1700));
  EXPECT_EQ(host.task().cancelLockWait, 0);
  // Nothing is pending after the cancelled change, so the flush succeeds and record 1 keeps its
  // old N.
  EXPECT_EQ(host.dbf().dbfFlush(area), 1);
  EXPECT_EQ(getText(host, area, 2).find("lost"), std::string::npos);
  done.signal();
  EXPECT_EQ(exitCode(child), 0);
}

TEST_F(DriverShared, ALockRequestTimesOutAfterTheTasksSeconds) {
  Pipe locked, done;
  // The child holds the file lock rather than a record lock, yet the parent's request for record 1
  // still fails once the timeout runs out.
  const pid_t child = holdLockInChild(path, MXE_LOCK_FILE, 0, locked, done);
  locked.wait();
  DriverHost host("libmxecdx7.so");
  // Lock waits for this task give up after 2 seconds, which the elapsed-time checks bound between
  // 1.9 and 6 s.
  host.task().lockTimeout = 2;
  WORKAREA* area = host.open(path, "ASKER", true);
  ASSERT_NE(area, nullptr);
  DBLOCKINFO test{};
  test.method = MXE_LOCK_TEST;
  test.recNo = 0;
  EXPECT_EQ(host.dbf().dbfLock(area, &test), 1);  // another user holds the file
  DBLOCKINFO lock{};
  lock.recNo = 1;
  lock.method = MXE_LOCK_RECORD;
  const auto start = Clock::now();
  EXPECT_EQ(host.dbf().dbfLock(area, &lock), 0);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::milliseconds(6000));
  // A blank append in quiet mode gives up at once when the header is taken.
  EXPECT_EQ(host.dbf().dbfAppend(area, 2), 1);
  EXPECT_EQ(recordCount(host, area), 1);
  done.signal();
  EXPECT_EQ(exitCode(child), 0);
}

TEST_F(DriverShared, AQuietAppendGivesUpWhenTheNewRecordIsLockedAndFreesTheHeader) {
  Pipe locked, done;
  // Record 2 is the number the next append takes.
  const pid_t child = holdLockInChild(path, MXE_LOCK_RECORD, 2, locked, done);
  locked.wait();
  DriverHost host("libmxecdx7.so");
  WORKAREA* area = host.open(path, "ASKER", true);
  ASSERT_NE(area, nullptr);
  // The quiet append returns 1 and raises no error. It leaves the probed range at 0x40000000
  // unlocked and the record count at 1.
  EXPECT_EQ(host.dbf().dbfAppend(area, 2), 1);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_FALSE(rangeLocked(path, 0x40000000, 1));
  EXPECT_EQ(recordCount(host, area), 1);
  done.signal();
  EXPECT_EQ(exitCode(child), 0);
}

TEST_F(DriverShared, RecordCountFollowsAnotherProcessesAppends) {
  Pipe go, appended;
  // The child waits for go, so the parent reads a count of 1 before the child appends three
  // records. After appended, the same open area must report 1 + 3 = 4.
  const pid_t child = inChild([&](DriverHost& host) {
    go.wait();
    WORKAREA* area = host.open(path, "OTHER", true);
    if (!area) return 1;
    for (int i = 0; i < 3; ++i) host.dbf().dbfAppend(area, 0);
    host.dbf().dbfClose(area);
    appended.signal();
    return 0;
  });
  DriverHost host("libmxecdx7.so");
  WORKAREA* area = host.open(path, "WATCHER", true);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(recordCount(host, area), 1);
  go.signal();
  appended.wait();
  EXPECT_EQ(recordCount(host, area), 4);
  EXPECT_EQ(exitCode(child), 0);
}

TEST_F(DriverShared, AWalkSeesAnotherProcessesChangesAndAppendsAhead) {
  // The walk stands on record 1 when the other process changes record 3 and
  // appends record 4: both show when the walk reaches them.
  Pipe go, changed;
  const pid_t child = inChild([&](DriverHost& host) {
    go.wait();
    WORKAREA* area = host.open(path, "OTHER", true);
    if (!area || host.dbf().dbfGo(area, 3) != 1 || putText(host, area, 1, "c") != 1) return 1;
    if (host.dbf().dbfAppend(area, 0) != 0 || putText(host, area, 1, "d") != 1) return 2;
    host.dbf().dbfClose(area);
    changed.signal();
    return 0;
  });
  DriverHost host("libmxecdx7.so");
  WORKAREA* area = host.open(path, "WALKER", true);
  ASSERT_NE(area, nullptr);
  // The parent appends x and y as records 2 and 3 before go. The child's dbfGo(3) then turns y
  // into c, and its append becomes record 4 with d.
  for (const char* who : {"x", "y"}) {
    ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
    putText(host, area, 1, who);
  }
  ASSERT_EQ(host.dbf().dbfGoTop(area), 1);
  EXPECT_EQ(getText(host, area, 1), "-");
  go.signal();
  changed.wait();
  std::string seen;
  int eof = 0;
  // Skips forward from record 1 until dbfEof fails or reports the end, reading records 2, 3 and 4
  // as x, c and d.
  for (host.dbf().dbfSkip(area, 1); host.dbf().dbfEof(area, &eof) == 1 && !eof; host.dbf().dbfSkip(area, 1))
    seen += getText(host, area, 1);
  EXPECT_EQ(seen, "xcd");
  EXPECT_EQ(exitCode(child), 0);
}

}  // namespace
}  // namespace mxe::test
