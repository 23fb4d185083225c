#include "os/byte_range_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "child_process.h"
#include "os/clock.h"

namespace os {
namespace {

using testing::ChildChannel;
using testing::ChildProcess;
using testing::TempFolder;

// Positions the lock schemes use: record locks near 1,000,000,000, a header
// lock at 0x7FFFFFFE, and the top of the usable range below the sentinel.
constexpr uint64_t kRecordBase = 1000000000;
constexpr uint64_t kHeaderLock = 0x7FFFFFFE;
constexpr uint64_t kHigh = kShareSentinelOffset - 0x80000000ULL;

class OsByteRangeLock : public ::testing::Test {
 protected:
  TempFolder folder;
  std::filesystem::path table = folder / "TABLE.DBF";
  void SetUp() override { std::ofstream(table) << "data"; }
  File openShared() { return File::open(table, Access::ReadWrite, Share::DenyNone); }
};

TEST_F(OsByteRangeLock, OtherProcessBlocksUntilReleaseAndTimeOutIsKept) {
  ChildProcess child([&](const ChildChannel& channel) {
    File file = openShared();
    bool ok = tryLockRange(file, kRecordBase + 5, 1) && tryLockRange(file, kHeaderLock, 1) &&
              tryLockRange(file, kHigh, 0x80000000ULL);
    channel.send(ok ? 'l' : 'x');
    channel.receive();
    ok = unlockRange(file, kRecordBase + 5, 1);
    channel.send(ok ? 'u' : 'x');
    channel.receive();
    return 0;
  });
  ASSERT_EQ(child.channel().receive(), 'l');
  File file = openShared();

  EXPECT_FALSE(tryLockRange(file, kHeaderLock, 1));
  EXPECT_FALSE(tryLockRange(file, kShareSentinelOffset - 1, 1));  // inside the 2^31-byte range
  EXPECT_TRUE(isRangeLockedByOther(file, kRecordBase, 10));
  EXPECT_TRUE(tryLockRange(file, kRecordBase + 6, 1));  // neighbours stay free
  EXPECT_FALSE(isRangeLockedByOther(file, kRecordBase + 6, 1));

  uint64_t start = tickCount();
  EXPECT_FALSE(lockRange(file, kRecordBase + 5, 1, 1));
  uint64_t waited = tickCount() - start;
  EXPECT_GE(waited, 1000u);
  EXPECT_LT(waited, 5000u);

  child.channel().send('u');
  ASSERT_EQ(child.channel().receive(), 'u');
  EXPECT_TRUE(lockRange(file, kRecordBase + 5, 1, 1));
  EXPECT_FALSE(tryLockRange(file, kHeaderLock, 1));  // what was not unlocked stays held

  child.channel().send('q');
  EXPECT_EQ(child.wait(), 0);
  // The other process ended: its locks went with it.
  EXPECT_TRUE(tryLockRange(file, kHeaderLock, 1));
}

TEST_F(OsByteRangeLock, WaitingLockSucceedsWhenReleasedDuringTheWait) {
  ChildProcess child([&](const ChildChannel& channel) {
    File file = openShared();
    if (!tryLockRange(file, kHeaderLock, 1)) return 1;
    channel.send('l');
    channel.receive();
    return 0;  // closing the handle releases the lock
  });
  ASSERT_EQ(child.channel().receive(), 'l');
  File file = openShared();
  int attempts = 0;
  bool locked = lockRange(file, kHeaderLock, 1, 30, [&] {
    if (++attempts == 3) child.channel().send('q');
    return true;
  });
  EXPECT_TRUE(locked);
  EXPECT_GE(attempts, 3);
  EXPECT_EQ(child.wait(), 0);
}

TEST_F(OsByteRangeLock, CallbackStopsTheWait) {
  File holder = openShared();
  File waiter = openShared();
  ASSERT_TRUE(tryLockRange(holder, 10, 5));
  int calls = 0;
  uint64_t start = tickCount();
  EXPECT_FALSE(lockRange(waiter, 12, 1, 60, [&] { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  EXPECT_LT(tickCount() - start, 5000u);
}

TEST_F(OsByteRangeLock, HandlesOfOneProcessExcludeEachOther) {
  File a = openShared();
  File b = openShared();
  ASSERT_TRUE(tryLockRange(a, 100, 10));
  EXPECT_FALSE(tryLockRange(b, 105, 1));
  EXPECT_FALSE(tryLockRange(b, 95, 10));
  EXPECT_TRUE(isRangeLockedByOther(b, 109, 1));
  EXPECT_FALSE(isRangeLockedByOther(a, 100, 10));  // its own lock does not count
  EXPECT_TRUE(tryLockRange(b, 110, 1));

  // The same handle cannot take an overlapping range again.
  EXPECT_FALSE(tryLockRange(a, 100, 10));
  EXPECT_FALSE(tryLockRange(a, 109, 2));

  // Closing a handle releases its ranges for the others.
  a.close();
  EXPECT_TRUE(tryLockRange(b, 100, 10));
}

TEST_F(OsByteRangeLock, UnlockReleasesExactlyTheRangeTaken) {
  File a = openShared();
  File b = openShared();
  ASSERT_TRUE(tryLockRange(a, 100, 10));
  ASSERT_TRUE(tryLockRange(a, 110, 10));
  EXPECT_FALSE(unlockRange(a, 100, 20));  // not a range that was locked
  EXPECT_FALSE(unlockRange(a, 100, 5));
  EXPECT_FALSE(unlockRange(b, 100, 10));  // another handle's range
  EXPECT_FALSE(tryLockRange(b, 100, 1));

  EXPECT_TRUE(unlockRange(a, 100, 10));
  EXPECT_TRUE(tryLockRange(b, 100, 10));
  EXPECT_FALSE(tryLockRange(b, 110, 1));  // the neighbouring range is still held
  EXPECT_FALSE(unlockRange(a, 100, 10));  // already released
}

// A file locked and unlocked over and over keeps its registry entry; what it
// records must stay exact per handle and per file, through closes and reopens.
TEST_F(OsByteRangeLock, RepeatedLocksOfTwoFilesStayExactThroughClose) {
  const std::filesystem::path index = folder / "TABLE.CDX";
  std::ofstream(index) << "keys";
  File tableA = openShared();
  File tableB = openShared();
  File indexA = File::open(index, Access::ReadWrite, Share::DenyNone);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(lockRange(indexA, kHeaderLock, 1, 0));
    ASSERT_TRUE(tryLockRange(tableA, kRecordBase + round, 1));
    EXPECT_TRUE(unlockRange(indexA, kHeaderLock, 1));
    EXPECT_FALSE(unlockRange(indexA, kHeaderLock, 1));
  }
  // The table's ranges stayed with their handle; the index's went.
  EXPECT_FALSE(tryLockRange(tableB, kRecordBase + 1, 1));
  EXPECT_TRUE(tryLockRange(tableA, kHeaderLock, 1));  // same offset, other file

  // A closed handle's ranges go with it, even after its file's entry was reused.
  ASSERT_TRUE(tryLockRange(indexA, kHeaderLock, 1));
  indexA.close();
  File indexB = File::open(index, Access::ReadWrite, Share::DenyNone);
  EXPECT_TRUE(tryLockRange(indexB, kHeaderLock, 1));
  tableA.close();
  for (int round = 0; round < 3; ++round) EXPECT_TRUE(tryLockRange(tableB, kRecordBase + round, 1));
  EXPECT_FALSE(tryLockRange(tableB, kRecordBase + 1, 1));  // its own range is still its own

  // Another process sees the locks a reused entry took, and their release.
  // (The child starts before the lock: it inherits this process's registry.)
  indexB.close();
  ChildProcess child([&](const ChildChannel& channel) {
    File file = File::open(index, Access::ReadWrite, Share::DenyNone);
    channel.receive();
    channel.send(tryLockRange(file, kHeaderLock, 1) ? 'l' : 'b');
    channel.receive();
    channel.send(tryLockRange(file, kHeaderLock, 1) ? 'l' : 'b');
    return 0;
  });
  File indexC = File::open(index, Access::ReadWrite, Share::DenyNone);
  ASSERT_TRUE(tryLockRange(indexC, kHeaderLock, 1));
  child.channel().send('t');
  EXPECT_EQ(child.channel().receive(), 'b');
  EXPECT_TRUE(unlockRange(indexC, kHeaderLock, 1));
  child.channel().send('g');
  EXPECT_EQ(child.channel().receive(), 'l');
  EXPECT_EQ(child.wait(), 0);
}

TEST_F(OsByteRangeLock, RefusesRangesItCannotRepresent) {
  File file = openShared();
  struct Case {
    uint64_t offset, length;
  } cases[] = {{0, 0}, {kShareSentinelOffset, 1}, {kShareSentinelOffset - 1, 2}, {1, UINT64_MAX}};
  for (const Case& c : cases) {
    try {
      tryLockRange(file, c.offset, c.length);
      ADD_FAILURE() << c.offset << "+" << c.length;
    } catch (const OsError& e) {
      EXPECT_EQ(e.code(), EINVAL);
    }
  }
  File closed;
  EXPECT_THROW(tryLockRange(closed, 0, 1), OsError);
}

}  // namespace
}  // namespace os
