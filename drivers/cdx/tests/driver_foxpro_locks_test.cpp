// The FoxPro lock positions, which other programs sharing a table rely on.
#include <gtest/gtest.h>

#include "foxpro_lock_scheme.h"
#include "test_host.h"

namespace mxe::cdx {
namespace {

TEST(DriverFoxProLocks, PositionsOfBothLayouts) {
  const FoxProLockScheme scheme;
  // With the production index, record locks count down from 0x7FFFFFFE: record 1 is at 2147483645
  // and record 10 at 2147483636. Without it, record 3 is locked at 0x40000000 + 1000 + 2 × 50 =
  // 1073742924. The header lock is the single byte at 0x7FFFFFFE or 0x40000000.
  struct Case {
    const char* what;
    driver::LockRange range;
    uint64_t offset, length;
  } cases[] = {
      {"record 1, production index", scheme.recordRange(1, 50, 1000, true), 2147483645, 1},
      {"record 10, production index", scheme.recordRange(10, 50, 1000, true), 2147483636, 1},
      {"record 3, no production index", scheme.recordRange(3, 50, 1000, false), 1073742924, 1},
      {"header, production index", scheme.headerRange(true), 0x7FFFFFFE, 1},
      {"header, no production index", scheme.headerRange(false), 0x40000000, 1},
      {"file, production index, record length 99", scheme.fileRange(99, true), 2126008810, 21474836},
      {"file, no production index", scheme.fileRange(99, false), 0x40000000, 0x3FFFFFFF},
  };
  // The file lock with the index ends just below 0x7FFFFFFE and is 0x7FFFFFFE / (99 + 1) =
  // 21474836 bytes long. It therefore starts at 2147483646 − 21474836 = 2126008810. Without the
  // index it covers 0x3FFFFFFF bytes from 0x40000000.
  for (const Case& c : cases) {
    EXPECT_EQ(c.range.offset, c.offset) << c.what;
    EXPECT_EQ(c.range.length, c.length) << c.what;
  }
}

TEST(DriverFoxProLocks, TheLibraryLocksTheBytesOtherProgramsLookAt) {
  test::DriverHost host("libmxecdx7.so");
  test::TempFolder folder;
  const std::string path = folder.file("locks.dbf");
  WORKAREA* made = host.create(path, "MADE", {{"A", MXE_VT_STRING, 0, 49, 0}});  // record length 50
  ASSERT_NE(made, nullptr);
  for (int i = 0; i < 3; ++i) host.dbf().dbfAppend(made, 0);
  host.dbf().dbfClose(made);
  WORKAREA* area = host.open(path, "LOCKS", true);
  ASSERT_NE(area, nullptr);
  // One 32-byte descriptor plus its 0x0D make the header 65 bytes. Record 3 without the index is
  // then locked at 0x40000000 + 2 × 50 + 65.
  const uint64_t header = 32 + 32 + 1;

  DBLOCKINFO lock{};
  lock.method = MXE_LOCK_RECORD;
  lock.recNo = 3;
  ASSERT_EQ(host.dbf().dbfLock(area, &lock), 1);
  EXPECT_TRUE(test::rangeLocked(path, 0x40000000 + 2 * 50 + header, 1));
  // Only that single byte is held: the byte before it stays free.
  EXPECT_FALSE(test::rangeLocked(path, 0x40000000 + 2 * 50 + header - 1, 1));
  ASSERT_EQ(host.dbf().dbfUnlock(area, 3), 1);
  EXPECT_FALSE(test::rangeLocked(path, 0x40000000 + 2 * 50 + header, 1));

  // The layout stays with the open table: a production index opened or
  // closed later does not move its locks.
  area->productionIndexOpen = 1;
  ASSERT_EQ(host.dbf().dbfLock(area, &lock), 1);
  EXPECT_TRUE(test::rangeLocked(path, 0x40000000 + 2 * 50 + header, 1));
  ASSERT_EQ(host.dbf().dbfUnlock(area, 3), 1);
  host.dbf().dbfClose(area);

  area = host.open(path, "LOCKS", true);
  ASSERT_NE(area, nullptr);
  // This area was reopened and its flag set before its first lock, so record 3 now sits at
  // 0x7FFFFFFE − 3.
  area->productionIndexOpen = 1;  // as an open with the production index leaves it
  ASSERT_EQ(host.dbf().dbfLock(area, &lock), 1);
  EXPECT_TRUE(test::rangeLocked(path, 0x7FFFFFFE - 3, 1));
  lock.method = MXE_LOCK_FILE;
  ASSERT_EQ(host.dbf().dbfLock(area, &lock), 1);
  // The file lock spans 0x7FFFFFFE / 51 bytes, the record length 50 plus one, ending at 0x7FFFFFFE
  // − 1. The header byte 0x7FFFFFFE itself is left free. Record 3's byte lies inside that span.
  const uint64_t length = 0x7FFFFFFE / 51;
  EXPECT_TRUE(test::rangeLocked(path, 0x7FFFFFFE - length, 1));
  EXPECT_TRUE(test::rangeLocked(path, 0x7FFFFFFE - 1, 1));
  EXPECT_FALSE(test::rangeLocked(path, 0x7FFFFFFE, 1));
  // An unlock of record 0 releases the file lock and every record lock together.
  ASSERT_EQ(host.dbf().dbfUnlock(area, 0), 1);
  EXPECT_FALSE(test::rangeLocked(path, 0x7FFFFFFE - length, length));
}

TEST(DriverFoxProLocks, LockListAndSingleLockFollowTheirRules) {
  test::DriverHost host("libmxecdx7.so");
  test::TempFolder folder;
  const std::string path = folder.file("list.dbf");
  WORKAREA* made = host.create(path, "MADE", {{"A", MXE_VT_STRING, 0, 9, 0}});
  ASSERT_NE(made, nullptr);
  for (int i = 0; i < 8; ++i) host.dbf().dbfAppend(made, 0);
  host.dbf().dbfClose(made);
  WORKAREA* area = host.open(path, "LIST", true);
  ASSERT_NE(area, nullptr);
  // The flag is set before this area takes any lock, so records 5 and 6 are locked at 0x7FFFFFFE −
  // 5 and 0x7FFFFFFE − 6.
  area->productionIndexOpen = 1;
  DBLOCKINFO lock{};
  lock.method = MXE_LOCK_RECORD;
  for (int32_t r : {5, 6}) {
    lock.recNo = r;
    ASSERT_EQ(host.dbf().dbfLock(area, &lock), 1);
  }
  DBLOCKINFO count{};
  count.method = MXE_LOCK_COUNT;
  host.dbf().dbfLock(area, &count);
  EXPECT_EQ(count.count, 2);
  int32_t small[1];
  DBLOCKINFO list{};
  list.method = MXE_LOCK_LIST;
  list.list = small;
  list.count = 1;
  host.clearErrors();
  EXPECT_EQ(host.dbf().dbfLock(area, &list), 0);  // two numbers never go into one cell
  EXPECT_EQ(host.errorNumbers(), std::vector<int32_t>{3050});
  int32_t cells[4] = {};
  list.list = cells;
  list.count = 4;
  // With room for four cells the list succeeds and holds the two records, 5 then 6.
  EXPECT_EQ(host.dbf().dbfLock(area, &list), 1);
  EXPECT_EQ(cells[0], 5);
  EXPECT_EQ(cells[1], 6);
  DBLOCKINFO test{};
  test.method = MXE_LOCK_TEST;
  test.recNo = 6;
  EXPECT_EQ(host.dbf().dbfLock(area, &test), 1);  // held by this area
  test.recNo = 7;
  // Record 7 was never locked by this area, so the test answers 0.
  EXPECT_EQ(host.dbf().dbfLock(area, &test), 0);
  ASSERT_EQ(host.dbf().dbfUnlock(area, 5), 1);
  // Unlocking record 5 frees only its byte, and record 6 keeps its lock.
  EXPECT_FALSE(test::rangeLocked(path, 0x7FFFFFFE - 5, 1));
  EXPECT_TRUE(test::rangeLocked(path, 0x7FFFFFFE - 6, 1));
  // Record 0 releases the rest, and the count then drops to 0.
  ASSERT_EQ(host.dbf().dbfUnlock(area, 0), 1);
  EXPECT_FALSE(test::rangeLocked(path, 0x7FFFFFFE - 6, 1));
  host.dbf().dbfLock(area, &count);
  EXPECT_EQ(count.count, 0);
}

}  // namespace
}  // namespace mxe::cdx

namespace mxe::cdx {
namespace {

TEST(DriverFoxProLocks, SharedFilesOfAnUnlockableHostTakeNoLocks) {
  test::DriverHost host("libmxecdx7.so");
  test::TempFolder folder;
  const std::string path = folder.file("open2.dbf");
  WORKAREA* made = host.create(path, "MADE", {{"A", MXE_VT_STRING, 0, 9, 0}});
  ASSERT_NE(made, nullptr);
  host.dbf().dbfAppend(made, 0);
  host.dbf().dbfClose(made);
  WORKAREA* area = host.open(path, "OPEN2", true, false, 2);
  ASSERT_NE(area, nullptr);
  DBLOCKINFO lock{};
  lock.method = MXE_LOCK_RECORD;
  lock.recNo = 1;
  // The lock call reports success, yet record 1's byte at 0x40000000 + 65 stays free.
  EXPECT_EQ(host.dbf().dbfLock(area, &lock), 1);
  EXPECT_FALSE(test::rangeLocked(path, 0x40000000 + 32 + 32 + 1, 1));
  // The append succeeds, and a later open counts two records.
  EXPECT_EQ(host.dbf().dbfAppend(area, 0), 0);
  host.dbf().dbfClose(area);
  int32_t count = 0;
  WORKAREA* again = host.open(path, "AGAIN");
  host.dbf().dbfRecCount(again, &count);
  EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace mxe::cdx
