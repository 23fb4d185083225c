// The NZR lock positions and the NZR driver's own table versions.
#include <gtest/gtest.h>

#include <cstring>

#include "nzr_lock_scheme.h"
#include "os/endian.h"
#include "test_host.h"

namespace mxe::nzr {
namespace {

// Record n locks the one byte at 1,000,000,000 + n, so record 12345 gives 1000012345. The header
// lock sits at the base itself, and the file lock covers 1,000,000,000 bytes from the base. The
// other arguments shown do not move these offsets.
TEST(DriverNzrLocks, Positions) {
  const NzrLockScheme scheme;
  EXPECT_EQ(scheme.recordRange(1, 50, 1000, false).offset, 1000000001u);
  EXPECT_EQ(scheme.recordRange(12345, 50, 1000, true).offset, 1000012345u);
  EXPECT_EQ(scheme.recordRange(1, 50, 1000, false).length, 1u);
  EXPECT_EQ(scheme.headerRange(false).offset, 1000000000u);
  EXPECT_EQ(scheme.fileRange(50, false).offset, 1000000000u);
  EXPECT_EQ(scheme.fileRange(50, false).length, 1000000000u);
}

// This checks real byte-range locks on the file. Locking record 4 holds byte 1000000004 but not
// the base. A file lock holds the base through 1999999999 but neither neighbour. Unlocking then
// frees the whole range.
TEST(DriverNzrLocks, TheLibraryLocksTheBytesOtherProgramsLookAt) {
  test::DriverHost host("libmxenzr7.so");
  test::TempFolder folder;
  const std::string path = folder.file("n.dbf");
  WORKAREA* made = host.create(path, "MADE", {{"A", MXE_VT_STRING, 0, 9, 0}});
  ASSERT_NE(made, nullptr);
  // Four blank records are appended so that record 4 exists before the file is reopened.
  for (int i = 0; i < 4; ++i) host.dbf().dbfAppend(made, 0);
  host.dbf().dbfClose(made);
  WORKAREA* area = host.open(path, "N", true);
  ASSERT_NE(area, nullptr);
  DBLOCKINFO lock{};
  lock.method = MXE_LOCK_RECORD;
  lock.recNo = 4;
  ASSERT_EQ(host.dbf().dbfLock(area, &lock), 1);
  EXPECT_TRUE(test::rangeLocked(path, 1000000004, 1));
  EXPECT_FALSE(test::rangeLocked(path, 1000000000, 1));
  lock.method = MXE_LOCK_FILE;
  ASSERT_EQ(host.dbf().dbfLock(area, &lock), 1);
  EXPECT_TRUE(test::rangeLocked(path, 1000000000, 1));
  EXPECT_TRUE(test::rangeLocked(path, 1999999999, 1));
  EXPECT_FALSE(test::rangeLocked(path, 2000000000, 1));
  EXPECT_FALSE(test::rangeLocked(path, 999999999, 1));
  ASSERT_EQ(host.dbf().dbfUnlock(area, 0), 1);
  EXPECT_FALSE(test::rangeLocked(path, 1000000000, 1000000000));
}

// The area returned by create is used directly. Locking record 1 reports success, yet byte
// 1000000001 stays free, and a test probe of record 2 returns 0.
TEST(DriverNzrLocks, ExclusiveTablesTakeNoLocks) {
  test::DriverHost host("libmxenzr7.so");
  test::TempFolder folder;
  const std::string path = folder.file("x.dbf");
  WORKAREA* area = host.create(path, "X", {{"A", MXE_VT_STRING, 0, 9, 0}});
  ASSERT_NE(area, nullptr);
  host.dbf().dbfAppend(area, 0);
  DBLOCKINFO lock{};
  lock.method = MXE_LOCK_RECORD;
  lock.recNo = 1;
  EXPECT_EQ(host.dbf().dbfLock(area, &lock), 1);
  EXPECT_FALSE(test::rangeLocked(path, 1000000001, 1));
  DBLOCKINFO probe{};
  probe.method = MXE_LOCK_TEST;
  probe.recNo = 2;
  EXPECT_EQ(host.dbf().dbfLock(area, &probe), 0);
}

TEST(DriverNzrLocks, NzrVersionsAndName) {
  test::DriverHost host("libmxenzr7.so");
  test::TempFolder folder;
  uint8_t name[32];
  host.dbf().dbfSysName(nullptr, name);
  EXPECT_STREQ(reinterpret_cast<char*>(name), "ZORNZR 4.00.xx");
  // This builds a 65-byte table: a 32-byte header, one 32-byte field descriptor, and the 0x0D
  // terminator. Offset 8 holds the header length (65) and offset 10 the record length (5: one flag
  // byte plus field "A", type 'C', width 4).
  std::vector<uint8_t> table(32 + 32 + 1, 0);
  os::store_le16(table.data() + 8, uint16_t(table.size()));
  os::store_le16(table.data() + 10, 5);
  std::memcpy(table.data() + 32, "A", 1);
  table[32 + 11] = 'C';
  table[32 + 16] = 4;
  table[64] = 0x0D;
  struct Case {
    uint8_t version;
    bool dbtAllowed;
    bool opens;
  } cases[] = {{0x03, false, true},  {0xE5, false, true}, {0x30, false, false}, {0xF5, false, false},
               {0x83, false, false}, {0x83, true, true},  {0x86, true, true}};
  for (const Case& c : cases) {
    table[0] = c.version;
    const std::string path = folder.file("v.dbf");
    // Each case rewrites the same file with only the version byte changed. An opened area is
    // closed before the next rewrite.
    test::writeFile(path, table);
    host.task().allowDbtTables = c.dbtAllowed;
    WORKAREA* area = host.open(path, "V");
    EXPECT_EQ(area != nullptr, c.opens) << std::hex << int(c.version);
    if (area) host.dbf().dbfClose(area);
  }
}

}  // namespace
}  // namespace mxe::nzr
