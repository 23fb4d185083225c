// Bounds the driver keeps where the host's buffers and handles are concerned.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "area/table_area.h"
#include "file/dbf_file.h"
#include "records/field_values.h"
#include "test_host.h"

namespace mxe::driver {
namespace {

TEST(DriverBounds, ABinaryMemoFillsNoMoreThanTheCallersBuffer) {
  WORKAREA area{};
  TASKSTATE task{};
  area.task = &task;
  TableArea& table = *attachTable(&area);
  DbfField memo;
  std::memcpy(memo.name, "PIC", 3);
  memo.type = 'M';
  memo.length = 10;
  memo.offset = 1;
  table.fields.push_back(memo);
  table.recordLength = 11;
  table.allocateBuffers();
  table.recNo = 1;
  std::vector<uint8_t> buffer(64, 0xEE);
  VALUE v{};
  v.type = MXE_VT_BLOB;
  v.data.ptr = buffer.data();
  v.memoLength = 10;  // the buffer's size as the caller states it
  ASSERT_EQ(getValue(&area, table, 1, &v, 0), 1);
  EXPECT_EQ(v.memoLength, 10);
  EXPECT_EQ(buffer[9], 9);
  EXPECT_EQ(buffer[10], 0xEE);
  v.memoLength = 0;  // no room at all: nothing is copied
  buffer.assign(64, 0xEE);
  ASSERT_EQ(getValue(&area, table, 1, &v, 0), 1);
  EXPECT_EQ(v.memoLength, 0);
  EXPECT_EQ(buffer[0], 0xEE);
  destroyTable(&area);
}

TEST(DriverBounds, LocksOnADeadHandleFailAndUnheldRangesAreNoRelease) {
  test::TempFolder folder;
  const std::string path = folder.file("l.dat");
  test::writeFile(path, {1, 2, 3});
  TASKSTATE task{};
  DbfFile* file = fioOpen(&task, path, kOpenShared | kOpenQuiet, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(fioUnlockRange(file, 5000, 1), -1);  // never locked
  EXPECT_EQ(fioLockRange(&task, file, 5000, 1), 0);
  EXPECT_EQ(fioUnlockRange(file, 5000, 1), 0);
  file->handle.close();
  EXPECT_EQ(fioLockRange(&task, file, 5000, 1), -1);  // never counted as granted
  EXPECT_EQ(fioTryLockRange(file, 5000, 1), -1);
  fioClose(file);
}

}  // namespace
}  // namespace mxe::driver
