// Damaged memo files: refused with their error numbers, nothing read from
// beyond the end of the file, and nothing written over the file header.
#include <gtest/gtest.h>

#include <random>

#include "fpt_test_support.h"
#include "os/byte_range_lock.h"
#include "os/endian.h"

namespace mxe::cdx::fpt::test {
namespace {

// Runs the call and returns the number of the FptError it throws, or 0 when it returns normally;
// any other exception passes through and fails the test.
int32_t errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const FptError& e) {
    return e.number();
  }
  return 0;
}

// Patches the file on disk through a second handle opened with DenyNone, so damage can be made
// while the fixture's own handle stays open and without going through FptFile.
void writeBytes(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  os::File file = os::File::open(path, os::Access::ReadWrite, os::Share::DenyNone);
  file.writeAt(offset, bytes.data(), bytes.size());
}

TEST(FptDamaged, HeadersThatCannotServeAreRefusedOnOpen) {
  MemoFixture memo(64);
  ASSERT_EQ(memo.file.write(memo.field(), bytesOf("kept"), false, nullptr), WriteResult::FieldChanged);
  // Bytes 4 to 7 of the file header hold the block size, so this sets it to 0; open must refuse it
  // and, as the next check shows, leave the file as it was.
  writeBytes(memo.path, 4, {0, 0, 0, 0});
  const std::vector<uint8_t> damaged = memo.bytes();
  EXPECT_EQ(errorOf([&] { FptFile::open(*memo.storage, true, memo.path); }), kErrMemoFormat);
  EXPECT_EQ(memo.bytes(), damaged);

  // Five bytes are too few for the 8-byte file header, so open fails on the read rather than on
  // the format; an empty file fails the same way.
  memo.storage->truncate(5);
  EXPECT_EQ(errorOf([&] { FptFile::open(*memo.storage, true, memo.path); }), kErrMemoRead);
  memo.storage->truncate(0);
  EXPECT_EQ(errorOf([&] { FptFile::open(*memo.storage, true, memo.path); }), kErrMemoRead);
  // A block size of 0 is refused by create as well.
  EXPECT_EQ(errorOf([&] { FptFile::create(*memo.storage, 0, true, memo.path); }), kErrMemoBlockSize);
}

TEST(FptDamaged, LengthsPastTheEndOfTheFile) {
  MemoFixture memo(64);
  ASSERT_EQ(memo.file.write(memo.field(), bytesOf(std::string(100, 't')), false, nullptr), WriteResult::FieldChanged);
  // With 64-byte blocks the 100-byte memo starts at block 8: its memo header is at 512 to 519 and
  // its data from 520, so cutting at 570 keeps only 50 bytes of data.
  memo.storage->truncate(512 + 8 + 50);  // the memo's last 50 bytes are gone
  EXPECT_EQ(errorOf([&] { memo.file.readText(memo.field(), 0, nullptr); }), kErrMemoRead);
  EXPECT_EQ(errorOf([&] { memo.file.readBinary(memo.field(), true); }), kErrMemoRead);
  // binaryKind reads only the memo header, which is still whole, so it reports a text memo while
  // the full readers fail.
  EXPECT_EQ(memo.file.binaryKind(memo.field()), 2);
  uint8_t buffer[200];
  // The data read stops at the end of the file: 570 minus 520 leaves 50 bytes, not 100.
  EXPECT_EQ(memo.file.readBlock(8, buffer, sizeof buffer, false), 50u);

  // A length field of 0xFFFFFFFF sizes nothing.
  writeBytes(memo.path, 516, {0xFF, 0xFF, 0xFF, 0xFF});
  // Offset 516 is the length field of the memo header at 512; readText refuses that length as too
  // long, while both binary reads fail to read it.
  EXPECT_EQ(errorOf([&] { memo.file.readText(memo.field(), 0, nullptr); }), kErrMemoTooLong);
  EXPECT_EQ(errorOf([&] { memo.file.readBinary(memo.field(), true); }), kErrMemoRead);
  EXPECT_EQ(errorOf([&] { memo.file.readBinary(memo.field(), false); }), kErrMemoRead);

  // The memo header itself cut short.
  memo.storage->truncate(512 + 5);
  // Only 5 of the 8 memo header bytes remain; readBinary reports kErrFileRead here while readText
  // and kindOf report kErrMemoRead.
  EXPECT_EQ(errorOf([&] { memo.file.readText(memo.field(), 0, nullptr); }), kErrMemoRead);
  EXPECT_EQ(errorOf([&] { memo.file.readBinary(memo.field(), true); }), kErrFileRead);
  EXPECT_EQ(errorOf([&] { memo.file.kindOf(8); }), kErrMemoRead);
}

TEST(FptDamaged, ContentLengthBeyondTheMemo) {
  MemoFixture memo(64);
  const ContentHeader header = makeContentHeader(MemoKind::Blob, 4);
  ASSERT_EQ(memo.file.writeBinary(memo.field(), &header, bytesOf("abcd")), WriteResult::FieldChanged);
  // The 16-byte content header starts at 520 and keeps its length low byte first in bytes 12 to
  // 15, so 0x00, 0x10, 0, 0 claims 0x1000 = 4096 while the memo holds only 20 bytes.
  writeBytes(memo.path, 520 + 12, {0x00, 0x10, 0, 0});  // claims 4096 bytes
  // A claimed length beyond the memo makes binaryKind and binaryLength report nothing instead of
  // throwing.
  EXPECT_EQ(memo.file.binaryKind(memo.field()), 0);
  EXPECT_EQ(memo.file.binaryLength(memo.field()), 0u);
  EXPECT_EQ(errorOf([&] { memo.file.readBinary(memo.field(), false); }), kErrMemoRead);
}

TEST(FptDamaged, ReferencesBeyondTheFileFindNothing) {
  MemoFixture memo(64);
  // The fixture's file is 512 bytes, so block 100 lies past its end; 0xFFFFFFFF times 64 needs
  // more than 32 bits.
  for (uint32_t block : {100u, 0xFFFFFFFFu}) {
    EXPECT_EQ(memo.file.kindOf(block), MemoKind::None);
    EXPECT_FALSE(memo.file.readText(block, 0, nullptr));
    EXPECT_FALSE(memo.file.readBinary(block, true));
    uint8_t buffer[8];
    EXPECT_EQ(memo.file.readBlock(block, buffer, sizeof buffer, false), 0u);
  }
}

TEST(FptDamaged, NoMemoIsWrittenOverTheFileHeader) {
  MemoFixture memo(64);
  // Bytes 0 to 3 of the file header hold the next free block, and block 0 would put the memo on
  // the header itself.
  writeBytes(memo.path, 0, {0, 0, 0, 0});  // next free block 0
  const std::vector<uint8_t> before = memo.bytes();
  EXPECT_EQ(errorOf([&] { memo.file.write(memo.field(), bytesOf("text"), false, nullptr); }), kErrMemoFormat);
  EXPECT_EQ(memo.bytes(), before);
  // The record's reference stays blank, because the write failed before setting it.
  EXPECT_EQ(memo.record, std::vector<uint8_t>(10, ' '));
  // The lock byte was released on the way out.
  EXPECT_TRUE(os::tryLockRange(memo.storage->file(), kMemoLockOffset, 1));
  // Releases the test's own lock so the fixture is not left holding it.
  os::unlockRange(memo.storage->file(), kMemoLockOffset, 1);
}

TEST(FptDamaged, NextFreeBlockBehindTheEndDoesNotOverwriteMemos) {
  MemoFixture memo(64);
  ASSERT_EQ(memo.file.write(memo.field(), bytesOf("first memo"), false, nullptr), WriteResult::FieldChanged);
  // "first memo" fits in block 8 alone (10 + 8 bytes), so the file ends at 530, inside block 8,
  // and the header is turned back to point at that block.
  writeBytes(memo.path, 0, {0, 0, 0, 8});  // points at the first memo again
  std::vector<uint8_t> second(10, ' ');
  ASSERT_EQ(memo.file.write({second.data(), 10, false}, bytesOf("second"), false, nullptr), WriteResult::FieldChanged);
  // The second memo lands at block 9, the first block past the file's end, not at the stale block
  // 8.
  EXPECT_EQ(memoBlock(ConstMemoField(second.data(), 10, false)), 9u);
  EXPECT_EQ(memo.file.readText(memo.field(), 0, nullptr), "first memo");
  EXPECT_EQ(memo.file.readText(9, 0, nullptr), "second");
}

TEST(FptDamaged, TextsAboveTheMaximumAreRefused) {
  MemoFixture memo(512);
  // 65519 bytes are written without complaint, but readText refuses them; 65518 reads back in the
  // size test.
  ASSERT_EQ(memo.file.write(memo.field(), bytesOf(std::string(65519, 'x')), false, nullptr),
            WriteResult::FieldChanged);
  EXPECT_EQ(errorOf([&] { memo.file.readText(memo.field(), 0, nullptr); }), kErrMemoTooLong);
}

TEST(FptDamaged, RandomFilesNeverCrashTheReaders) {
  // A fixed seed makes every run see the same 40 files.
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    MemoFixture memo(64);
    std::vector<uint8_t> bytes(512 + random() % 2000);
    // A quarter of the bytes are random; the rest come from the twelve bytes that also open the
    // picture content header, so content-header signatures turn up often.
    for (uint8_t& b : bytes) b = uint8_t(random() % 4 == 0 ? random() : "@ZORPIC@\0\x1A\x0B\x0C"[random() % 12]);
    // The block size is forced into 1 to 200 because a size of 0 is refused at open.
    os::store_be32(bytes.data() + 4, 1 + random() % 200);  // any block size but 0
    writeBytes(memo.path, 0, bytes);
    FptFile file = FptFile::open(*memo.storage, true, memo.path);
    for (uint32_t block = 0; block < 60; ++block) {
      // An FptError only ends this block's round of calls; anything else, or a crash, fails the
      // test.
      try {
        file.kindOf(block);
        file.binaryLength(block);
        file.readText(block, 12, nullptr);
        file.readBinary(block, false);
        file.readBinary(block, true);
        file.pictureBitmap(block);
        uint8_t buffer[100];
        file.readBlock(block, buffer, sizeof buffer, true);
      } catch (const FptError&) {
      }
    }
  }
}

}  // namespace
}  // namespace mxe::cdx::fpt::test
