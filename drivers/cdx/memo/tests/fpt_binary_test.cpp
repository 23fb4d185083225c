// Pictures and BLOBs: their content header, kind tests, reads with and
// without the header, the clipboard bitmap, and their copies.
#include <gtest/gtest.h>

#include "fpt_test_support.h"
#include "memo_copy.h"
#include "os/endian.h"
#include "os/ui.h"

namespace mxe::cdx::fpt::test {
namespace {

// A bitmap file: 14-byte file header, then the device-independent bitmap.
std::string bitmapFile(size_t dibSize) {
  // "BM" and twelve 0x01 bytes make the 14-byte file header, and the bitmap bytes follow as i * 7
  // cut to a char, so 150 gives a 164-byte file.
  std::string bytes = "BM" + std::string(12, '\x01');
  for (size_t i = 0; i < dibSize; ++i) bytes += char(i * 7);
  return bytes;
}

TEST(FptBinary, PictureRoundTrip) {
  MemoFixture memo(64);
  const std::string picture = bitmapFile(150);
  const ContentHeader header = makeContentHeader(MemoKind::Picture, uint32_t(picture.size()));
  ASSERT_EQ(memo.file.writeBinary(memo.field(), &header, bytesOf(picture)), WriteResult::FieldChanged);

  const std::vector<uint8_t> file = memo.bytes();
  // The first memo sits right after the 512-byte file header, and its stored length at 516 counts
  // the header too: 164 + 16 = 180.
  EXPECT_EQ(os::load_be32(file.data() + 516), picture.size() + 16);
  EXPECT_EQ(std::string(file.begin() + 520, file.begin() + 528), "@ZORPIC@");
  // The content length at 520 + 12 = 532 is little-endian, where the memo length at 516 is read
  // big-endian.
  EXPECT_EQ(os::load_le32(file.data() + 532), picture.size());

  EXPECT_TRUE(memo.file.isPicture(memo.field()));
  // binaryKind numbers differ from MemoKind: 0 for a picture here, 1 for a BLOB and 2 for
  // headerless data below.
  EXPECT_EQ(memo.file.binaryKind(memo.field()), 0);
  EXPECT_EQ(memo.file.binaryLength(memo.field()), picture.size());
  // False gives only the picture's own bytes; true also gives the 16-byte content header.
  auto own = memo.file.readBinary(memo.field(), false);
  ASSERT_TRUE(own);
  EXPECT_EQ(std::string(own->begin(), own->end()), picture);
  auto whole = memo.file.readBinary(memo.field(), true);
  EXPECT_EQ(whole->size(), picture.size() + 16);

  std::string clipboard;
  os::ui::Hooks hooks;
  hooks.putPicture = [&](std::string_view b) { clipboard = b; };
  // installHooks returns the hooks it replaces, and they are put back right after, so later tests
  // keep the clipboard they had.
  const os::ui::Hooks previous = os::ui::installHooks(hooks);
  EXPECT_TRUE(memo.file.toClipboard(memo.field()));
  os::ui::installHooks(previous);
  // The clipboard gets the bitmap without its 14-byte file header: 164 - 14 = 150 bytes.
  EXPECT_EQ(clipboard, picture.substr(14));
}

TEST(FptBinary, BlobAndHeaderlessData) {
  MemoFixture memo(512);
  // The explicit length of 10 keeps the embedded zero bytes in the string.
  const std::string blob("\0\1\2binary\xFF", 10);
  const ContentHeader header = makeContentHeader(MemoKind::Blob, uint32_t(blob.size()));
  ASSERT_EQ(memo.file.writeBinary(memo.field(), &header, bytesOf(blob)), WriteResult::FieldChanged);
  EXPECT_FALSE(memo.file.isPicture(memo.field()));
  EXPECT_EQ(memo.file.binaryKind(memo.field()), 1);
  EXPECT_EQ(memo.file.binaryLength(memo.field()), 10u);
  // pictureBitmap gives nothing for a BLOB.
  EXPECT_FALSE(memo.file.pictureBitmap(memoBlock(memo.field())));
  auto own = memo.file.readBinary(memo.field(), false);
  EXPECT_EQ(std::string(own->begin(), own->end()), blob);

  // Without the binary-header switch the bytes are stored alone and read as text.
  ASSERT_EQ(memo.file.writeBinary(memo.field(), nullptr, bytesOf(blob)), WriteResult::FieldChanged);
  EXPECT_EQ(memo.file.binaryKind(memo.field()), 2);
  EXPECT_EQ(memo.file.binaryLength(memo.field()), 10u);
  // Data stored with no header comes back byte for byte, with nothing to drop.
  auto typed = memo.file.readBinary(memo.field(), true);
  EXPECT_EQ(std::string(typed->begin(), typed->end()), blob);

  // A header with nothing after it stores nothing and clears the field.
  EXPECT_EQ(memo.file.writeBinary(memo.field(), &header, {}), WriteResult::FieldChanged);
  // The field is cleared, so its reference reads as block 0.
  EXPECT_EQ(memoBlock(memo.field()), 0u);
}

TEST(FptBinary, DamagedOrShortHeadersAreNoPicture) {
  struct Case {
    const char* what;
    std::string data;
    MemoKind kind;
  } cases[] = {
      {"byte 10 not 11", std::string("@ZORPIC@\0\x1A\x0C\x0C\4\0\0\0abcd", 20), MemoKind::None},
      {"signature not ended by zero", std::string("@ZORPIC@X\x1A\x0B\x0C\4\0\0\0abcd", 20), MemoKind::None},
      {"shorter than a header", std::string("@ZORPIC@\0\x1A", 10), MemoKind::None},
      {"length past the memo", std::string("@R_BLOB@\0\x1A\x0B\x0C\x50\0\0\0abcd", 20), MemoKind::None},
      {"begins like a signature", "@ZOR", MemoKind::None},
      {"text", "@ZORRO rides again", MemoKind::Text},
      {"text", "plain", MemoKind::Text},
  };
  // Each case gets a fresh fixture, so no case sees another's blocks.
  for (const Case& c : cases) {
    MemoFixture memo(64);
    ASSERT_EQ(memo.file.write(memo.field(), bytesOf(c.data), false, nullptr), WriteResult::FieldChanged);
    // A following memo whose bytes a short one must never borrow.
    std::vector<uint8_t> next(10, ' ');
    // The 0x0B bytes follow the short memo's blocks, so a read past its end would find the mark
    // byte that "byte 10 not 11" lacks.
    ASSERT_EQ(memo.file.write({next.data(), 10, false}, bytesOf(std::string(40, '\x0B')), false, nullptr),
              WriteResult::FieldChanged);
    // "@ZORRO rides again" differs from the picture signature at byte 4 and stays Text, while
    // "@ZOR" matches a prefix and has no kind.
    EXPECT_EQ(memo.file.kindOf(memoBlock(memo.field())), c.kind) << c.what;
    EXPECT_FALSE(memo.file.isPicture(memo.field())) << c.what;
    EXPECT_FALSE(memo.file.toClipboard(memo.field())) << c.what;
  }
}

TEST(FptBinary, PicturesTooShortForABitmapGiveNoBitmap) {
  // A length below the bitmap's own 14-byte file header must not wrap around.
  for (uint32_t length : {0u, 1u, 13u, 14u}) {
    MemoFixture memo(64);
    const ContentHeader header = makeContentHeader(MemoKind::Picture, length);
    ASSERT_EQ(memo.file.writeBinary(memo.field(), &header, bytesOf(std::string(length + 1, 'p'))),
              WriteResult::FieldChanged);
    EXPECT_TRUE(memo.file.isPicture(memo.field()));
    EXPECT_FALSE(memo.file.pictureBitmap(memoBlock(memo.field())));
    EXPECT_FALSE(memo.file.toClipboard(memo.field()));
  }
}

TEST(FptBinary, CopiesKeepKindAndBytes) {
  MemoFixture source(64);
  const std::string picture = bitmapFile(100);
  const ContentHeader header = makeContentHeader(MemoKind::Picture, uint32_t(picture.size()));
  ASSERT_EQ(source.file.writeBinary(source.field(), &header, bytesOf(picture)), WriteResult::FieldChanged);
  MemoFixture target(1024);
  // For a picture copyMemo builds a fresh content header and never calls the scrambler, even
  // though one is passed on both sides.
  TestScrambler key;  // binary memos are never scrambled
  ASSERT_EQ(copyMemo(source.file, source.field(), &key, target.file, target.field(), &key),
            WriteResult::FieldChanged);
  EXPECT_TRUE(target.file.isPicture(target.field()));
  auto own = target.file.readBinary(target.field(), false);
  EXPECT_EQ(std::string(own->begin(), own->end()), picture);

  // A damaged picture header has no kind and goes over as the text readers see.
  MemoFixture damaged(64);
  ASSERT_EQ(damaged.file.write(damaged.field(), bytesOf(std::string("@ZORPIC@\0\x1A\x0C\x0C\4\0\0\0abcd", 20)),
                               false, nullptr),
            WriteResult::FieldChanged);
  MemoFixture copy(64);
  ASSERT_EQ(copyMemo(damaged.file, damaged.field(), nullptr, copy.file, copy.field(), nullptr),
            WriteResult::FieldChanged);
  // The damaged memo goes through the text read, so byte 8 and the three zero length bytes become
  // blanks.
  EXPECT_EQ(copy.file.readText(copy.field(), 0, nullptr), std::string("@ZORPIC@ \x1A\x0C\x0C\4   abcd"));
}

}  // namespace
}  // namespace mxe::cdx::fpt::test
