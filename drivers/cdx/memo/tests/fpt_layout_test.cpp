// Byte for byte: the file header of new memo files, the memo header and
// data of a written memo, the content header, and memo references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "fpt_test_support.h"
#include "memo_pointer.h"
#include "os/endian.h"

namespace mxe::cdx::fpt::test {
namespace {

// Copies count bytes starting at from; the caller keeps that range inside the vector.
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  return {bytes.begin() + from, bytes.begin() + from + count};
}

TEST(FptLayout, NewFileHeaderAndFirstMemo) {
  MemoFixture memo(64);
  std::vector<uint8_t> bytes = memo.bytes();
  ASSERT_EQ(bytes.size(), 512u);
  // Bytes 0 to 3 give the next free block and 4 to 7 the block size, both big-endian: 512 / 64 = 8
  // and 0x40 = 64.
  EXPECT_EQ(slice(bytes, 0, 8), (std::vector<uint8_t>{0, 0, 0, 8, 0, 0, 0, 0x40}));
  EXPECT_EQ(std::count(bytes.begin() + 8, bytes.end(), 0), 504);

  ASSERT_EQ(memo.file.write(memo.field(), bytesOf("0123456789"), false, nullptr), WriteResult::FieldChanged);
  bytes = memo.bytes();
  // The 10-byte memo adds its 8-byte header plus data, and the file is not padded to the end of
  // the block.
  ASSERT_EQ(bytes.size(), 512u + 18);
  EXPECT_EQ(slice(bytes, 0, 8), (std::vector<uint8_t>{0, 0, 0, 9, 0, 0, 0, 0x40}));
  // The memo header holds 1 for this text memo, then the data length, both big-endian.
  EXPECT_EQ(slice(bytes, 512, 8), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 10}));
  EXPECT_EQ(std::string(bytes.begin() + 520, bytes.end()), "0123456789");
  // The record's decimal reference is right-aligned in its 10 bytes.
  EXPECT_EQ(std::string(memo.record.begin(), memo.record.end()), "         8");
}

TEST(FptLayout, FirstFreeBlockFollowsTheBlockSize) {
  struct Case {
    uint32_t blockSize;
    uint32_t firstFree;
  } cases[] = {{1, 512}, {32, 16}, {64, 8}, {512, 1}, {1024, 1}, {16384, 1}};
  for (const Case& c : cases) {
    MemoFixture memo(c.blockSize);
    const std::vector<uint8_t> bytes = memo.bytes();
    EXPECT_EQ(os::load_be32(bytes.data()), c.firstFree) << c.blockSize;
    EXPECT_EQ(os::load_be32(bytes.data() + 4), c.blockSize) << c.blockSize;
    EXPECT_EQ(memo.file.nextFreeBlock(), c.firstFree);
  }
}

TEST(FptLayout, CreateOverwritesAnOldFileAndReopens) {
  MemoFixture memo(64);
  ASSERT_EQ(memo.file.write(memo.field(), bytesOf(std::string(300, 'x')), false, nullptr), WriteResult::FieldChanged);
  // Recreating on the same storage cuts the file back to the 512-byte header, whatever the old
  // content or the new block size.
  FptFile fresh = FptFile::create(*memo.storage, 1024, false);
  EXPECT_EQ(memo.bytes().size(), 512u);
  FptFile reopened = FptFile::open(*memo.storage, false);
  EXPECT_EQ(reopened.blockSize(), 1024u);
  EXPECT_EQ(reopened.nextFreeBlock(), 1u);
}

TEST(FptLayout, ContentHeaderBytes) {
  const ContentHeader picture = makeContentHeader(MemoKind::Picture, 0x01020304);
  // The length 0x01020304 is stored in bytes 12 to 15 low byte first, as 4, 3, 2, 1.
  const uint8_t expected[16] = {'@', 'Z', 'O', 'R', 'P', 'I', 'C', '@', 0, 0x1A, 0x0B, 0x0C, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(picture.data(), expected, 16), 0);
  const ContentHeader blob = makeContentHeader(MemoKind::Blob, 5);
  EXPECT_EQ(std::string(blob.begin(), blob.begin() + 8), "@R_BLOB@");
  const auto parsed = parseContentHeader(blob.data(), blob.size());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->kind, MemoKind::Blob);
  EXPECT_EQ(parsed->length, 5u);
  // Fifteen bytes are one short of a content header, so parsing gives nothing.
  EXPECT_FALSE(parseContentHeader(blob.data(), 15));
}

TEST(FptLayout, MemoReferencesInRecords) {
  struct Case {
    std::string field;
    bool binary;
    uint32_t block;
  } cases[] = {
      {"         8", false, 8},    {"      1234", false, 1234},  {"          ", false, 0},
      {"         0", false, 0},    {"4294967295", false, 4294967295u}, {"9999999999", false, 0},
      {"abc       ", false, 0},    {std::string("\x08\0\0\0", 4), true, 8},
      {"    ", true, 0},           {std::string("\0\0\0\0", 4), true, 0},
      {std::string("\x01\x02\x03\x04", 4), true, 0x04030201},
  };
  // Decimal text above 32 bits or not a number reads as block 0, as blanks do; binary references
  // are little-endian, and four blank bytes read as 0, not as 0x20202020.
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.field.data());
    EXPECT_EQ(memoBlock(ConstMemoField(bytes, uint16_t(c.field.size()), c.binary)), c.block) << c.field;
  }
}

TEST(FptLayout, MemoReferencesWritten) {
  std::string text(10, '?');
  MemoField decimal{reinterpret_cast<uint8_t*>(text.data()), 10, false};
  // 4294967295 takes all ten digits; smaller numbers are padded with leading blanks.
  ASSERT_TRUE(setMemoBlock(decimal, 4294967295u));
  EXPECT_EQ(text, "4294967295");
  ASSERT_TRUE(setMemoBlock(decimal, 9));
  EXPECT_EQ(text, "         9");
  std::string binary(4, '?');
  ASSERT_TRUE(setMemoBlock({reinterpret_cast<uint8_t*>(binary.data()), 4, true}, 0x0A0B0C0D));
  EXPECT_EQ(binary, "\x0D\x0C\x0B\x0A");
  std::string narrow(3, ' ');
  // A three-byte field cannot hold 1234, so setMemoBlock returns false and leaves the field
  // unchanged.
  EXPECT_FALSE(setMemoBlock({reinterpret_cast<uint8_t*>(narrow.data()), 3, false}, 1234));
  EXPECT_EQ(narrow, "   ");
}

TEST(FptLayout, MemoFileBesideTheTable) {
  mxe::test::TempFolder folder;
  EXPECT_EQ(memoFileName(folder.file("kunden.dbf")), folder.file("kunden.fpt"));
  // With no memo file present, the extension follows the case of the table's extension.
  EXPECT_EQ(memoFileName(folder.file("KUNDEN.DBF")), folder.file("KUNDEN.FPT"));
  std::ofstream(folder.file("Kunden.Fpt")) << "";
  // An existing file whose name differs only in case is used as it is.
  EXPECT_EQ(memoFileName(folder.file("KUNDEN.DBF")), folder.file("Kunden.Fpt"));
}

}  // namespace
}  // namespace mxe::cdx::fpt::test
