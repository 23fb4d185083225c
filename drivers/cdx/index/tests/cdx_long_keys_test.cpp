// Tags whose keys are so long that an interior node holds only two entries
// (159 to 240 bytes): keys added one by one keep the tree about as shallow
// as a tag built from the same keys, whatever order the keys come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cdx/index/cdx_bag.h"
#include "cdx/index/cdx_tag.h"
#include "cdx/index/cdx_tag_build.h"
#include "core/index/index_error.h"
#include "tree_check.h"

namespace mxe::cdx {
namespace {

using testing::Entry;

enum class Order { Ascending, Descending, Random, Groups };

struct LongKeyCase {
  const char* name;
  uint16_t keyLength;
  Order order;
  int keys;
};

std::span<const uint8_t> bytesOf(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Keys that fill their length with letters that compress little, so that
// a leaf holds one or two. Groups: ascending numbers in twelve groups taken
// in turn, so every group grows in the middle of the tag, with keys on both
// sides of it.
std::vector<std::string> makeKeys(const LongKeyCase& c) {
  std::mt19937 rng(c.keyLength + int(c.order));
  std::vector<std::string> keys;
  for (int i = 0; i < c.keys; ++i) {
    char number[32];
    std::string key;
    switch (c.order) {
      case Order::Ascending:
        std::snprintf(number, sizeof number, "%09d", i);
        key = number;
        break;
      case Order::Descending:
        std::snprintf(number, sizeof number, "%09d", c.keys - i);
        key = number;
        break;
      case Order::Groups:
        std::snprintf(number, sizeof number, "G%02d-%09d", i % 12, i);
        key = number;
        break;
      case Order::Random:
        break;
    }
    while (key.size() < c.keyLength) key += char('A' + rng() % 26);
    keys.push_back(key);
  }
  return keys;
}

int depthOf(index::PageFile& file, uint32_t root, size_t keyLength) {
  testing::TreeWalk w{file, keyLength, ' ', {}, {}, {}, -1};
  w.walk(root, 0, true);
  return int(w.levels.size());
}

// The depth of a tag built bottom-up from the same keys: full nodes on every level.
int builtDepth(std::vector<Entry> entries, uint16_t keyLength) {
  std::sort(entries.begin(), entries.end());
  index::MemoryPageFile memory("built.idx");
  CdxIndexFile file(memory);
  createSingleTagFile(file, TagDefinition{.keyLength = keyLength, .keyText = "K", .forText = {},
                                          .maxRecord = uint32_t(entries.size())});
  TagBuilder builder(file, 2 * kPageSize, keyLength, ' ', uint32_t(entries.size()), false);
  for (const Entry& e : entries) builder.add(reinterpret_cast<const uint8_t*>(e.first.data()), e.second);
  const uint32_t root = builder.finish();
  return depthOf(memory, root, keyLength);
}

void PrintTo(const LongKeyCase& c, std::ostream* out) { *out << c.name; }

class CdxLongKeys : public ::testing::TestWithParam<LongKeyCase> {};

TEST_P(CdxLongKeys, TagsTakeEveryKeyAndStayAsShallowAsABuiltTag) {
  const LongKeyCase c = GetParam();
  index::MemoryPageFile memory("long.idx");
  CdxIndexFile file(memory);
  createSingleTagFile(file, TagDefinition{.keyLength = c.keyLength, .keyText = "K", .forText = {}, .maxRecord = 100});
  CdxTag tag(file, 0, ' ');
  const std::vector<std::string> keys = makeKeys(c);
  std::vector<Entry> model;
  for (size_t i = 0; i < keys.size(); ++i) {
    try {
      ASSERT_TRUE(tag.addKey(bytesOf(keys[i]), uint32_t(i + 1))) << "key " << i;
    } catch (const index::IndexError& e) {
      FAIL() << "key " << i << ": " << e.what();
    }
    model.push_back({keys[i], uint32_t(i + 1)});
  }
  ASSERT_TRUE(tag.flush(true));
  std::sort(model.begin(), model.end());
  EXPECT_EQ(testing::checkTree(memory, tag.root(), c.keyLength, ' ', file.freeHead()), model);

  // A tree of two-entry nodes is at best as deep as the built one; a split
  // that leaves the next insertion's node full again adds a level per few keys.
  const int depth = depthOf(memory, tag.root(), c.keyLength), built = builtDepth(model, c.keyLength);
  EXPECT_LE(depth, built + built / 2) << "built: " << built;

  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(tag.seek(bytesOf(keys[i]), false), SeekResult::Found) << "key " << i;
    ASSERT_EQ(tag.currentRecord(), uint32_t(i + 1)) << "key " << i;
  }
  size_t walked = 0;
  for (uint32_t r = tag.goTop(); r != 0; r = tag.skip(1)) {
    ASSERT_LT(walked, model.size());
    ASSERT_EQ(r, model[walked].second) << "key " << walked;
    ++walked;
  }
  EXPECT_EQ(walked, model.size());
}

INSTANTIATE_TEST_SUITE_P(Orders, CdxLongKeys,
                         ::testing::Values(LongKeyCase{"Ascending240", 240, Order::Ascending, 2000},
                                           LongKeyCase{"Ascending159", 159, Order::Ascending, 2000},
                                           LongKeyCase{"Descending240", 240, Order::Descending, 2000},
                                           LongKeyCase{"Groups240", 240, Order::Groups, 2000},
                                           LongKeyCase{"Random240", 240, Order::Random, 2000},
                                           LongKeyCase{"Random200", 200, Order::Random, 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mxe::cdx
