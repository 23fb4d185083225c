// Damaged pages are refused before anything is read or written past them,
// and a key change that meets one leaves the tree as it was.
#include <gtest/gtest.h>

#include <random>

#include "core/index/index_error.h"
#include "nzr/index/nzr_tag.h"
#include "tree_check.h"

namespace mxe::nzr {
namespace {

using testing::bytesOf;
using testing::Entry;

int32_t errorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const index::IndexError& e) {
    return e.number();
  }
  return 0;
}

class NzrDamaged : public ::testing::Test {
 protected:
  void build(size_t count) {
    std::mt19937 rng(3);
    for (uint32_t r = 1; r <= count; ++r) {
      std::string key(12, ' ');
      for (size_t i = 0; i < 12; ++i) key[i] = char('A' + rng() % 26);
      keys.push_back({key, r});
    }
    std::sort(keys.begin(), keys.end());
    testing::makeTag(file, 12, ' ', keys);
  }
  std::vector<uint8_t> page(uint32_t offset) {
    std::vector<uint8_t> bytes(kPageSize);
    memory.readPage(offset, bytes);
    return bytes;
  }
  void put(uint32_t offset, const std::vector<uint8_t>& bytes) { memory.writePage(offset, bytes); }

  index::MemoryPageFile memory{"damaged.nzr"};
  NzrIndexFile file{memory};
  std::vector<Entry> keys;
};

TEST_F(NzrDamaged, LeavesThatDoNotHoldTogetherAreRefused) {
  build(20);  // one root leaf at 2048
  const std::vector<uint8_t> good = page(2 * kPageSize);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"used length over 1024", [](auto& p) { os::store_le16(&p[4], 1100); }},
      {"used length below the entries", [](auto& p) { os::store_le16(&p[4], 3); }},
      {"width 4", [](auto& p) { p[1] = 4; }},
      {"count beyond the entries", [](auto& p) { os::store_le16(&p[2], 400); }},
      {"run past the key length", [](auto& p) {
         // The first entry's tail becomes a run of 200 bytes in a 12-byte key.
         p[6 + 2] = 7;
         p[6 + 3] = 0;
         p[6 + 4] = 0xFF;
         p[6 + 5] = 200;
         p[6 + 6] = 'A';
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    put(2 * kPageSize, bad);
    NzrTag tag(file, kPageSize, ' ');
    EXPECT_EQ(errorOf([&] { tag.goTop(); }), 800) << c.what;
    EXPECT_EQ(errorOf([&] { tag.addKey(bytesOf("MMMMMMMMMMMM"), 99, 100); }), 800) << c.what;
  }
}

TEST_F(NzrDamaged, TagHeadersWithImpossibleKeyLengthsAreRefused) {
  build(5);
  for (uint16_t length : {uint16_t(0), uint16_t(251), uint16_t(60000)}) {
    std::vector<uint8_t> header = page(kPageSize);
    os::store_le16(&header[8], length);
    put(kPageSize, header);
    EXPECT_EQ(errorOf([&] { NzrTag tag(file, kPageSize, ' '); }), 800) << length;
  }
}

TEST_F(NzrDamaged, FilesOfAnotherShapeAreRefused) {
  index::MemoryPageFile odd("odd.nzr");
  odd.setLength(1023);
  EXPECT_EQ(errorOf([&] { NzrIndexFile f(odd); }), 800);
  odd.setLength(1025);
  EXPECT_EQ(errorOf([&] { NzrIndexFile f(odd); }), 800);
  index::MemoryPageFile foreign("foreign.nzr");
  foreign.setLength(kPageSize);
  foreign.bytes()[0] = 0x12;
  EXPECT_EQ(errorOf([&] { NzrIndexFile f(foreign); }), 800);
  foreign.bytes()[0] = 0;  // a zeroed header: a file without tags
  NzrIndexFile empty(foreign);
  EXPECT_TRUE(empty.tags().empty());
}

// A change that needs a damaged neighbour fails before it writes anything.
TEST_F(NzrDamaged, AChangeThatMeetsADamagedPageChangesNothing) {
  build(400);
  NzrTag tag(file, kPageSize, ' ');
  // Fill the last leaf until the next key there needs its left neighbour.
  const std::vector<uint8_t> rootPage = page(tag.root());
  InteriorView root(rootPage, 12, "t", tag.root());
  ASSERT_GT(root.count(), 0u);
  const uint32_t last = root.child(root.count());
  const uint32_t neighbour = root.child(root.count() - 1);
  ASSERT_EQ(isLeaf(page(last)), true);
  std::vector<uint8_t> damaged = page(neighbour);
  os::store_le16(&damaged[4], 2000);
  put(neighbour, damaged);
  int32_t error = 0;
  for (uint32_t r = 1000; r < 1200 && error == 0; ++r) {
    ASSERT_TRUE(tag.flush(false));
    file.writeHeaderIfChanged();
    const std::vector<uint8_t> before = memory.bytes();
    error = errorOf([&] { tag.addKey(bytesOf("ZZZZZZZZZZZZ"), r, 2000); });
    if (error != 0) {
      // Nothing of the failed change reached the cache or the file.
      ASSERT_TRUE(tag.flush(true));
      file.writeHeaderIfChanged();
      EXPECT_EQ(memory.bytes(), before);
    }
  }
  EXPECT_EQ(error, 800);
}

TEST(NzrLimits, RecordNumbersPastThreeBytesAreRefused) {
  index::MemoryPageFile memory("big.nzr");
  NzrIndexFile file(memory);
  testing::makeTag(file, 4, ' ', {});
  NzrTag tag(file, kPageSize, ' ');
  EXPECT_EQ(errorOf([&] { tag.addKey(bytesOf("ABCD"), 16777216, 16777216); }), 4750);
  EXPECT_NO_THROW(tag.addKey(bytesOf("ABCD"), 16777215, 16777215));
  ASSERT_TRUE(tag.seekRecord(bytesOf("ABCD"), 16777215));
}

}  // namespace
}  // namespace mxe::nzr
