// Text memos: round trips of every size class, rewrites in place and
// elsewhere, empty texts, cleaning, scrambling, shared writers and copies.
#include <gtest/gtest.h>

#include "fpt_test_support.h"
#include "memo_copy.h"
#include "os/byte_range_lock.h"
#include "os/endian.h"

namespace mxe::cdx::fpt::test {
namespace {

// Repeats a to z, so a byte landing in the wrong place changes the compared text.
std::string textOf(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += char('a' + i % 26);
  return text;
}

TEST(FptMemo, TextsOfEverySizeComeBack) {
  // 56 fills a 64-byte block with the memo header, 57 needs a second block.
  for (uint32_t blockSize : {64u, 512u}) {
    // 65518 is the longest text readText accepts; 65519 is refused in the damaged-file tests.
    for (size_t length : {1u, 10u, 56u, 57u, 64u, 200u, 5000u, 65518u}) {
      MemoFixture memo(blockSize);
      const std::string text = textOf(length);
      ASSERT_EQ(memo.file.write(memo.field(), bytesOf(text), false, nullptr), WriteResult::FieldChanged);
      EXPECT_EQ(memo.file.readText(memo.field(), 0, nullptr), text) << blockSize << " " << length;
      EXPECT_EQ(memo.file.binaryKind(memo.field()), 2);
      EXPECT_EQ(memo.file.binaryLength(memo.field()), length);
      // Each memo takes its length plus the 8-byte header, rounded up to whole blocks: 57 + 8 = 65
      // bytes needs two 64-byte blocks, so the next free block goes from 8 to 10.
      EXPECT_EQ(memo.file.nextFreeBlock(),
                firstFreeBlock(blockSize) + (length + 8 + blockSize - 1) / blockSize);
      auto raw = memo.file.readBinary(memo.field(), true);
      ASSERT_TRUE(raw);
      EXPECT_EQ(std::string(raw->begin(), raw->end()), text);
    }
  }
}

TEST(FptMemo, BinaryPointersOfVersion30Tables) {
  MemoFixture memo(64, true);
  ASSERT_EQ(memo.file.write(memo.field(), bytesOf("hello"), false, nullptr), WriteResult::FieldChanged);
  // Version 30 records keep the reference as four bytes, low byte first.
  EXPECT_EQ(memo.record, (std::vector<uint8_t>{8, 0, 0, 0}));
  EXPECT_EQ(memo.file.readText(memo.field(), 0, nullptr), "hello");
}

TEST(FptMemo, RewriteStaysInPlaceOnlyWhenItFits) {
  MemoFixture memo(64);
  // 100 + 8 = 108 bytes take blocks 8 and 9, so the next free block is 10.
  ASSERT_EQ(memo.file.write(memo.field(), bytesOf(textOf(100)), false, nullptr), WriteResult::FieldChanged);
  EXPECT_EQ(memoBlock(memo.field()), 8u);
  EXPECT_EQ(memo.file.nextFreeBlock(), 10u);

  // 39 + 8 = 47 bytes fit in the two blocks already held, so the memo stays at block 8 and nothing
  // is appended.
  ASSERT_EQ(memo.file.write(memo.field(), bytesOf("forty bytes of new text, give or take.."), false, nullptr),
            WriteResult::FieldChanged);
  EXPECT_EQ(memoBlock(memo.field()), 8u);
  EXPECT_EQ(memo.file.nextFreeBlock(), 10u);
  EXPECT_EQ(memo.file.readText(memo.field(), 0, nullptr), "forty bytes of new text, give or take..");

  const std::vector<uint8_t> before = memo.bytes();
  // 130 + 8 = 138 bytes need three blocks, more than the two held, so the memo moves to block 10
  // at the file's end and the next free block becomes 13.
  ASSERT_EQ(memo.file.write(memo.field(), bytesOf(textOf(130)), false, nullptr), WriteResult::FieldChanged);
  EXPECT_EQ(memoBlock(memo.field()), 10u);
  EXPECT_EQ(memo.file.nextFreeBlock(), 13u);
  EXPECT_EQ(memo.file.readText(memo.field(), 0, nullptr), textOf(130));
  // The old blocks are left as they were, unused.
  const std::vector<uint8_t> after = memo.bytes();
  // The comparison skips the first 8 bytes, whose next free block changed, and covers only the
  // bytes that existed before the move.
  EXPECT_TRUE(std::equal(before.begin() + 8, before.end(), after.begin() + 8));
}

TEST(FptMemo, EmptyTextClearsTheFieldWithoutTouchingTheFile) {
  for (bool binary : {false, true}) {
    MemoFixture memo(64, binary);
    // With no memo to clear, an empty text changes nothing, not even a binary field's blanks.
    EXPECT_EQ(memo.file.write(memo.field(), {}, false, nullptr), WriteResult::Unchanged);
    EXPECT_EQ(memo.record, std::vector<uint8_t>(binary ? 4 : 10, ' '));
    ASSERT_EQ(memo.file.write(memo.field(), bytesOf("text"), false, nullptr), WriteResult::FieldChanged);
    const std::vector<uint8_t> file = memo.bytes();
    EXPECT_EQ(memo.file.write(memo.field(), {}, false, nullptr), WriteResult::FieldChanged);
    // A binary reference of no memo is block 0: other programs read four
    // blanks there as a block number and fail on the table.
    EXPECT_EQ(memo.record, binary ? std::vector<uint8_t>(4, 0) : std::vector<uint8_t>(10, ' '));
    // Clearing frees no blocks and writes nothing to the file; only the record's reference
    // changes.
    EXPECT_EQ(memo.bytes(), file);
    EXPECT_FALSE(memo.file.readText(memo.field(), 0, nullptr));
    EXPECT_EQ(memo.file.binaryKind(memo.field()), 0);
  }
}

TEST(FptMemo, ReadersCleanSoftBreaksAndZeroBytes) {
  MemoFixture memo(64);
  const std::string stored("one\x8D\ntwo\0three\r\nfour", 20);
  ASSERT_EQ(memo.file.write(memo.field(), bytesOf(stored), false, nullptr), WriteResult::FieldChanged);
  // The soft break 0x8D with its line feed becomes one blank, the zero byte becomes a blank, and
  // the CR LF pair is kept.
  EXPECT_EQ(memo.file.readText(memo.field(), 0, nullptr), "one two three\r\nfour");
  // The stored bytes stay as written.
  auto raw = memo.file.readBinary(memo.field(), true);
  EXPECT_EQ(std::string(raw->begin(), raw->end()), stored);
}

TEST(FptMemo, ReadBlockReadsDataOrRawBlock) {
  MemoFixture memo(64);
  ASSERT_EQ(memo.file.write(memo.field(), bytesOf("abcdef"), false, nullptr), WriteResult::FieldChanged);
  uint8_t buffer[64];
  // Without raw, the read starts after the 8-byte memo header and stops at the requested size.
  EXPECT_EQ(memo.file.readBlock(8, buffer, 4, false), 4u);
  EXPECT_EQ(std::string(buffer, buffer + 4), "abcd");
  EXPECT_EQ(memo.file.readBlock(8, buffer, sizeof buffer, true), 14u);  // only what the file holds
  // Raw reads include the memo header, whose bytes 4 to 7 hold the data length big-endian.
  EXPECT_EQ(os::load_be32(buffer + 4), 6u);
  EXPECT_EQ(memo.file.readBlock(100, buffer, sizeof buffer, false), 0u);
}

TEST(FptMemo, ScrambledTablesStoreScrambledTextAndReadPlainText) {
  MemoFixture memo(64);
  TestScrambler key;
  const std::string text = "Geheime Notiz";
  std::string callers = text;
  ASSERT_EQ(memo.file.write(memo.field(), bytesOf(callers), false, &key), WriteResult::FieldChanged);
  // The caller's text is left as it was passed.
  EXPECT_EQ(callers, text);
  const std::vector<uint8_t> file = memo.bytes();
  // The stored data at 520 differs from the plain text; readText with the same key restores it.
  EXPECT_NE(std::string(file.begin() + 520, file.end()), text);
  EXPECT_EQ(memo.file.readText(memo.field(), 0, &key), text);
}

TEST(FptMemo, CopiesCarryTextsAsTheTargetReadsThem) {
  TestScrambler key;
  MemoFixture source(64);
  ASSERT_EQ(source.file.write(source.field(), bytesOf("Grüße\r\naus Köln"), false, &key), WriteResult::FieldChanged);

  MemoFixture plain(512);
  // The source is read with its key and written plain to a target with another block size.
  ASSERT_EQ(copyMemo(source.file, source.field(), &key, plain.file, plain.field(), nullptr),
            WriteResult::FieldChanged);
  EXPECT_EQ(plain.file.readText(plain.field(), 0, nullptr), "Grüße\r\naus Köln");

  MemoFixture withPassword(64);
  ASSERT_EQ(copyMemo(source.file, source.field(), &key, withPassword.file, withPassword.field(), &key),
            WriteResult::FieldChanged);
  EXPECT_EQ(withPassword.file.readText(withPassword.field(), 0, &key), "Grüße\r\naus Köln");

  MemoFixture untouched(64);
  MemoFixture empty(64);
  // An empty source copies as Unchanged and appends nothing to the target file.
  EXPECT_EQ(copyMemo(empty.file, empty.field(), nullptr, untouched.file, untouched.field(), nullptr),
            WriteResult::Unchanged);
  EXPECT_EQ(untouched.bytes().size(), 512u);
}

TEST(FptMemo, WritersWaitForTheLockByteAndTakeDistinctBlocks) {
  MemoFixture memo(64);
  auto second = openStorage(memo.path);
  FptFile other = FptFile::open(*second, true);
  std::vector<uint8_t> otherRecord(10, ' ');
  MemoField otherField{otherRecord.data(), 10, false};

  ASSERT_TRUE(os::lockRange(second->file(), kMemoLockOffset, 1, 0));
  // With the lock byte held by another handle the write returns Failed, leaving both the record
  // and the file as they were.
  EXPECT_EQ(memo.file.write(memo.field(), bytesOf("blocked"), false, nullptr), WriteResult::Failed);
  EXPECT_EQ(memo.record, std::vector<uint8_t>(10, ' '));
  EXPECT_EQ(memo.bytes().size(), 512u);
  ASSERT_TRUE(os::unlockRange(second->file(), kMemoLockOffset, 1));

  // Alternating appends through two handles: each reads the next free block
  // from the file, so none overwrites the other's memo.
  std::vector<std::pair<uint32_t, std::string>> written;
  for (int i = 0; i < 6; ++i) {
    // Texts of 30 to 230 bytes, so each memo takes one to four 64-byte blocks.
    const std::string text = textOf(30 + i * 40);
    FptFile& writer = i % 2 ? other : memo.file;
    // The copied MemoField points at the same record bytes, so memoBlock below reads the reference
    // just written.
    MemoField field = i % 2 ? otherField : memo.field();
    // Blanking the field makes each write a new memo instead of a rewrite of the one the field
    // last pointed to.
    std::fill(field.bytes, field.bytes + field.length, ' ');
    ASSERT_EQ(writer.write(field, bytesOf(text), false, nullptr), WriteResult::FieldChanged);
    written.emplace_back(memoBlock(field), text);
  }
  for (const auto& [block, text] : written) EXPECT_EQ(memo.file.readText(block, 0, nullptr), text);
  // Both writers released the lock byte after their writes.
  EXPECT_FALSE(os::isRangeLockedByOther(second->file(), kMemoLockOffset, 1));
}

}  // namespace
}  // namespace mxe::cdx::fpt::test
