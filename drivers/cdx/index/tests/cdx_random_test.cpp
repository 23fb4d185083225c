// Random insertions and deletions against a model, with the tree's
// invariants checked after every batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "cdx/index/cdx_bag.h"
#include "cdx/index/cdx_tag.h"
#include "tree_check.h"

namespace mxe::cdx {
namespace {

using testing::Entry;

// One case: key length, the fill byte the tag pads with and keys are filled with, and how many
// batches of how many operations. Key length and fill also seed the random engine.
struct RandomCase {
  uint16_t keyLength;
  uint8_t fill;
  int batches;
  int opsPerBatch;
};

// The first `used` bytes (1..keyLength) are drawn, a fill byte one time in five, otherwise A, B or
// C. The rest stay fill, e.g. keyLength 6, used 3 may give "A" fill "C" followed by three fill
// bytes.
std::string randomKey(std::mt19937& rng, size_t keyLength, uint8_t fill) {
  // Few letters and a fill byte inside, so keys share prefixes and trailing fill.
  static const char letters[] = "ABC";
  size_t used = 1 + rng() % keyLength;
  std::string key(keyLength, char(fill));
  for (size_t i = 0; i < used; ++i) key[i] = rng() % 5 == 0 ? char(fill) : letters[rng() % 3];
  return key;
}

class CdxRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(CdxRandom, TreeMatchesTheModelAfterEveryBatch) {
  const RandomCase c = GetParam();
  index::MemoryPageFile memory("random.idx");
  CdxIndexFile file(memory);
  createSingleTagFile(file, TagDefinition{.keyLength = c.keyLength, .keyText = "K", .forText = {}, .maxRecord = 100});
  CdxTag tag(file, 0, c.fill);
  // A multimap keeps repeated keys, and even a repeated key and record pair, as the tag does.
  std::multimap<std::string, uint32_t> model;
  std::mt19937 rng(c.keyLength * 7919u + c.fill);

  // The multimap keeps equal keys in insertion order; sorting the entries orders them by record as
  // well before comparing.
  auto sortedModel = [&] {
    std::vector<Entry> v(model.begin(), model.end());
    std::sort(v.begin(), v.end());
    return v;
  };
  auto check = [&](int batch) {
    // The flush puts everything on the pages that checkTree reads directly.
    ASSERT_TRUE(tag.flush(true));
    auto entries = testing::checkTree(memory, tag.root(), c.keyLength, c.fill, file.freeHead());
    // An ASSERT inside the lambda leaves only the lambda, so the batches go on after a failure.
    ASSERT_EQ(entries, sortedModel()) << "batch " << batch;
    // Navigation sees the same keys both ways.
    std::vector<Entry> forward;
    for (uint32_t r = tag.goTop(); r != 0; r = tag.skip(1))
      forward.push_back({std::string(tag.currentKey().begin(), tag.currentKey().end()), r});
    ASSERT_EQ(forward, entries);
    size_t back = 0;
    // The backward walk only has to reach the same count.
    for (uint32_t r = tag.goBottom(); r != 0; r = tag.skip(-1)) ++back;
    ASSERT_EQ(back, entries.size());
  };

  for (int batch = 0; batch < c.batches; ++batch) {
    // Removal chance is 30% in the first half of the batches and 70% in the second, so the tag
    // grows, then shrinks.
    bool shrinking = batch >= c.batches / 2;
    for (int op = 0; op < c.opsPerBatch; ++op) {
      bool remove = !model.empty() && (rng() % 100) < (shrinking ? 70u : 30u);
      if (remove) {
        // A random entry already in the model is deleted by its exact key and record.
        auto it = std::next(model.begin(), ptrdiff_t(rng() % model.size()));
        ASSERT_TRUE(tag.deleteKey(std::span(reinterpret_cast<const uint8_t*>(it->first.data()), it->first.size()), it->second));
        model.erase(it);
      } else {
        std::string key = randomKey(rng, c.keyLength, c.fill);
        // Records range over 1..200000.
        uint32_t record = 1 + rng() % 200000;  // past 65,535: leaves widen
        ASSERT_TRUE(tag.addKey(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()), record));
        model.insert({key, record});
      }
    }
    check(batch);
  }
  // Down to an empty tag: an empty root leaf at the root's offset.
  while (!model.empty()) {
    auto it = model.begin();
    ASSERT_TRUE(tag.deleteKey(std::span(reinterpret_cast<const uint8_t*>(it->first.data()), it->first.size()), it->second));
    model.erase(it);
  }
  check(-1);
  std::vector<uint8_t> root(kPageSize);
  ASSERT_TRUE(memory.readPage(tag.root(), root));
  // The root page is read raw: its first byte, and the 16-bit little-endian value at bytes 12 and
  // 13.
  EXPECT_EQ(root[0], 3);
  EXPECT_EQ(root[12] | (root[13] << 8), 488);
  EXPECT_EQ(tag.goTop(), 0u);
}

// Test names come from the key length, so each case needs a different length.
INSTANTIATE_TEST_SUITE_P(KeyLengths, CdxRandom,
                         ::testing::Values(RandomCase{1, ' ', 6, 150}, RandomCase{8, 0, 8, 1500},
                                           RandomCase{20, ' ', 8, 1000}, RandomCase{60, ' ', 6, 600},
                                           RandomCase{200, ' ', 6, 300}, RandomCase{240, ' ', 6, 80}),
                         [](const auto& info) { return "Length" + std::to_string(info.param.keyLength); });

}  // namespace
}  // namespace mxe::cdx
