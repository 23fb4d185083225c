/*
 * Tests CdxTag over a single-tag file kept in memory pages whose reads can be made to fail at
 * chosen offsets. The fixture builds a tag by inserting K0001..Kn in order. Before comparing, it
 * flushes the tag and checks the tree with checkTree, so every comparison sees the state on the
 * pages. The tests cover seeks, skips and relative positions, unique and repeated keys, failed
 * reads, damaged or cyclic trees, trees built by TagBuilder, and double keys. Damage shows up as
 * an IndexError with a number, never as a wrong answer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cdx/index/cdx_bag.h"
#include "cdx/index/cdx_tag.h"
#include "cdx/index/cdx_tag_build.h"
#include "core/index/index_error.h"
#include "core/index/key_encoding.h"
#include "tree_check.h"

namespace mxe::cdx {
namespace {

// The span points into the string and copies nothing. With a temporary such as bytes("K0001") the
// string lives until the end of the full expression, so the span only serves within that one call.
std::span<const uint8_t> bytes(const std::string& s) {
  return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The key comes back at the tag's full length with its padding, so a 10-byte tag gives "K0220
// ".
std::string keyText(CdxTag& tag) { return std::string(tag.currentKey().begin(), tag.currentKey().end()); }

// Memory pages whose reads fail at chosen offsets.
class FaultyFile final : public index::PageFile {
 public:
  // A read fails only at an offset listed in `failing`; writes always reach memory, so a failing
  // page can still be overwritten.
  bool readPage(uint64_t offset, std::span<uint8_t> page) override {
    return !failing.count(offset) && memory.readPage(offset, page);
  }
  bool writePage(uint64_t offset, std::span<const uint8_t> page) override { return memory.writePage(offset, page); }
  uint64_t length() override { return memory.length(); }
  void setLength(uint64_t length) override { memory.setLength(length); }
  std::string name() const override { return "faulty.idx"; }
  // Public so that tests can read and change the raw bytes behind the tag's back.
  index::MemoryPageFile memory;
  std::set<uint64_t> failing;
};

// A single-tag file whose tag holds "K0001".."K<n>" (records 1..n), built by insertion.
struct CdxTagFixture : ::testing::Test {
  FaultyFile pages;
  std::unique_ptr<CdxIndexFile> file;
  std::unique_ptr<CdxTag> tag;

  // Each call makes a new CdxIndexFile and tag over the same pages object and inserts keys 1..n in
  // ascending order, so key Kk carries record k.
  void make(size_t n, bool unique = false, bool descending = false, uint16_t keyLength = 10) {
    file = std::make_unique<CdxIndexFile>(pages);
    createSingleTagFile(*file, TagDefinition{.keyLength = keyLength, .keyText = "K", .forText = {}, .unique = unique,
                                             .descending = descending});
    tag = std::make_unique<CdxTag>(*file, 0, ' ');
    for (size_t i = 1; i <= n; ++i) add(name(i), uint32_t(i));
  }
  static std::string name(size_t i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "K%04zu", i);
    return buf;
  }
  bool add(const std::string& key, uint32_t record) { return tag->addKey(bytes(key), record); }
  // Flushing first makes checkTree read what the tag has written; freeHead lets it account for the
  // free list too.
  std::vector<testing::Entry> entries() {
    EXPECT_TRUE(tag->flush(true));
    return testing::checkTree(pages.memory, tag->root(), tag->keyLength(), ' ', file->freeHead());
  }
};

TEST_F(CdxTagFixture, SeeksExactSoftAndPartial) {
  make(300);
  struct Case {
    std::string key;
    bool soft;
    SeekResult result;
    uint32_t record;
  } cases[] = {
      {"K0150", false, SeekResult::Found, 150},   {"K015", false, SeekResult::Found, 150},
      {"K0150A", false, SeekResult::NotFound, 0}, {"K0150A", true, SeekResult::Following, 151},
      {"A", true, SeekResult::Following, 1},      {"K0301", true, SeekResult::NotFound, 0},
      {"K0300", false, SeekResult::Found, 300},   {"K02", false, SeekResult::Found, 200},
  };
  for (const auto& c : cases) {
    // A NotFound seek leaves currentRecord at 0. "K015" matches its first key by prefix (K0150),
    // and "K02" gives K0200. The soft seek of "K0150A" stops at the next key, K0151.
    EXPECT_EQ(tag->seek(bytes(c.key), c.soft), c.result) << c.key;
    EXPECT_EQ(tag->currentRecord(), c.record) << c.key;
  }
  EXPECT_EQ(tag->seek(bytes("K0100"), false), SeekResult::Found);
  // From K0100, skipping 120 lands on 220 and skipping -219 lands on 1. One more step back runs
  // off the top, returns 0 and leaves the tag unpositioned.
  EXPECT_EQ(tag->skip(120), 220u);
  EXPECT_EQ(keyText(*tag), "K0220     ");
  EXPECT_EQ(tag->skip(-219), 1u);
  EXPECT_EQ(tag->skip(-1), 0u);
  EXPECT_FALSE(tag->positioned());
  EXPECT_EQ(tag->goBottom(), 300u);
  EXPECT_EQ(tag->skip(1), 0u);
  // The key is looked up by record number; record 301 does not exist.
  EXPECT_TRUE(tag->findRecordKey(77));
  EXPECT_EQ(keyText(*tag), "K0077     ");
  EXPECT_FALSE(tag->findRecordKey(301));
}

TEST_F(CdxTagFixture, EmptyTagHasNoKeys) {
  make(0);
  EXPECT_EQ(tag->goTop(), 0u);
  EXPECT_EQ(tag->goBottom(), 0u);
  EXPECT_EQ(tag->seek(bytes("A"), true), SeekResult::NotFound);
  EXPECT_EQ(tag->goRelative(0.5), 0u);
  EXPECT_EQ(tag->relativePosition(), 0.5);  // standing nowhere: the middle
}

// A leaf counts its keys from 1: key k of n lies at (k + 0.5) / n, the last
// one at the leaf's end. Going to a key's own position must come back to that
// key, although (k + 0.5) / n read as an index from 0 names the next key.
TEST_F(CdxTagFixture, RelativePositionsCountLeafKeysFromOneAndLeadBackToTheirKey) {
  make(4);
  // For four keys in one leaf, key k sits at (k + 0.5) / 4: 1.5/4 = 0.375, 2.5/4 = 0.625, 3.5/4 =
  // 0.875. The last key gets 1.0, not 4.5/4 = 1.125.
  const double shares[] = {0.375, 0.625, 0.875, 1.0};
  uint32_t r = tag->goTop();
  for (const double share : shares) {
    SCOPED_TRACE(r);
    EXPECT_DOUBLE_EQ(tag->relativePosition(), share);
    EXPECT_EQ(tag->goRelative(share), r);
    r = tag->skip(1);
  }
  const struct {
    double p;
    uint32_t record;
  } wanted[] = {{0.0, 1}, {-1.0, 1}, {0.55, 2}, {0.76, 3}, {1.0, 4}, {7.0, 4}};
  for (const auto& w : wanted) EXPECT_EQ(tag->goRelative(w.p), w.record) << w.p;

  // Over a deeper tree whose leaves hold very different numbers of keys the
  // positions still rise with the key, stay within 0..1 and lead back: a
  // leaf's last key ends its leaf's share (at (n + 0.5) / n it would lie
  // beyond the first keys of a fuller leaf to its right).
  make(2000);
  std::mt19937 rng(11);
  for (uint32_t k = 1; k <= 2000; ++k) {
    // About seven of every eight keys from 301 to 1199 go, leaving sparse leaves beside full ones.
    if (k > 300 && k < 1200 && rng() % 8 != 0) {
      ASSERT_TRUE(tag->deleteKey(bytes(name(k)), k));
    }
  }
  double previous = -1.0;
  size_t keys = 0;
  for (r = tag->goTop(); r != 0; r = tag->skip(1)) {
    const double p = tag->relativePosition();
    EXPECT_GT(p, previous) << r;
    EXPECT_LE(p, 1.0);
    previous = p;
    ++keys;
    ASSERT_EQ(tag->goRelative(p), r) << "the position leads back to its key";
  }
  // 300 keys below, 801 from 1200 up, plus about an eighth of the middle.
  EXPECT_GT(keys, 1000u);
}

// A descending tag's tree is measured in key order all the same: its order,
// which may have been turned round since, decides the direction.
TEST_F(CdxTagFixture, DescendingTagsMeasureInKeyOrder) {
  make(4, false, true);
  tag->goBottom();
  EXPECT_DOUBLE_EQ(tag->relativePosition(), 1.0);
  // 0.625 leads to record 2, as in an ascending tag of four keys.
  EXPECT_EQ(tag->goRelative(0.625), 2u);
}

TEST_F(CdxTagFixture, UniqueTagRefusesAnEqualKeyAndEqualKeysDeleteOneByOne) {
  make(50, true);
  // A unique tag answers false, and the tree still holds exactly 50 entries.
  EXPECT_FALSE(add("K0010", 999));
  EXPECT_EQ(entries().size(), 50u);

  make(50);
  ASSERT_TRUE(add("K0010", 999));
  ASSERT_TRUE(add("K0010", 5));
  EXPECT_EQ(tag->seek(bytes("K0010"), false), SeekResult::Found);
  // Records 5, 10 and 999 now share K0010, and the lowest comes first.
  EXPECT_EQ(tag->currentRecord(), 5u) << "equal keys in record order";
  EXPECT_TRUE(tag->deleteKey(bytes("K0010"), 10));
  // The pair K0010/10 is gone, so deleting it again fails.
  EXPECT_FALSE(tag->deleteKey(bytes("K0010"), 10));
  // seekRecord takes the key at its full padded length.
  EXPECT_TRUE(tag->seekRecord(bytes("K0010     "), 999));
  auto all = entries();
  // 50 + 2 added - 1 deleted = 51.
  EXPECT_EQ(all.size(), 51u);
}

TEST_F(CdxTagFixture, FailedNodeReadDuringASplitChangesNothing) {
  make(120);
  // The first leaf's right sibling becomes unreadable; inserts into the first
  // leaf succeed until one needs to split it, which must fail without a trace.
  tag->goTop();
  // The page stack's current level holds the leaf the tag stands on, here the first.
  uint32_t firstLeaf = uint32_t(tag->pageStack().level(tag->currentLevel()).pageOffset);
  ASSERT_TRUE(tag->flush(true));
  std::vector<uint8_t> leafPage(kPageSize);
  ASSERT_TRUE(pages.memory.readPage(firstLeaf, leafPage));
  // The sibling link is read little-endian at node::kRight.
  uint32_t sibling = os::load_le32(&leafPage[node::kRight]);
  ASSERT_NE(sibling, kNoSibling);
  pages.failing.insert(sibling);
  bool failed = false;
  // Keys such as "K0001A0" sort right after K0001, so each one goes into the first leaf until a
  // split is needed.
  for (int i = 0; i < 200 && !failed; ++i) {
    ASSERT_TRUE(tag->flush(true));
    // The snapshot is taken after a flush, so a difference can come only from the add that failed.
    std::vector<uint8_t> before = pages.memory.bytes();
    uint64_t end = file->endOfFile();
    try {
      add("K0001" + std::string(1, char('A' + i % 26)) + std::to_string(i), uint32_t(1000 + i));
    } catch (const index::IndexError& e) {
      // The same number as the unreadable root gives further down.
      EXPECT_EQ(e.number(), 2200);
      failed = true;
      ASSERT_TRUE(tag->flush(true));
      EXPECT_EQ(pages.memory.bytes(), before) << "nothing written after the failed read";
      EXPECT_EQ(file->endOfFile(), end);
      // A freeHead of 0 means no page was put on the free list.
      EXPECT_EQ(file->freeHead(), 0u);
    }
  }
  ASSERT_TRUE(failed);
  pages.failing.clear();
  size_t count = entries().size();
  // Once the sibling reads again, the same leaf splits and takes the key.
  ASSERT_TRUE(add("K0001ZZ", 5000));
  EXPECT_EQ(entries().size(), count + 1);
}

TEST_F(CdxTagFixture, DamagedTreesAreRefusedNotFollowed) {
  make(300);
  ASSERT_TRUE(tag->flush(true));
  std::vector<uint8_t> root(kPageSize);
  ASSERT_TRUE(pages.memory.readPage(tag->root(), root));
  // Byte 0 of the root page is 1 here.
  ASSERT_EQ(root[0], 1) << "an interior root";

  struct Case {
    const char* what;
    uint32_t child;  // the first child offset written into the root
    int32_t error;
  } cases[] = {{"beyond the file", 0x7FFFFE00, 800}, {"not on a block", 1000, 800}, {"the root itself", 0, 800}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = root;
    // The child offset is stored big-endian at 12 + keyLength + 4, unlike the little-endian
    // sibling link.
    os::store_be32(&bad[12 + tag->keyLength() + 4], c.child ? c.child : tag->root());
    pages.memory.writePage(tag->root(), bad);
    // A fresh tag holds no pages yet, so it reads the damaged root itself.
    CdxTag fresh(*file, 0, ' ');
    try {
      fresh.goTop();
      ADD_FAILURE() << c.what;
    } catch (const index::IndexError& e) {
      EXPECT_EQ(e.number(), c.error) << c.what;
    }
  }
  pages.memory.writePage(tag->root(), root);
  pages.failing.insert(tag->root());
  CdxTag fresh(*file, 0, ' ');
  try {
    fresh.seek(bytes("K0001"), false);
    ADD_FAILURE();
  } catch (const index::IndexError& e) {
    EXPECT_EQ(e.number(), 2200);
  }
  // A file whose length is cut by 100 bytes is refused when it is opened.
  pages.memory.setLength(pages.memory.length() - 100);
  EXPECT_THROW(CdxIndexFile{pages}, index::IndexError);
}

TEST_F(CdxTagFixture, BuiltTreesAreValidAndAcceptChanges) {
  struct Case {
    size_t keys;
    uint16_t keyLength;
    bool unique;
  } cases[] = {{0, 10, false}, {1, 10, false}, {5000, 10, false}, {3000, 60, false}, {400, 240, false}, {1000, 10, true}};
  for (const auto& c : cases) {
    // Emptying the pages gives every case a new file.
    pages.memory.setLength(0);
    file = std::make_unique<CdxIndexFile>(pages);
    createSingleTagFile(*file, TagDefinition{.keyLength = c.keyLength, .keyText = "K", .forText = {}, .unique = c.unique});
    TagBuilder builder(*file, 1024, c.keyLength, ' ', uint32_t(c.keys), c.unique);
    for (size_t i = 1; i <= c.keys; ++i) {
      // For a unique tag, k = (i + 1) / 2 gives each key twice (i = 1, 2 give 1; i = 3, 4 give 2),
      // and the builder is expected to keep one of each: 1000 adds leave 500.
      size_t k = c.unique ? (i + 1) / 2 : i;
      std::string key = name(k);
      // Every third key ends in X instead of fill, e.g. "K0003XXXXX".
      key.resize(c.keyLength, k % 3 ? ' ' : 'X');
      builder.add(reinterpret_cast<const uint8_t*>(key.data()), uint32_t(i));
    }
    uint32_t root = builder.finish();
    // The built root goes into the tag header before the tag is opened.
    setTagRoot(*file, 0, root);
    tag = std::make_unique<CdxTag>(*file, 0, ' ');
    auto built = entries();
    EXPECT_EQ(built.size(), c.unique ? (c.keys + 1) / 2 : c.keys) << c.keys << "/" << c.keyLength;
    // K0000 sorts before every built key, so it lands in the first leaf of the built tree.
    std::string extra = "K0000";
    extra.resize(c.keyLength, ' ');
    ASSERT_TRUE(add(extra, 1));
    EXPECT_EQ(entries().size(), built.size() + 1);
  }
}

TEST(CdxNumericKeys, DoubleKeysOrderAcrossTheSign) {
  index::MemoryPageFile memory("n.idx");
  CdxIndexFile file(memory);
  createSingleTagFile(file, TagDefinition{.keyLength = 8, .keyText = "N", .forText = {}});
  // Fill 0, and the test expects the walk to give the values in numeric order, negatives first.
  CdxTag tag(file, 0, 0);
  std::vector<double> values = {5.5, -3.0, 0.0, 1e9, -1e9, 2.25, -0.5};
  for (size_t i = 0; i < values.size(); ++i) {
    uint8_t key[8];
    index::doubleToKey(key, values[i]);
    ASSERT_TRUE(tag.addKey(std::span(key, 8), uint32_t(i + 1)));
  }
  std::vector<double> seen;
  for (uint32_t r = tag.goTop(); r != 0; r = tag.skip(1)) seen.push_back(index::keyToDouble(tag.currentKey().data()));
  std::sort(values.begin(), values.end());
  EXPECT_EQ(seen, values);
}

}  // namespace
}  // namespace mxe::cdx

namespace mxe::cdx {
namespace {

// Damaged nodes: every operation either works or reports 800 / 2200; none
// crashes, reads outside a page (the sanitizers watch) or loops for ever.
TEST_F(CdxTagFixture, RandomlyDamagedNodesGiveErrorsNotCrashes) {
  make(400);
  ASSERT_TRUE(tag->flush(true));
  std::vector<uint8_t> good = pages.memory.bytes();
  std::mt19937 rng(99);
  int refused = 0;
  for (int round = 0; round < 1000; ++round) {
    // Each round starts again from the undamaged bytes, so damage never piles up.
    pages.memory.bytes() = good;
    // The first two pages are left as they are; only the pages after them are damaged.
    size_t nodes = good.size() / kPageSize - 2;
    for (int flips = 1 + int(rng() % 12); flips > 0; --flips) {
      // Half the flips hit a node's first 24 bytes, the others any byte of the page.
      size_t at = (2 + rng() % nodes) * kPageSize + rng() % (rng() % 2 ? 24 : kPageSize);
      pages.memory.bytes()[at] = uint8_t(rng());
    }
    try {
      CdxIndexFile damaged(pages);
      CdxTag t(damaged, 0, ' ');
      for (uint32_t r = t.goTop(); r != 0; r = t.skip(1)) {
      }
      t.findRecordKey(999);
      t.goBottom();
      t.skip(-7);
      t.seek(bytes("K02"), true);
      t.relativePosition();
      t.goRelative(0.3);
      t.keyNumber();
      t.addKey(bytes("K0150A"), 5);
      t.deleteKey(bytes("K0100"), 100);
    } catch (const index::IndexError& e) {
      // Only these three numbers count as a refusal.
      EXPECT_TRUE(e.number() == 800 || e.number() == 2200 || e.number() == 4750) << e.what();
      ++refused;
    }
  }
  // At least one of the 1000 rounds must be refused.
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace mxe::cdx

namespace mxe::cdx {
namespace {

TEST_F(CdxTagFixture, LongWalksBackAndForthAreNoCycle) {
  make(300);
  ASSERT_TRUE(tag->seek(bytes("K0150"), false) == SeekResult::Found);
  // Crossing one leaf boundary many times is a legitimate walk.
  for (int i = 0; i < 5000; ++i) {
    // From 150, a skip of 60 reaches 210 and crosses a leaf boundary, then comes back, 5000 times.
    // The repeated visits must not be taken for a cycle.
    ASSERT_NE(tag->skip(60), 0u);
    ASSERT_NE(tag->skip(-60), 0u);
  }
  EXPECT_EQ(tag->currentRecord(), 150u);
}

TEST_F(CdxTagFixture, LeavesLinkedInACycleAreRefused) {
  make(300);
  ASSERT_TRUE(tag->flush(true));
  tag->goBottom();
  uint32_t last = uint32_t(tag->pageStack().level(tag->currentLevel()).pageOffset);
  tag->goTop();
  uint32_t first = uint32_t(tag->pageStack().level(tag->currentLevel()).pageOffset);
  ASSERT_TRUE(tag->flush(true));
  // The last leaf's right link now points at the first leaf, so the forward walk would go round
  // for ever unless the tag stops it with 800.
  os::store_le32(&pages.memory.bytes()[last + node::kRight], first);
  CdxTag t(*file, 0, ' ');
  try {
    for (uint32_t r = t.goTop(); r != 0; r = t.skip(1)) {
    }
    FAIL() << "the walk should not end";
  } catch (const index::IndexError& e) {
    EXPECT_EQ(e.number(), 800);
  }
}

}  // namespace
}  // namespace mxe::cdx
