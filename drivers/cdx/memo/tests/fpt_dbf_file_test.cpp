// The memo file through the driver's own file objects: direct for shared
// tables, through the block cache for exclusive ones, with the task's lock
// time-out.
#include <gtest/gtest.h>

#include "dbf_file_storage.h"
#include "fpt_test_support.h"
#include "os/byte_range_lock.h"

namespace mxe::cdx::fpt::test {
namespace {

using namespace mxe::driver;

TEST(FptDbfFile, MemosThroughSharedAndCachedFileObjects) {
  // Zeroed task state; its lockTimeout is set to 1 further down for the lock test.
  TASKSTATE task{};
  mxe::test::TempFolder folder;
  const std::string path = memoFileName(folder.file("table.dbf"));
  std::vector<uint8_t> record(10, ' ');
  MemoField field{record.data(), 10, false};
  {
    DbfFile* created = fioOpen(&task, path, kOpenCreate | kOpenQuiet, 0);
    ASSERT_NE(created, nullptr);
    DbfFileStorage storage(&task, created);
    FptFile memo = FptFile::create(storage, 64, false, path);
    ASSERT_EQ(memo.write(field, bytesOf(std::string(300, 'c')), false, nullptr), WriteResult::FieldChanged);
    // The cache is flushed before closing so the memo is on disk for the size check.
    fioCacheFlush(created, true);
    fioClose(created);
  }
  // 300 bytes of data plus the 8-byte memo header follow the 512-byte file header; the last block
  // is not padded out to 64 bytes.
  EXPECT_EQ(mxe::test::readFile(path).size(), 512u + 308);

  DbfFile* exclusive = fioOpen(&task, path, kOpenExclusive | kOpenQuiet, 0);
  ASSERT_NE(exclusive, nullptr);
  // An exclusive open gives a cached file object, so this part goes through the block cache.
  ASSERT_EQ(exclusive->kind, FileKind::CachedExclusive);
  {
    DbfFileStorage storage(&task, exclusive);
    FptFile memo = FptFile::open(storage, false, path);
    EXPECT_EQ(memo.readText(field, 0, nullptr), std::string(300, 'c'));
    // The shorter text fits the memo's five blocks, so it is rewritten in place.
    ASSERT_EQ(memo.write(field, bytesOf("short now"), false, nullptr), WriteResult::FieldChanged);
    EXPECT_EQ(memo.readText(field, 0, nullptr), "short now");
  }
  fioCacheFlush(exclusive, true);
  fioClose(exclusive);

  DbfFile* shared = fioOpen(&task, path, kOpenShared | kOpenQuiet, 0);
  ASSERT_NE(shared, nullptr);
  DbfFileStorage storage(&task, shared);
  FptFile memo = FptFile::open(storage, true, path);
  // The shared handle sees the exclusive handle's rewrite because it was flushed before the close.
  EXPECT_EQ(memo.readText(field, 0, nullptr), "short now");

  // Another handle holds the lock byte: the write gives up after the task's time-out.
  auto other = openStorage(path);
  ASSERT_TRUE(os::lockRange(other->file(), kMemoLockOffset, 1, 0));
  task.lockTimeout = 1;
  // The write returns Failed rather than throwing.
  EXPECT_EQ(memo.write(field, bytesOf(std::string(500, 'n')), false, nullptr), WriteResult::Failed);
  os::unlockRange(other->file(), kMemoLockOffset, 1);
  // Once the byte is free the same write succeeds; 500 + 8 bytes no longer fit the five blocks the
  // memo held, so it moves.
  ASSERT_EQ(memo.write(field, bytesOf(std::string(500, 'n')), false, nullptr), WriteResult::FieldChanged);
  EXPECT_EQ(memo.readText(field, 0, nullptr), std::string(500, 'n'));
  fioClose(shared);
}

}  // namespace
}  // namespace mxe::cdx::fpt::test
