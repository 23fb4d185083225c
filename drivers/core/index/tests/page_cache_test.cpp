/*
 * Tests a page cache over a page file: one read per offset, dirty pages kept dirty until flushed,
 * and read errors carrying the cache's number. Eviction must spare the head page, the current
 * path, pages in use and dirty pages that cannot be written. New pages must be written at once,
 * and stamps must change whenever a page's bytes may. The fixture binds the cache to a page stack
 * and a current level, so tests steer eviction through them. The page stack's levels are checked
 * last.
 */
#include "core/index/page_cache.h"

#include <gtest/gtest.h>

#include "core/index/index_error.h"

namespace mxe::index {
namespace {

// Pages over memory that counts reads and can be told to fail writes.
class CountingFile final : public PageFile {
 public:
  // 16 pages of 512 bytes make 8192 bytes, so an offset such as 512 * 40 lies past the end and
  // cannot be read.
  explicit CountingFile(size_t pages) { memory.setLength(pages * 512); }
  bool readPage(uint64_t offset, std::span<uint8_t> page) override {
    ++reads;
    return memory.readPage(offset, page);
  }
  bool writePage(uint64_t offset, std::span<const uint8_t> page) override {
    // A refused write returns false before counting, so `writes` counts only writes done.
    if (failWrites) return false;
    ++writes;
    return memory.writePage(offset, page);
  }
  uint64_t length() override { return memory.length(); }
  void setLength(uint64_t length) override { memory.setLength(length); }
  std::string name() const override { return "counting.cdx"; }

  MemoryPageFile memory;
  int reads = 0;
  int writes = 0;
  bool failWrites = false;
};

struct IndexPageCache : ::testing::Test {
  CountingFile file{16};
  PageStack stack;
  int currentLevel = -1;
  // Pages of 512 bytes; 2200 is the number an unreadable page is reported with.
  PageCache cache{file, 512, 2200};
  // The path is bound before any fetch, so eviction can see which pages lie on it.
  IndexPageCache() { cache.bindPath(&stack, &currentLevel); }
};

TEST_F(IndexPageCache, SameOffsetTwiceIsOneReadAndOneBuffer) {
  IdxPage& a = cache.getPage(512, false);
  IdxPage& b = cache.getPage(512, false);
  EXPECT_EQ(&a, &b);
  // The second fetch is served from the cache without a read.
  EXPECT_EQ(file.reads, 1);
}

TEST_F(IndexPageCache, CleanFetchKeepsADirtyPageDirty) {
  cache.getPage(512, true).bytes[0] = 7;
  EXPECT_TRUE(cache.getPage(512, false).dirty);
  // flush(false) writes dirty pages and keeps them, now clean; flush(true) also lets every page
  // go.
  ASSERT_TRUE(cache.flush(false));
  EXPECT_FALSE(cache.find(512)->dirty);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(file.memory.bytes()[512], 7);
  ASSERT_TRUE(cache.flush(true));
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(IndexPageCache, UnreadablePageIsReportedAndNotCached) {
  try {
    // Offset 20480 lies past the file's 8192 bytes.
    cache.getPage(512 * 40, false);
    FAIL();
  } catch (const IndexError& e) {
    EXPECT_EQ(e.number(), 2200);
  }
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(IndexPageCache, EvictionSparesHeadPathInUseAndUnwritableDirtyPages) {
  // levelCount is 2: with two pages cached, a third makes room first.
  cache.getPage(0, false);
  cache.getPage(512, false);
  cache.getPage(1024, false);
  EXPECT_EQ(cache.size(), 3u) << "pages in use are never evicted";

  // clearInUse frees the three pages for eviction. Setting level 0 to 512 with current level 0
  // puts 512 on the path.
  cache.clearInUse();
  stack.level(0).pageOffset = 512;
  currentLevel = 0;
  cache.getPage(1536, false);
  EXPECT_NE(cache.find(0), nullptr) << "the head stays";
  EXPECT_NE(cache.find(512), nullptr) << "the current path stays";
  // 1024 is the only page that is neither the head nor on the path, so it is the one evicted.
  EXPECT_EQ(cache.find(1024), nullptr);

  cache.clearInUse();
  currentLevel = -1;
  // With current level -1 no path is spared, and a fetch for change makes 1536 dirty.
  cache.getPage(1536, true);
  cache.clearInUse();
  file.failWrites = true;
  // Evicting 1536 would need a write that fails, so it stays and 512 goes instead.
  cache.getPage(2048, false);
  EXPECT_NE(cache.find(1536), nullptr) << "a dirty page whose write fails stays";
  EXPECT_EQ(cache.find(512), nullptr);
  // flush(true) reports the failed write and keeps the page it could not write.
  EXPECT_FALSE(cache.flush(true));
  EXPECT_NE(cache.find(1536), nullptr);
}

TEST_F(IndexPageCache, NewPageIsZeroedAndWrittenAtOnce) {
  file.memory.bytes()[1024] = 9;
  // newPage zeroes the page, marks it dirty and writes it, so the file's byte 9 becomes 0.
  IdxPage& page = cache.newPage(1024);
  EXPECT_EQ(page.bytes[0], 0);
  EXPECT_TRUE(page.dirty);
  EXPECT_EQ(file.memory.bytes()[1024], 0);
  file.failWrites = true;
  // When that write fails, newPage throws and leaves nothing cached.
  EXPECT_THROW(cache.newPage(4096), IndexError);
  EXPECT_EQ(cache.find(4096), nullptr);
}

// A page's stamp follows its bytes: what was derived from them may be used
// while the stamp stays, so a fetch for a change renews it.
TEST_F(IndexPageCache, StampIsRenewedWhenThePagesBytesMayChange) {
  const uint64_t read = cache.getPage(512, false).stamp;
  EXPECT_NE(read, 0u);
  EXPECT_EQ(cache.getPage(512, false).stamp, read);
  const uint64_t forChange = cache.getPage(512, true).stamp;
  EXPECT_NE(forChange, read);
  const std::vector<uint8_t> bytes(512, 7);
  const uint64_t stored = cache.storePage(512, bytes).stamp;
  EXPECT_NE(stored, forChange);
  EXPECT_NE(cache.newPage(512).stamp, stored);
  ASSERT_TRUE(cache.flush(true));
  EXPECT_NE(cache.getPage(512, false).stamp, stored) << "read anew after the cache let it go";
}

TEST(IndexPageStack, LevelsAreCreatedOnDemandAndInsertedInPlace) {
  PageStack stack;
  // A new stack has two levels.
  EXPECT_EQ(stack.levelCount(), 2);
  // level(n) grows the stack to n + 1 levels.
  stack.level(5).pageOffset = 55;
  EXPECT_EQ(stack.levelCount(), 6);
  stack.level(0).pageOffset = 10;
  stack.level(1).pageOffset = 11;
  // insertLevel(0) adds a zeroed level at 0 and moves every other level up by one.
  stack.insertLevel(0);
  EXPECT_EQ(stack.level(0).pageOffset, 0);
  EXPECT_EQ(stack.level(1).pageOffset, 10);
  EXPECT_EQ(stack.level(2).pageOffset, 11);
  EXPECT_EQ(stack.level(6).pageOffset, 55);
  // An index past the last level adds none, so the count stays 7.
  stack.insertLevel(9);
  EXPECT_EQ(stack.levelCount(), 7);
  PageStack copy(stack);
  EXPECT_EQ(copy.level(6).pageOffset, 55);
  // level(-1) is usable too; clear drops every level and resets it.
  stack.level(-1).keyIndex = 3;
  stack.clear();
  EXPECT_EQ(stack.levelCount(), 0);
  EXPECT_EQ(stack.level(-1).keyIndex, 0);
}

}  // namespace
}  // namespace mxe::index
