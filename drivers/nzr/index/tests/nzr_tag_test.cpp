// Moving through a tag: seeks, steps over leaf and interior keys, relative
// positions and key numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "nzr/index/nzr_tag.h"
#include "tree_check.h"

namespace mxe::nzr {
namespace {

using testing::bytesOf;
using testing::Entry;

class NzrTagWalk : public ::testing::Test {
 protected:
  // Keys of 20 bytes, many sharing prefixes and some equal: several levels.
  void SetUp() override {
    std::mt19937 rng(7);
    for (uint32_t r = 1; r <= 3000; ++r) {
      std::string key(20, ' ');
      const size_t used = 1 + rng() % 12;
      for (size_t i = 0; i < used; ++i) key[i] = "ABC"[rng() % 3];
      keys.push_back({key, r});
    }
    std::sort(keys.begin(), keys.end());
    testing::makeTag(file, 20, ' ', keys);
    tag = std::make_unique<NzrTag>(file, kPageSize, ' ');
    for (const Entry& e : testing::checkTree(file, tag->root(), 20, ' ')) (void)e;
  }

  std::vector<Entry> interiorKeys() {
    std::vector<Entry> found;
    std::vector<uint32_t> pages{tag->root()};
    while (!pages.empty()) {
      const uint32_t at = pages.back();
      pages.pop_back();
      std::vector<uint8_t> page(kPageSize);
      memory.readPage(at, page);
      if (isLeaf(page)) continue;
      InteriorView view(page, 20, "t", at);
      for (size_t i = 1; i <= view.count(); ++i)
        found.push_back({std::string(view.key(i), view.key(i) + 20), view.record(i)});
      for (size_t i = 0; i <= view.count(); ++i) pages.push_back(view.child(i));
    }
    return found;
  }

  Entry current() { return {std::string(tag->currentKey().begin(), tag->currentKey().end()), tag->currentRecord()}; }

  index::MemoryPageFile memory{"walk.nzr"};
  NzrIndexFile file{memory};
  std::vector<Entry> keys;
  std::unique_ptr<NzrTag> tag;
};

TEST_F(NzrTagWalk, StepsVisitEveryKeyInOrderBothWays) {
  std::vector<Entry> forward;
  for (uint32_t r = tag->goTop(); r != 0; r = tag->skip(1)) {
    forward.push_back(current());
    EXPECT_EQ(tag->keyNumber(), forward.size());
  }
  EXPECT_EQ(forward, keys);
  std::vector<Entry> backward;
  for (uint32_t r = tag->goBottom(); r != 0; r = tag->skip(-1)) backward.push_back(current());
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, keys);
  EXPECT_EQ(tag->goBottom(), keys.back().second);
  EXPECT_EQ(tag->skip(1), 0u);
  EXPECT_FALSE(tag->positioned());
  EXPECT_EQ(tag->goTop(), keys.front().second);
  EXPECT_EQ(tag->skip(-1), 0u);
}

TEST_F(NzrTagWalk, ExactSeeksFindLeafAndInteriorKeys) {
  const auto interior = interiorKeys();
  ASSERT_FALSE(interior.empty());
  for (const Entry& e : interior) {
    ASSERT_TRUE(tag->seekRecord(bytesOf(e.first), e.second)) << e.second;
    EXPECT_EQ(current(), e);
    ASSERT_EQ(tag->seek(bytesOf(e.first), false), SeekResult::Found);
    // The first of the equal keys, wherever it lives.
    EXPECT_EQ(current(), *std::lower_bound(keys.begin(), keys.end(), Entry{e.first, 0}));
  }
  for (size_t i = 0; i < keys.size(); i += 37) {
    ASSERT_TRUE(tag->seekRecord(bytesOf(keys[i].first), keys[i].second));
    EXPECT_EQ(current(), keys[i]);
  }
}

TEST_F(NzrTagWalk, SoftAndPrefixSeeks) {
  // Above every key: nothing.
  EXPECT_EQ(tag->seek(bytesOf("D"), true), SeekResult::NotFound);
  // A prefix finds the first key that starts with it.
  ASSERT_EQ(tag->seek(bytesOf("B"), false), SeekResult::Found);
  EXPECT_EQ(current(), *std::lower_bound(keys.begin(), keys.end(), Entry{"B", 0}));
  // Between keys: soft stands on the next one, exact finds nothing.
  const std::string between = keys[100].first.substr(0, 19) + "!";
  const auto next = std::lower_bound(keys.begin(), keys.end(), Entry{between, 0});
  ASSERT_EQ(tag->seek(bytesOf(between), true), next->first.rfind(between, 0) == 0 ? SeekResult::Found
                                                                                  : SeekResult::Following);
  EXPECT_EQ(current().first, next->first);
  // A soft seek past the last key of a leaf lands on the interior key after it.
  for (const Entry& e : interiorKeys()) {
    const auto at = std::lower_bound(keys.begin(), keys.end(), e);
    if (at == keys.begin() || std::prev(at)->first == e.first) continue;
    std::string justAbove = std::prev(at)->first;
    justAbove.back() = char(justAbove.back() + 1);
    if (justAbove >= e.first) continue;
    ASSERT_NE(tag->seek(bytesOf(justAbove), true), SeekResult::NotFound);
    EXPECT_EQ(current(), e);
    break;
  }
}

// Seeks of random keys and prefixes land where the sorted model says, with
// the neighbours one step away either side (the leaf is decoded only then).
TEST_F(NzrTagWalk, RandomSoftSeeksLandOnTheFirstKeyNotBelow) {
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    std::string sought(rng() % 21, ' ');
    for (char& c : sought) c = "@ABCD "[rng() % 6];
    const auto expected = std::find_if(keys.begin(), keys.end(),
                                       [&](const Entry& e) { return e.first.compare(0, sought.size(), sought) >= 0; });
    const SeekResult result = tag->seek(bytesOf(sought), true);
    if (expected == keys.end()) {
      ASSERT_EQ(result, SeekResult::NotFound) << sought;
      continue;
    }
    ASSERT_NE(result, SeekResult::NotFound) << sought;
    ASSERT_EQ(current(), *expected) << sought;
    if (round % 4 == 0 && expected + 1 != keys.end()) {
      tag->skip(1);
      ASSERT_EQ(current(), *(expected + 1)) << sought;
    } else if (round % 4 == 1 && expected != keys.begin()) {
      tag->skip(-1);
      ASSERT_EQ(current(), *(expected - 1)) << sought;
    }
  }
}

// Keys live in leaves and interior pages alike: positions rise with every
// key, interior ones included, and going to a key's own position comes back
// to it. An interior page of n keys shares its part among its n + 1 children
// (shared among n, every key right of the first child would read as the end,
// and a position could never lead into the last child).
TEST_F(NzrTagWalk, RelativePositionsRiseWithTheKeyAndLeadBackToIt) {
  double last = -1;
  for (uint32_t r = tag->goTop(); r != 0; r = tag->skip(1)) {
    const double p = tag->relativePosition();
    EXPECT_GT(p, last) << r;
    EXPECT_LE(p, 1.0);
    last = p;
    ASSERT_EQ(tag->goRelative(p), r) << "the position leads back to its key";
  }
  EXPECT_EQ(last, 1.0);
  EXPECT_EQ(tag->goRelative(0), keys.front().second);
  EXPECT_EQ(tag->goRelative(1), keys.back().second);
  EXPECT_EQ(tag->goRelative(1.5), keys.back().second);
  tag->goRelative(0.5);
  EXPECT_NEAR(tag->keyNumber() / double(keys.size()), 0.5, 0.1);
}

// A leaf counts its keys from 1: key k of n lies at (k + 0.5) / n, and the
// last one, which that puts past the end, at the end.
TEST(NzrTagSmall, LeafKeysCountFromOneAndTheLastStandsAtTheEnd) {
  index::MemoryPageFile memory("four.nzr");
  NzrIndexFile file(memory);
  testing::makeTag(file, 4, ' ', {{"AAAA", 1}, {"BBBB", 2}, {"CCCC", 3}, {"DDDD", 4}});
  NzrTag tag(file, kPageSize, ' ');
  EXPECT_EQ(tag.relativePosition(), 0.5);  // not positioned
  const double shares[] = {0.375, 0.625, 0.875, 1.0};
  uint32_t r = tag.goTop();
  for (const double share : shares) {
    SCOPED_TRACE(r);
    EXPECT_DOUBLE_EQ(tag.relativePosition(), share);
    EXPECT_EQ(tag.goRelative(share), r);
    r = tag.skip(1);
  }

  index::MemoryPageFile one("one.nzr");
  NzrIndexFile oneFile(one);
  testing::makeTag(oneFile, 4, ' ', {{"ABCD", 1}});
  NzrTag only(oneFile, kPageSize, ' ');
  only.goTop();
  EXPECT_EQ(only.relativePosition(), 1.0);
  EXPECT_EQ(only.keyNumber(), 1u);
}

TEST(NzrTagSmall, EqualKeysOfOneLeafStartAtTheFirst) {
  index::MemoryPageFile memory("dups.nzr");
  NzrIndexFile file(memory);
  testing::makeTag(file, 2, ' ', {{"AA", 3}, {"AA", 5}, {"AA", 8}, {"AB", 1}});
  NzrTag tag(file, kPageSize, ' ');
  ASSERT_EQ(tag.seek(testing::bytesOf("AA"), false), SeekResult::Found);
  EXPECT_EQ(tag.currentRecord(), 3u);
  EXPECT_TRUE(tag.seekRecord(testing::bytesOf("AA"), 8));
  EXPECT_FALSE(tag.seekRecord(testing::bytesOf("AA"), 4));
  EXPECT_TRUE(tag.findRecordKey(1));
  EXPECT_EQ(std::string(tag.currentKey().begin(), tag.currentKey().end()), "AB");
  EXPECT_FALSE(tag.findRecordKey(2));
}

TEST(NzrTagSmall, EmptyTagHasNoKeys) {
  index::MemoryPageFile memory("empty.nzr");
  NzrIndexFile file(memory);
  testing::makeTag(file, 4, ' ', {});
  NzrTag tag(file, kPageSize, ' ');
  EXPECT_EQ(tag.goTop(), 0u);
  EXPECT_EQ(tag.goBottom(), 0u);
  EXPECT_EQ(tag.goRelative(0.3), 0u);
  EXPECT_EQ(tag.seek(testing::bytesOf("A"), true), SeekResult::NotFound);
}

}  // namespace
}  // namespace mxe::nzr
