#include "core/index/resident_page_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <vector>

namespace mxe::index {
namespace {

using Page = std::array<uint8_t, 512>;

Page filled(uint8_t byte) {
  Page page;
  page.fill(byte);
  return page;
}

struct ResidentPages : ::testing::Test {
  std::filesystem::path path;
  os::File handle;
  ResidentPages() {
    path = os::temporaryFolder() / ("resident_" + std::to_string(::getpid()) + ".cdx");
    handle = os::File::open(path, os::Access::ReadWrite, os::Share::DenyNone, os::Disposition::CreateOrTruncate);
  }
  ~ResidentPages() override {
    handle.close();
    std::filesystem::remove(path);
  }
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
  EXPECT_EQ(file.length(), 2048u) << "held pages count to the file's length";
  EXPECT_EQ(file.heldPages(), 3u);

  ASSERT_TRUE(file.flush());
  EXPECT_EQ(file.heldPages(), 0u);
  const std::vector<uint8_t> bytes = onDisk();
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[512], 3);
  EXPECT_EQ(bytes[1024], 0);
  EXPECT_EQ(bytes[1536], 4);
  EXPECT_EQ(file.residentPage(0, 512), nullptr) << "a page only ever written leaves memory";
  EXPECT_NE(file.residentPage(1536, 512), nullptr);

  // A cut takes held pages beyond it along.
  ASSERT_TRUE(file.writePage(2048, filled(5)));
  ASSERT_TRUE(file.writePage(512, filled(6)));
  file.setLength(1024);
  EXPECT_EQ(file.heldPages(), 1u);
  EXPECT_EQ(file.residentPage(1536, 512), nullptr);
  ASSERT_TRUE(file.flush());
  ASSERT_EQ(onDisk().size(), 1024u);
  EXPECT_EQ(onDisk()[512], 6);
}

TEST_F(ResidentPages, AnotherWritersPagesAreSeenAfterDroppingAndPartReadsAlwaysGoToTheFile) {
  handle.writeAt(0, filled(1).data(), 512);
  ResidentPageFile file(handle, 512);
  Page page{};
  ASSERT_TRUE(file.readPage(0, page));
  os::File other = os::File::open(path, os::Access::ReadWrite, os::Share::DenyNone, os::Disposition::OpenExisting);
  other.writeAt(0, filled(2).data(), 512);
  other.close();

  std::array<uint8_t, 4> part{};
  ASSERT_TRUE(file.readPage(8, part));
  EXPECT_EQ(part[0], 2) << "a read of less than a page is the file's";
  ASSERT_TRUE(file.readPage(0, page));
  EXPECT_EQ(page[0], 1) << "the page as first read";
  file.dropResident();
  ASSERT_TRUE(file.readPage(0, page));
  EXPECT_EQ(page[0], 2);
}

}  // namespace
}  // namespace mxe::index
