/*
 * Tests for ResidentPageFile, which keeps 512-byte pages of a file in memory and, when built with
 * a third argument of true, holds writes until flush. Each test works on a fresh file from the
 * fixture, and checks what reaches the disk through the raw handle against what the page file
 * shows. Page stamps, reads of neighbouring pages on a miss, cuts by setLength and dropResident
 * are checked together, because each of them changes which bytes are resident.
 */
#include "core/index/resident_page_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

namespace mxe::index {
namespace {

using Page = std::array<uint8_t, 512>;

// A page with every byte set to one value, so a single byte shows which write a page came from.
Page filled(uint8_t byte) {
  Page page;
  page.fill(byte);
  return page;
}

struct ResidentPages : ::testing::Test {
  std::filesystem::path path;
  os::File handle;
  ResidentPages() {
    // The process id in the name keeps test processes running at once off each other's file.
    path = os::temporaryFolder() / ("resident_" + std::to_string(::getpid()) + ".cdx");
    handle = os::File::open(path, os::Access::ReadWrite, os::Share::DenyNone, os::Disposition::CreateOrTruncate);
  }
  ~ResidentPages() override {
    handle.close();
    std::filesystem::remove(path);
  }
  // Reads the whole file through the raw handle, past any page the page file holds; an empty file
  // gives an empty vector and no read.
  std::vector<uint8_t> onDisk() {
    std::vector<uint8_t> bytes(handle.size());
    if (!bytes.empty()) handle.readAt(0, bytes.data(), bytes.size());
    return bytes;
  }
};

TEST_F(ResidentPages, HeldWritesReachTheFileOnlyAtFlushWithTheNewestBytes) {
  ResidentPageFile file(handle, 512, true);
  ASSERT_TRUE(file.writePage(0, filled(1)));
  ASSERT_TRUE(file.writePage(512, filled(2)));
  ASSERT_TRUE(file.writePage(1536, filled(4)));
  ASSERT_TRUE(file.writePage(512, filled(3)));
  Page back{};
  ASSERT_TRUE(file.readPage(1536, back));  // read: stays in memory once written out
  EXPECT_EQ(back, filled(4));
  ASSERT_TRUE(file.readPage(512, back));
  EXPECT_EQ(back, filled(3));
  EXPECT_TRUE(onDisk().empty());
  // The furthest held page starts at 1536, so the length is 1536 + 512 = 2048.
  EXPECT_EQ(file.length(), 2048u) << "held pages count to the file's length";
  // Pages 0, 512 and 1536; the second write at 512 replaces the first held copy instead of adding
  // one.
  EXPECT_EQ(file.heldPages(), 3u);

  ASSERT_TRUE(file.flush());
  EXPECT_EQ(file.heldPages(), 0u);
  const std::vector<uint8_t> bytes = onDisk();
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[512], 3);
  // Nothing was written at 1024, so that hole reads as zero.
  EXPECT_EQ(bytes[1024], 0);
  EXPECT_EQ(bytes[1536], 4);
  EXPECT_EQ(file.residentPage(0, 512), nullptr) << "a page only ever written leaves memory";
  EXPECT_NE(file.residentPage(1536, 512), nullptr);

  // A cut takes held pages beyond it along.
  ASSERT_TRUE(file.writePage(2048, filled(5)));
  ASSERT_TRUE(file.writePage(512, filled(6)));
  // Cutting at 1024 drops the held page at 2048 and keeps the one at 512, which leaves one held
  // page.
  file.setLength(1024);
  EXPECT_EQ(file.heldPages(), 1u);
  EXPECT_EQ(file.residentPage(1536, 512), nullptr);
  ASSERT_TRUE(file.flush());
  ASSERT_EQ(onDisk().size(), 1024u);
  EXPECT_EQ(onDisk()[512], 6);
}

TEST_F(ResidentPages, AnotherWritersPagesAreSeenAfterDroppingAndPartReadsAlwaysGoToTheFile) {
  handle.writeAt(0, filled(1).data(), 512);
  // Built with no third argument, this file does not hold writes; here a whole page read from the
  // file stays resident.
  ResidentPageFile file(handle, 512);
  Page page{};
  ASSERT_TRUE(file.readPage(0, page));
  os::File other = os::File::open(path, os::Access::ReadWrite, os::Share::DenyNone, os::Disposition::OpenExisting);
  other.writeAt(0, filled(2).data(), 512);
  other.close();

  std::array<uint8_t, 4> part{};
  // A 4-byte read at offset 8 is smaller than a page, so it goes to the file and sees the other
  // handle's write.
  ASSERT_TRUE(file.readPage(8, part));
  EXPECT_EQ(part[0], 2) << "a read of less than a page is the file's";
  ASSERT_TRUE(file.readPage(0, page));
  EXPECT_EQ(page[0], 1) << "the page as first read";
  file.dropResident();
  ASSERT_TRUE(file.readPage(0, page));
  EXPECT_EQ(page[0], 2);
}

// What a reader derives from a page's bytes is checked against their stamp:
// every way the bytes can change must give a new one, and nothing else may.
TEST_F(ResidentPages, APagesStampChangesWithItsBytesAndOnlyThen) {
  handle.writeAt(0, filled(1).data(), 512);
  handle.writeAt(512, filled(1).data(), 512);
  // Each check runs once with writes going straight to the file and once with writes held.
  for (const bool holdWrites : {false, true}) {
    ResidentPageFile file(handle, 512, holdWrites);
    Page page{};
    EXPECT_EQ(file.residentStampedPage(0, 512).bytes, nullptr);
    ASSERT_TRUE(file.readPage(0, page));
    ASSERT_TRUE(file.readPage(512, page));
    const StampedPage first = file.residentStampedPage(0, 512);
    ASSERT_NE(first.bytes, nullptr);
    EXPECT_NE(first.stamp, 0u);
    EXPECT_NE(file.residentStampedPage(512, 512).stamp, first.stamp) << "stamps are not shared between pages";
    ASSERT_TRUE(file.readPage(0, page));
    EXPECT_EQ(file.residentStampedPage(0, 512).stamp, first.stamp) << "reading keeps the bytes and their stamp";

    const uint64_t other = file.residentStampedPage(512, 512).stamp;
    ASSERT_TRUE(file.writePage(0, filled(3)));
    const StampedPage written = file.residentStampedPage(0, 512);
    EXPECT_NE(written.stamp, first.stamp) << "held " << holdWrites;
    EXPECT_EQ(written.bytes[0], 3);
    EXPECT_EQ(file.residentStampedPage(512, 512).stamp, other) << "a write renews its own page's stamp alone";
    ASSERT_TRUE(file.flush());

    file.dropResident();
    EXPECT_EQ(file.residentStampedPage(0, 512).bytes, nullptr);
    ASSERT_TRUE(file.readPage(0, page));
    const uint64_t reread = file.residentStampedPage(0, 512).stamp;
    EXPECT_NE(reread, written.stamp) << "bytes read anew after a drop";
    EXPECT_NE(reread, first.stamp);

    // Cutting to 512 and growing back to 1024 discards the resident page at 512, so it reads back
    // as zero with a fresh stamp.
    file.setLength(512);
    file.setLength(1024);
    ASSERT_TRUE(file.readPage(512, page));
    EXPECT_NE(file.residentStampedPage(512, 512).stamp, other) << "a page cut off and read again";
    EXPECT_EQ(file.residentStampedPage(512, 512).bytes[0], 0);
    // Puts page 0 back to 1 on disk, because this pass flushed 3 there.
    handle.writeAt(0, filled(1).data(), 512);
  }
}

// A page missed brings its neighbours along, but never over pages this
// file holds newer than the disk; so does a page a reader looks at where
// the file keeps it (stampedPage), which comes in without a copy of its own.
TEST_F(ResidentPages, AMissReadsItsNeighboursButNeverOverNewerPages) {
  // Pages 0 to 3 on disk hold the bytes 1 to 4.
  for (uint8_t byte = 1; byte <= 4; ++byte) handle.writeAt((byte - 1) * 512u, filled(byte).data(), 512);
  for (const bool inPlace : {false, true}) {
    ResidentPageFile file(handle, 512, true);
    // The held page at 1024 is newer than the disk's page, so the neighbours read in on the miss
    // must not replace it.
    ASSERT_TRUE(file.writePage(1024, filled(9)));
    Page page{};
    if (inPlace) {
      // stampedPage hands back the resident bytes themselves, and reading them needs no buffer of
      // the caller's.
      const StampedPage missed = file.stampedPage(0, 512);
      ASSERT_NE(missed.bytes, nullptr);
      EXPECT_NE(missed.stamp, 0u);
      EXPECT_EQ(file.residentStampedPage(0, 512).stamp, missed.stamp) << "kept as it came in";
      std::copy_n(missed.bytes, 512, page.begin());
    } else {
      ASSERT_TRUE(file.readPage(0, page));
    }
    EXPECT_EQ(page, filled(1));
    ASSERT_TRUE(file.readPage(1024, page));
    EXPECT_EQ(page, filled(9)) << "the held page, not the disk's";
    // Only page 0 was asked for, yet page 1536 became resident as its neighbour.
    ASSERT_NE(file.residentPage(1536, 512), nullptr);
    EXPECT_EQ(file.residentPage(1536, 512)[0], 4);
    // Offset 256 is not on a page boundary, so no page is returned.
    EXPECT_EQ(file.stampedPage(256, 512).bytes, nullptr) << "no whole page lies there";
    ASSERT_TRUE(file.flush());
    EXPECT_EQ(onDisk()[1024], 9);
    // Puts the disk at 1024 back to 3 for the next pass.
    handle.writeAt(1024, filled(3).data(), 512);
  }
}

// Pages far apart in a large file live in blocks of their own, and a block
// a file gave back serves the next file: neither may show a page that was
// never read from that file, and a cut or a drop reaches every block.
TEST_F(ResidentPages, PagesFarApartAndBlocksOfAnEarlierFileShowOnlyWhatTheFileHolds) {
  constexpr uint64_t kFar = uint64_t(40) << 20;  // twenty blocks on
  handle.writeAt(0, filled(1).data(), 512);
  handle.writeAt(kFar, filled(2).data(), 512);
  handle.writeAt(kFar + 512, filled(3).data(), 512);
  Page page{};
  {
    ResidentPageFile file(handle, 512);
    ASSERT_TRUE(file.readPage(0, page));
    ASSERT_TRUE(file.readPage(kFar, page));
    EXPECT_EQ(page, filled(2));
    EXPECT_NE(file.residentPage(kFar + 512, 512), nullptr) << "its neighbour came in with it";
    // The file ends at kFar + 1024, so a page at kFar + 4096 cannot have come in as a neighbour.
    EXPECT_EQ(file.residentPage(kFar + 4096, 512), nullptr);
    // The cut removes the page at kFar + 512 and keeps the pages at 0 and kFar, which lie in other
    // blocks.
    file.setLength(kFar + 512);
    EXPECT_NE(file.residentPage(0, 512), nullptr);
    EXPECT_NE(file.residentPage(kFar, 512), nullptr);
    EXPECT_EQ(file.residentPage(kFar + 512, 512), nullptr) << "cut off";
    file.dropResident();
    EXPECT_EQ(file.residentPage(0, 512), nullptr);
    EXPECT_EQ(file.residentPage(kFar, 512), nullptr);
    ASSERT_TRUE(file.readPage(kFar, page));
    EXPECT_EQ(page, filled(2));
  }
  // Another file of other bytes, in blocks the first one gave back.
  const std::filesystem::path otherPath = path.string() + ".other";
  os::File other =
      os::File::open(otherPath, os::Access::ReadWrite, os::Share::DenyNone, os::Disposition::CreateOrTruncate);
  other.writeAt(kFar, filled(7).data(), 512);
  {
    // A new page file on the other handle shows nothing resident at the offsets the first file had
    // in memory.
    ResidentPageFile file(other, 512);
    EXPECT_EQ(file.residentPage(0, 512), nullptr);
    EXPECT_EQ(file.residentPage(kFar, 512), nullptr);
    ASSERT_TRUE(file.readPage(kFar, page));
    EXPECT_EQ(page, filled(7));
    ASSERT_TRUE(file.readPage(0, page));
    // The other file was only written at kFar, so offset 0 reads as zeros.
    EXPECT_EQ(page, filled(0));
  }
  other.close();
  std::filesystem::remove(otherPath);
}

}  // namespace
}  // namespace mxe::index
