// The four exports as callers use them: archive layout per level, entry-name
// rules, refused settings, failure reporting and calls from several threads.
#include <gtest/gtest.h>

#include <thread>

#include "memory_stream.h"
#include "os/clock.h"
#include "os/endian.h"
#include "os/ui.h"
#include "test_data.h"

using namespace compress_test;

namespace {

// The settings persist from one call to the next. Each test starts at level 1 with the string
// "Quorbin", whose 7 characters appear as the name length in the size checks below.
struct ExportsTest : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(SetCompressionLevel(1, nullptr), 0);
    ASSERT_EQ(SetCompressionPassword("Quorbin", nullptr), 0);
  }
  // Restores those settings so a test that changes them cannot affect the next one.
  void TearDown() override { SetUp(); }
};

// Offsets are fields of the first local header: flags at 6, method at 8, compressed size at 18.
uint16_t flagsOf(const std::vector<uint8_t>& a) { return os::load_le16(&a[6]); }
uint16_t methodOf(const std::vector<uint8_t>& a) { return os::load_le16(&a[8]); }
uint32_t compressedSizeOf(const std::vector<uint8_t>& a) { return os::load_le32(&a[18]); }
uint16_t internalAttributesOf(const std::vector<uint8_t>& a) {
  // The end record is the last 22 bytes and holds the central directory's offset at its byte 16.
  // Internal attributes are at byte 36 of the central entry.
  const size_t central = os::load_le32(&a[a.size() - 22 + 16]);
  return os::load_le16(&a[central + 36]);
}

TEST_F(ExportsTest, EmptySourceGivesStoredEntryOf98BytesPlusTwiceTheName) {
  const CallResult r = compressBytes({});
  ASSERT_EQ(r.status, 0) << r.message;
  // 98 bytes is the local header (30), the central entry (46) and the end record (22). The 7-byte
  // name is stored twice, giving 112.
  ASSERT_EQ(r.bytes.size(), 98u + 2 * 7);
  EXPECT_EQ(methodOf(r.bytes), 0);
  // Even though the empty source is stored with method 0, the flag value 4 set by level 1 is still
  // expected.
  EXPECT_EQ(flagsOf(r.bytes), 4);
  EXPECT_EQ(os::load_le32(&r.bytes[14]), 0u);  // CRC
  EXPECT_EQ(compressedSizeOf(r.bytes), 0u);
  EXPECT_EQ(internalAttributesOf(r.bytes), 1);
  const CallResult back = uncompressBytes(r.bytes);
  EXPECT_EQ(back.status, 0);
  EXPECT_TRUE(back.bytes.empty());
}

TEST_F(ExportsTest, FlagsMethodAndAttributesFollowTheLevel) {
  const std::vector<uint8_t> text = proseText(5000);
  struct Case {
    int level;
    uint16_t flags, method, attributes;
  };
  // Level 0 stores, with flags and attributes 0. Every other level deflates (method 8) and marks
  // text. Flags are 4 at levels 1 and 2, 2 at levels 8 and 9, and 0 in between.
  const Case cases[] = {{0, 0, 0, 0}, {1, 4, 8, 1}, {2, 4, 8, 1}, {3, 0, 8, 1}, {4, 0, 8, 1},
                        {5, 0, 8, 1}, {6, 0, 8, 1}, {7, 0, 8, 1}, {8, 2, 8, 1}, {9, 2, 8, 1}};
  for (const Case& c : cases) {
    ASSERT_EQ(SetCompressionLevel(c.level, nullptr), 0);
    const CallResult r = compressBytes(text);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(flagsOf(r.bytes), c.flags) << "level " << c.level;
    EXPECT_EQ(methodOf(r.bytes), c.method) << "level " << c.level;
    EXPECT_EQ(internalAttributesOf(r.bytes), c.attributes) << "level " << c.level;
    const CallResult back = uncompressBytes(r.bytes);
    ASSERT_EQ(back.status, 0) << back.message;
    EXPECT_EQ(back.bytes, text) << "level " << c.level;
  }
}

TEST_F(ExportsTest, IncompressibleDataIsStoredEvenWhenDeflating) {
  // One block and several blocks of noise alike: once deflating took more
  // than one block, the deflated bytes are already in the archive and must
  // make way for the stored ones, leaving nothing of them behind.
  for (const int level : {1, 6, 9}) {
    // 100 bytes fit in one block; the larger sizes need several, which exercises replacing
    // deflated output already written.
    for (const size_t size : {size_t(100), size_t(16000), size_t(20000), size_t(150000)}) {
      ASSERT_EQ(SetCompressionLevel(level, nullptr), 0);
      const std::vector<uint8_t> noise = randomBytes(size);
      const CallResult r = compressBytes(noise);
      ASSERT_EQ(r.status, 0) << r.message;
      EXPECT_EQ(methodOf(r.bytes), 0) << size << " bytes at level " << level;
      EXPECT_EQ(compressedSizeOf(r.bytes), size) << size << " bytes at level " << level;
      // The total is headers, names and the raw data only, so no deflated bytes are left behind.
      EXPECT_EQ(r.bytes.size(), 98u + 2 * 7 + size);
      EXPECT_EQ(uncompressBytes(r.bytes).bytes, noise);
    }
  }
}

TEST_F(ExportsTest, FourCharacterNameAtLevel6HasTheDocumentedLayout) {
  ASSERT_EQ(SetCompressionLevel(6, nullptr), 0);
  ASSERT_EQ(SetCompressionPassword("Data", nullptr), 0);
  const CallResult r = compressBytes(proseText(1000));
  ASSERT_EQ(r.status, 0);
  const auto& a = r.bytes;
  const uint32_t c = compressedSizeOf(a);
  EXPECT_EQ(os::load_le16(&a[26]), 4);
  EXPECT_EQ(flagsOf(a), 0);
  EXPECT_EQ(methodOf(a), 8);
  EXPECT_EQ(internalAttributesOf(a), 1);
  // The central directory starts after the 30-byte header, the 4-byte name and c data bytes, and
  // is 46 + 4 = 50 bytes long.
  EXPECT_EQ(os::load_le32(&a[a.size() - 22 + 16]), 34 + c);
  EXPECT_EQ(os::load_le32(&a[a.size() - 22 + 12]), 50u);
  EXPECT_EQ(a.size(), 34 + c + 50 + 22);
}

TEST_F(ExportsTest, LevelOutsideZeroToNineIsRefusedAndTheOldLevelKept) {
  // Starting from level 0 means a bad value that was wrongly accepted would show as a change of
  // method below.
  ASSERT_EQ(SetCompressionLevel(0, nullptr), 0);
  for (int bad : {-1, 10, 1000, INT32_MIN}) {
    MxeError err{};
    EXPECT_EQ(SetCompressionLevel(bad, &err), 1);
    EXPECT_STREQ(err.kind, "EInvalidSetting");
    // The message must contain the refused value in decimal, including INT32_MIN.
    EXPECT_NE(std::string(err.message).find(std::to_string(bad)), std::string::npos);
  }
  const CallResult r = compressBytes(proseText(2000));
  EXPECT_EQ(methodOf(r.bytes), 0);  // still level 0
}

TEST_F(ExportsTest, EntryNameRules) {
  const std::vector<uint8_t> data = proseText(300);
  // A blank name packs nothing and unpacks nothing.
  ASSERT_EQ(SetCompressionPassword(" \t ", nullptr), 0);
  EXPECT_TRUE(compressBytes(data).bytes.empty());
  EXPECT_TRUE(uncompressBytes({1, 2, 3}).bytes.empty());  // not even read
  // A null name behaves like a blank one.
  ASSERT_EQ(SetCompressionPassword(nullptr, nullptr), 0);
  EXPECT_TRUE(compressBytes(data).bytes.empty());

  // Only the part after the last "\" is stored; the pattern then keeps the folder and chooses nothing.
  ASSERT_EQ(SetCompressionPassword("folder\\Name", nullptr), 0);
  CallResult r = compressBytes(data);
  // The name length at offset 26 is 4, and the name bytes follow the 30-byte header.
  ASSERT_EQ(os::load_le16(&r.bytes[26]), 4);
  EXPECT_EQ(std::string(r.bytes.begin() + 30, r.bytes.begin() + 34), "Name");
  // The pattern still carries "folder\", so it matches nothing.
  EXPECT_TRUE(uncompressBytes(r.bytes).bytes.empty());

  // A name ending in "\" packs a directory entry: no data, no name, never chosen.
  ASSERT_EQ(SetCompressionPassword("folder\\", nullptr), 0);
  CallResult dir = compressBytes(data);
  ASSERT_EQ(dir.status, 0);
  // A directory entry has a zero name length and zero uncompressed size; even "*" does not choose
  // it.
  EXPECT_EQ(os::load_le16(&dir.bytes[26]), 0);
  EXPECT_EQ(os::load_le32(&dir.bytes[22]), 0u);
  ASSERT_EQ(SetCompressionPassword("*", nullptr), 0);
  EXPECT_TRUE(uncompressBytes(dir.bytes).bytes.empty());

  // A different name on the other side gives nothing and no error; "*" and capitals choose it.
  ASSERT_EQ(SetCompressionPassword("Name", nullptr), 0);
  // r was packed under "Name". Unpacking under "Other" must give no bytes and status 0.
  ASSERT_EQ(SetCompressionPassword("Other", nullptr), 0);
  CallResult back = uncompressBytes(r.bytes);
  EXPECT_EQ(back.status, 0);
  EXPECT_TRUE(back.bytes.empty());
  // Each of these patterns must choose the stored "Name".
  for (const char* pattern : {"*", "NAME", "n?me", "<m-o>ame"}) {
    ASSERT_EQ(SetCompressionPassword(pattern, nullptr), 0);
    EXPECT_EQ(uncompressBytes(r.bytes).bytes, data) << pattern;
  }

  // A name character the OEM page lacks is stored in its nearest form; the same pattern then misses.
  ASSERT_EQ(SetCompressionPassword("Preis\x8A", nullptr), 0);  // S with caron
  r = compressBytes(data);
  // The stored name keeps a plain 'S' at the sixth character, so the pattern with the original
  // character no longer matches.
  EXPECT_EQ(r.bytes[30 + 5], 'S');
  EXPECT_TRUE(uncompressBytes(r.bytes).bytes.empty());
  // A character it has survives the trip.
  ASSERT_EQ(SetCompressionPassword("M\xFC" "ller", nullptr), 0);  // u umlaut
  r = compressBytes(data);
  // The second name byte is the cp850 code for the character, and the same pattern finds the entry
  // again.
  EXPECT_EQ(r.bytes[31], 0x81);  // cp850
  EXPECT_EQ(uncompressBytes(r.bytes).bytes, data);
}

TEST_F(ExportsTest, EmptySourceArchiveUnpacksToNothing) {
  const CallResult r = uncompressBytes({});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.bytes.empty());
}

TEST_F(ExportsTest, DestinationPositionIsZeroAndSourceAtItsEnd) {
  const std::vector<uint8_t> data = proseText(4000);
  MemoryStream src(data), dst;
  ASSERT_EQ(CompressStream(src.stream(), dst.stream(), nullptr), 0);
  EXPECT_EQ(dst.position(), 0);
  EXPECT_EQ(src.position(), int64_t(data.size()));
  MemoryStream out;
  // The destination starts with three bytes, which must be gone afterwards: the output is exactly
  // the data.
  out.bytes() = {9, 9, 9};  // cleared first
  ASSERT_EQ(UnCompressStream(dst.stream(), out.stream(), nullptr), 0);
  EXPECT_EQ(out.position(), 0);
  EXPECT_EQ(out.bytes(), data);
}

TEST_F(ExportsTest, ShortWritesAndMissingStreamsFail) {
  const std::vector<uint8_t> data = proseText(4000);
  MemoryStream src(data), dst;
  // 50 bytes is less than any archive of 4000 bytes of prose needs, so the write comes up short.
  dst.limitWritesTo(50);
  MxeError err{};
  EXPECT_EQ(CompressStream(src.stream(), dst.stream(), &err), 1);
  EXPECT_STREQ(err.kind, "ENotEnoughRoom");
  EXPECT_STREQ(err.message, "Not enough room to write archive");

  const CallResult packed = compressBytes(data);
  MemoryStream arc(packed.bytes), out;
  // Writing the unpacked entry fails after 10 bytes and gives a different error kind than packing.
  out.limitWritesTo(10);
  EXPECT_EQ(UnCompressStream(arc.stream(), out.stream(), &err), 1);
  EXPECT_STREQ(err.kind, "ECantWriteUCF");

  EXPECT_EQ(CompressStream(nullptr, dst.stream(), &err), 1);
  EXPECT_EQ(UnCompressStream(arc.stream(), nullptr, nullptr), 1);  // a null error is allowed
}

TEST_F(ExportsTest, TimeStampAndMessagesGoThroughTheProcessHooks) {
  os::setClockForTesting([] { return os::LocalDateTime{2031, 7, 14, 9, 30, 44, 0}; });
  CallResult r = compressBytes(proseText(500));
  os::setClockForTesting({});
  ASSERT_EQ(r.status, 0);
  // Local header offset 10 holds the DOS time, with the date above it: year counted from 1980,
  // then month and day, then hours, minutes, and seconds halved (44 becomes 22).
  EXPECT_EQ(os::load_le32(&r.bytes[10]), uint32_t((2031 - 1980) << 25 | 7 << 21 | 14 << 16 | 9 << 11 | 30 << 5 | 22));

  // An entry of a method we do not know: the message box, then the failure.
  os::store_le16(&r.bytes[8], 97);
  // The method is changed in both the local header and the central entry, so the two still agree.
  os::store_le16(&r.bytes[os::load_le32(&r.bytes[r.bytes.size() - 22 + 16]) + 10], 97);
  std::vector<std::string> shown;
  os::ui::Hooks hooks;
  hooks.showMessage = [&](std::string_view title, std::string_view text) {
    shown.push_back(std::string(title) + ": " + std::string(text));
  };
  // Captures messages instead of showing them. The old hooks are restored right after the call.
  const os::ui::Hooks old = os::ui::installHooks(hooks);
  const CallResult back = uncompressBytes(r.bytes);
  os::ui::installHooks(old);
  EXPECT_EQ(back.status, 1);
  EXPECT_EQ(back.kind, "EUnknownCompressionMethod");
  EXPECT_TRUE(back.bytes.empty());
  EXPECT_EQ(shown, std::vector<std::string>{"Zip Error: Unknown Compression Method"});
}

TEST_F(ExportsTest, ConcurrentCallsDoNotDisturbEachOther) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 6; ++i) {
        // Odd threads pack prose and even ones table records, with sizes varying per round and
        // seeded per thread.
        const std::vector<uint8_t> data = t % 2 ? proseText(20000 + 977 * i, t) : tableRecords(30000 + 311 * i, t);
        const CallResult packed = compressBytes(data);
        const CallResult back = uncompressBytes(packed.bytes);
        if (packed.status || back.status || back.bytes != data) failures++;
        // Each thread changes the shared level between rounds, so the others pack at levels they
        // did not set; each round trip must still match.
        SetCompressionLevel((t + i) % 10, nullptr);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
