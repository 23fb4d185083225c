// The file layer: shared objects, the block cache of exclusive files and names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "file/dbf_file.h"
#include "file/file_names.h"
#include "test_host.h"

namespace mxe::driver {
namespace {

// Each test gets a fresh default task state and its own temporary folder, so paths built with
// folder.file never collide between tests.
class DriverFile : public ::testing::Test {
 protected:
  TASKSTATE task{};
  test::TempFolder folder;
};

TEST_F(DriverFile, OpensOfOneTaskShareAnObjectAndExclusiveOpensHappenOnce) {
  const std::string path = folder.file("a.dbf");
  test::writeFile(path, std::vector<uint8_t>(100, 'x'));
  DbfFile* first = fioOpen(&task, path, kOpenShared | kOpenQuiet, 0);
  // A second shared open of the same path by the same task returns the same object and raises
  // refCount to 2 instead of opening the file again.
  DbfFile* second = fioOpen(&task, path, kOpenShared | kOpenQuiet, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->refCount, 2);
  EXPECT_EQ(first->kind, FileKind::Direct);
  // Closing drops one reference; the object stays usable through second, so its size can still be
  // read.
  EXPECT_EQ(fioClose(first), 0);
  EXPECT_EQ(fioFileSize(second), 100);
  EXPECT_EQ(fioClose(second), 0);
  EXPECT_EQ(fioClose(second), -1);  // no longer known

  // Once every reference is gone the path can be opened exclusively, which puts the file behind
  // the block cache.
  DbfFile* exclusive = fioOpen(&task, path, kOpenExclusive | kOpenQuiet, 0);
  ASSERT_NE(exclusive, nullptr);
  EXPECT_EQ(exclusive->kind, FileKind::CachedExclusive);
  // A second exclusive open fails even from the owning task, and a task with another taskId cannot
  // open the file shared either.
  EXPECT_EQ(fioOpen(&task, path, kOpenExclusive | kOpenQuiet, 0), nullptr);
  TASKSTATE other{};
  other.taskId = 7;
  EXPECT_EQ(fioOpen(&other, path, kOpenShared | kOpenQuiet, 0), nullptr);
  fioClose(exclusive);
  // With 2 as the last argument, a shared open yields the CachedUnlocked kind rather than Direct.
  DbfFile* unlockable = fioOpen(&task, path, kOpenShared | kOpenQuiet, 2);
  ASSERT_NE(unlockable, nullptr);
  EXPECT_EQ(unlockable->kind, FileKind::CachedUnlocked);
  fioClose(unlockable);
}

TEST_F(DriverFile, TheBlockCacheEvictsTheOldestBlockAndWritesItCutAtTheFileLength) {
  const std::string path = folder.file("big.dat");
  // 501 full 1024-byte blocks plus a 300-byte tail, so the file ends partway into block 501.
  const size_t length = 501 * 1024 + 300;
  test::writeFile(path, std::vector<uint8_t>(length, '.'));
  DbfFile* file = fioOpen(&task, path, kOpenExclusive | kOpenQuiet, 0);
  ASSERT_NE(file, nullptr);
  // Change the last, partial block first, then load 500 other blocks.
  fioSeek(file, int64_t(length - 10), 0);
  // The ten bytes land in the tail block and end exactly at the file's length.
  ASSERT_EQ(fioWrite(file, "0123456789", 10), 10);
  EXPECT_EQ(test::readFile(path)[length - 1], '.');  // still only in the cache
  uint8_t byte;
  // Reading one byte from each of blocks 0 to 499 brings in 500 other blocks; the test counts on
  // that pushing the dirty tail block out, written back without padding the file past its length.
  for (int block = 0; block < 500; ++block) {
    fioSeek(file, block * 1024, 0);
    ASSERT_EQ(fioRead(file, &byte, 1), 1);
  }
  std::vector<uint8_t> disk = test::readFile(path);
  ASSERT_EQ(disk.size(), length);
  EXPECT_EQ(std::string(disk.end() - 10, disk.end()), "0123456789");
  fioClose(file);
}

TEST_F(DriverFile, AppendsPastTheCacheReachTheDiskIntactInOrder) {
  // 700 blocks and a partial one written sequentially: the oldest dirty
  // blocks go back to the disk in runs while the rest stay cached.
  const std::string path = folder.file("append.dat");
  test::writeFile(path, {});
  DbfFile* file = fioOpen(&task, path, kOpenExclusive | kOpenQuiet, 0);
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> expected;
  // 700*1024/90 is 7964, and 3 more makes 7967 records of 90 bytes, 717030 bytes in all: 700 full
  // blocks and 230 bytes.
  for (int record = 0; record < 700 * 1024 / 90 + 3; ++record) {
    std::vector<uint8_t> bytes(90, uint8_t('A' + record % 26));
    // The first byte carries the record number modulo 256, so a run written out of order or twice
    // would not match expected.
    bytes[0] = uint8_t(record);
    ASSERT_EQ(fioWrite(file, bytes.data(), bytes.size()), 90);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  const std::vector<uint8_t> early = test::readFile(path);
  ASSERT_GE(early.size(), 150u * 1024);  // evicted runs are on disk already
  // Whatever is already on disk must be an exact prefix of what was written.
  EXPECT_TRUE(std::equal(early.begin(), early.end(), expected.begin()));
  fioClose(file);
  EXPECT_EQ(test::readFile(path), expected);
}

TEST_F(DriverFile, CachedWritesGrowAndCutTheFile) {
  const std::string path = folder.file("cut.dat");
  test::writeFile(path, std::vector<uint8_t>(5000, 'a'));
  DbfFile* file = fioOpen(&task, path, kOpenExclusive | kOpenQuiet, 0);
  ASSERT_NE(file, nullptr);
  // Seeking to 6000 in a 5000-byte file and writing extends it; the size already counts the cached
  // bytes.
  fioSeek(file, 6000, 0);
  fioWrite(file, "end", 3);
  EXPECT_EQ(fioFileSize(file), 6003);
  fioSeek(file, 1500, 0);
  // A zero-length write is the cut: it sets the length to the current position, 1500, and returns
  // 0.
  EXPECT_EQ(fioWrite(file, nullptr, 0), 0);
  EXPECT_EQ(fioFileSize(file), 1500);
  fioClose(file);
  EXPECT_EQ(test::readFile(path).size(), 1500u);
  // Reads stop at the end of the file.
  file = fioOpen(&task, path, kOpenExclusive | kOpenQuiet, 0);
  std::vector<uint8_t> buffer(4000);
  fioSeek(file, 1000, 0);
  // 4000 bytes are asked for at offset 1000, but the file ends at 1500, so only 500 come back.
  EXPECT_EQ(fioRead(file, buffer.data(), buffer.size()), 500);
  fioClose(file);
}

TEST_F(DriverFile, WalksThroughTheCacheReadWhatWasWrittenCachedOrNot) {
  // Record after record, as a table scan reads: the read-ahead must show
  // blocks written but not yet written back, writes made after it was read,
  // and a cut file, exactly as the slots do.
  const std::string path = folder.file("walk.dat");
  std::vector<uint8_t> expected(200 * 1024 + 500);
  // Adding i/1024 makes each 1024-byte block's pattern differ from the others, so a block read
  // from the wrong place shows.
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = uint8_t(i * 13 + i / 1024);
  test::writeFile(path, expected);
  DbfFile* file = fioOpen(&task, path, kOpenExclusive | kOpenQuiet, 0);
  ASSERT_NE(file, nullptr);
  // put writes through the driver and makes the same change to expected, growing it when the write
  // ends past its end; resize fills any gap with zeros, so later walks expect zeros there.
  auto put = [&](int64_t at, const std::string& text) {
    fioSeek(file, at, 0);
    ASSERT_EQ(fioWrite(file, text.data(), text.size()), int64_t(text.size()));
    if (expected.size() < size_t(at) + text.size()) expected.resize(size_t(at) + text.size());
    std::copy(text.begin(), text.end(), expected.begin() + at);
  };
  // walk reads 90-byte records from offset from until a short read, then checks the size and that
  // the bytes match expected from that offset to its end.
  auto walk = [&](int64_t from, const char* when) {
    constexpr size_t kRecord = 90;
    std::vector<uint8_t> got;
    fioSeek(file, from, 0);
    for (;;) {
      uint8_t record[kRecord];
      const int64_t n = fioRead(file, record, kRecord);
      ASSERT_GE(n, 0) << when;
      got.insert(got.end(), record, record + n);
      if (size_t(n) < kRecord) break;
    }
    ASSERT_EQ(fioFileSize(file), int64_t(expected.size())) << when;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + from, expected.end())) << when;
  };
  // At offset 1000 within block 50, the 44-byte text ends at 1044, crossing into block 51.
  put(50 * 1024 + 1000, "written before the walk, across a block edge");
  walk(0, "dirty block under the read-ahead");
  put(180 * 1024 + 7, "written while the read-ahead holds it");
  put(190 * 1024, "another");
  walk(170 * 1024 + 30, "written after the read-ahead");
  // The write starts 3000 bytes past the end, so the model's gap is zeros and the new tail exists
  // only in the cache when the walk reads it.
  put(int64_t(expected.size()) + 3000, "past the end, cached only");
  walk(150 * 1024, "grown");
  fioSeek(file, 120 * 1024 + 5, 0);
  // The cut falls at 120*1024+5, inside block 120, so the walk from block 100 must stop there.
  ASSERT_EQ(fioWrite(file, nullptr, 0), 0);
  expected.resize(120 * 1024 + 5);
  walk(100 * 1024, "cut");
  fioClose(file);
  // After the close, the disk file equals the model, with the cut, the grown gap and every write
  // included.
  EXPECT_EQ(test::readFile(path), expected);
  file = fioOpen(&task, path, kOpenExclusive | kOpenQuiet, 0);
  EXPECT_EQ(fioRead(file, nullptr, 0), 0);  // an empty read touches no buffer
  fioClose(file);
}

// A record rewritten again and again under one file lock (a running total)
// costs the same memory however often, and the file gets its last image.
TEST_F(DriverFile, RecordsRewrittenWhileHeldCostBoundedMemoryAndLandAsLastWritten) {
  // Records of 40 bytes; the file starts as 10 records of dots.
  constexpr size_t kRecord = 40;
  const std::string path = folder.file("held.dbf");
  std::vector<uint8_t> expected(10 * kRecord, '.');
  test::writeFile(path, expected);
  DbfFile* file = fioOpen(&task, path, kOpenShared | kOpenQuiet, 0);
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> image(kRecord);
  for (int i = 0; i < 100'000; ++i) {
    // Records 2 and 5 are rewritten in alternation, 200,000 held writes in total, and the model
    // mirrors each one.
    for (const size_t record : {2u, 5u}) {
      std::fill(image.begin(), image.end(), uint8_t('a' + (i + record) % 26));
      ASSERT_EQ(fioSeek(file, int64_t(record * kRecord), 0), int64_t(record * kRecord));
      ASSERT_EQ(fioOverwriteHeld(file, image.data(), kRecord), int64_t(kRecord));
      std::copy(image.begin(), image.end(), expected.begin() + int64_t(record * kRecord));
    }
  }
  // The held writes must not keep one piece per write: fewer than 10,000 pieces may remain.
  EXPECT_LT(file->held.pieceCount(), 10'000u) << "of 200,000 writes to two records";
  // The flush with false must succeed and leave the last image of both records on disk before the
  // close.
  EXPECT_TRUE(fioCacheFlush(file, false));
  EXPECT_EQ(test::readFile(path), expected);
  EXPECT_EQ(fioClose(file), 0);
}

TEST_F(DriverFile, OpenFailuresAreReportedByKind) {
  EXPECT_EQ(fioOpen(&task, folder.file("missing.dbf"), kOpenShared | kOpenQuiet, 0), nullptr);
  const std::string path = folder.file("exists.dbf");
  test::writeFile(path, {1, 2, 3});
  // CreateNew refuses a path that exists, while Create opens it anew with size 0, dropping its
  // three bytes.
  EXPECT_EQ(fioOpen(&task, path, kOpenCreateNew | kOpenQuiet, 0), nullptr);
  DbfFile* created = fioOpen(&task, path, kOpenCreate | kOpenQuiet, 0);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(fioFileSize(created), 0);
  fioClose(created);
}

TEST(DriverFileNames, DefaultExtensionsAndCompanions) {
  // A trailing dot means no extension: the dot is dropped and none is added.
  EXPECT_EQ(fioDefaultExt("TABLE.", ".DBF"), "TABLE");
  EXPECT_EQ(fioDefaultExt("DATA/TABLE", ".DBF"), "DATA/TABLE.DBF");
  // The dot in the folder name is not taken as an extension, and an extension given without its
  // dot gets one.
  EXPECT_EQ(fioDefaultExt("A.B/TABLE", "DBF"), "A.B/TABLE.DBF");
  // Trailing blanks are removed and the existing extension is kept.
  EXPECT_EQ(fioDefaultExt("TABLE.TXT  ", ".DBF"), "TABLE.TXT");
  test::TempFolder folder;
  const std::string table = folder.file("people.dbf");
  // With no companion on disk, its extension follows the case of the table name: lower for
  // people.dbf, upper for PEOPLE.DBF.
  EXPECT_EQ(companionFile(table, ".CDX"), folder.file("people.cdx"));
  EXPECT_EQ(companionFile(folder.file("PEOPLE.DBF"), ".CDX"), folder.file("PEOPLE.CDX"));
  test::writeFile(folder.file("People.Cdx"), {});
  // Once a companion exists in mixed case, that file's own name is returned.
  EXPECT_EQ(companionFile(table, ".CDX"), folder.file("People.Cdx"));
}

}  // namespace
}  // namespace mxe::driver

namespace mxe::driver {
namespace {

TEST(DriverFileTemporary, TemporaryFilesAreNewPrivateAndUnpredictable) {
  TASKSTATE task{};
  // Two temporary files made with the same prefix get distinct paths, both starting with zs.
  DbfFile* a = fioTempFile(&task, "zs");
  DbfFile* b = fioTempFile(&task, "zs");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->path, b->path);
  EXPECT_EQ(std::filesystem::path(a->path).filename().string().rfind("zs", 0), 0u);
  // Only the owner read and write bits may be set.
  EXPECT_EQ(std::filesystem::status(a->path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  fioWrite(a, "data", 4);
  const std::string path = a->path, other = b->path;
  fioClose(a);
  fioClose(b);
  // Closing does not delete a temporary file, since its four bytes remain, so the test removes
  // both files itself.
  EXPECT_EQ(test::readFile(path).size(), 4u);
  std::filesystem::remove(path);
  std::filesystem::remove(other);
}

TEST(DriverFileSequential, ReadsFromAnyOffsetThroughWholeBlocks) {
  test::TempFolder folder;
  const std::string path = folder.file("seq.dat");
  std::vector<uint8_t> bytes(10000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  test::writeFile(path, bytes);
  TASKSTATE task{};
  DbfFile* file = fioOpen(&task, path, kOpenShared | kOpenQuiet, 0);
  ASSERT_NE(file, nullptr);
  // Each size passed to start, 0 included, must give the same bytes.
  for (size_t size : {size_t(0), size_t(100), size_t(3000)}) {
    SequentialReader reader;
    // Reading starts at offset 1500, so 8500 bytes are available.
    ASSERT_TRUE(reader.start(file, size, 1500)) << size;
    std::vector<uint8_t> got(8000);
    // Two reads of 3333 and 4667 bytes take 8000 of them.
    ASSERT_TRUE(reader.read(got.data(), 3333)) << size;
    ASSERT_TRUE(reader.read(got.data() + 3333, 8000 - 3333)) << size;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 1500)) << size;
    uint8_t more[600];
    EXPECT_FALSE(reader.read(more, sizeof more)) << size;  // only 500 bytes are left
  }
  fioClose(file);
  // With both flags off, the name loses its folder and extension, is uppercased and is cut to
  // eight characters: CUSTOMERS2024 becomes CUSTOMER.
  EXPECT_EQ(fioBaseName("/data/Customers2024.dbf", false, false), "CUSTOMER");
  // The first flag keeps the folder and the case but still drops the extension.
  EXPECT_EQ(fioBaseName("/data/orders.dbf", true, false), "/data/orders");
  // The second flag keeps the extension, and the uppercased result is cut to eight characters, so
  // ORDERS.DBF becomes ORDERS.D.
  EXPECT_EQ(fioBaseName("/data/orders.dbf", false, true), "ORDERS.D");
}

}  // namespace
}  // namespace mxe::driver
