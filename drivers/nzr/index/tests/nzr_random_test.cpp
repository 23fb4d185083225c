// Random insertions and deletions against a model, with the tree's
// invariants checked after every batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "nzr/index/nzr_tag.h"
#include "tree_check.h"

namespace mxe::nzr {
namespace {

using testing::bytesOf;
using testing::Entry;

// Each batch makes opsPerBatch random adds or deletes before the tree is checked.
struct RandomCase {
  uint16_t keyLength;
  uint8_t fill;
  int batches;
  int opsPerBatch;
};

std::string randomKey(std::mt19937& rng, size_t keyLength, uint8_t fill) {
  // Few letters and fill bytes inside, so keys share prefixes, runs and trailing fill.
  static const char letters[] = "ABC";
  // Between 1 and keyLength leading bytes are set, and about one in five of them is the fill byte.
  const size_t used = 1 + rng() % keyLength;
  std::string key(keyLength, char(fill));
  for (size_t i = 0; i < used; ++i) key[i] = rng() % 5 == 0 ? char(fill) : letters[rng() % 3];
  return key;
}

// The keys the tree keeps in interior pages.
std::vector<Entry> interiorKeys(index::PageFile& file, uint32_t root, size_t keyLength) {
  std::vector<Entry> found;
  std::vector<uint32_t> pages{root};
  while (!pages.empty()) {
    const uint32_t at = pages.back();
    pages.pop_back();
    std::vector<uint8_t> page(kPageSize);
    file.readPage(at, page);
    if (isLeaf(page)) continue;
    InteriorView view(page, keyLength, "t", at);
    for (size_t i = 1; i <= view.count(); ++i)
      found.push_back({std::string(view.key(i), view.key(i) + keyLength), view.record(i)});
    for (size_t i = 0; i <= view.count(); ++i) pages.push_back(view.child(i));
  }
  return found;
}

class NzrRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(NzrRandom, TreeMatchesTheModelAfterEveryBatch) {
  const RandomCase c = GetParam();
  index::MemoryPageFile memory("random.nzr");
  NzrIndexFile file(memory);
  testing::makeTag(file, c.keyLength, c.fill, {});
  NzrTag tag(file, kPageSize, c.fill);
  std::multimap<std::string, uint32_t> model;
  // The seed differs for each case, so every key length runs its own reproducible sequence.
  std::mt19937 rng(c.keyLength * 7919u + c.fill);
  // 1000 records keep record numbers at 2 bytes until tableRecords is raised.
  uint32_t tableRecords = 1000;
  size_t interiorRemoved = 0;

  auto sortedModel = [&] {
    std::vector<Entry> v(model.begin(), model.end());
    std::sort(v.begin(), v.end());
    return v;
  };
  // A key may occur with several records, so only the one pair with the matching record leaves the
  // model, mirroring deleteKey.
  auto remove = [&](const std::string& key, uint32_t record) {
    ASSERT_TRUE(tag.deleteKey(bytesOf(key), record, tableRecords)) << record;
    auto range = model.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
      if (it->second == record) {
        model.erase(it);
        break;
      }
  };
  auto check = [&](int batch) {
    // Pages are flushed and the header is written first, because checkTree reads the file directly
    // rather than the tag's cache.
    ASSERT_TRUE(tag.flush(true));
    file.writeHeaderIfChanged();
    const auto entries = testing::checkTree(file, tag.root(), c.keyLength, c.fill);
    ASSERT_EQ(entries, sortedModel()) << "batch " << batch;
    std::vector<Entry> forward;
    for (uint32_t r = tag.goTop(); r != 0; r = tag.skip(1))
      forward.push_back({std::string(tag.currentKey().begin(), tag.currentKey().end()), r});
    ASSERT_EQ(forward, entries);
    size_t back = 0;
    for (uint32_t r = tag.goBottom(); r != 0; r = tag.skip(-1)) ++back;
    ASSERT_EQ(back, entries.size());
  };

  for (int batch = 0; batch < c.batches; ++batch) {
    // The second half of the batches deletes 70% of the time instead of 30%, so the tree shrinks
    // and pages merge.
    const bool shrinking = batch >= c.batches / 2;
    // Past the middle the table outgrows 2-byte record numbers: leaves widen.
    if (batch == c.batches / 3) tableRecords = 200000;
    for (int op = 0; op < c.opsPerBatch; ++op) {
      const bool removing = !model.empty() && (rng() % 100) < (shrinking ? 70u : 30u);
      if (removing) {
        auto it = std::next(model.begin(), ptrdiff_t(rng() % model.size()));
        const Entry victim = *it;
        remove(victim.first, victim.second);
      } else {
        const std::string key = randomKey(rng, c.keyLength, c.fill);
        uint32_t record = 1 + rng() % tableRecords;
        // A key's records must differ, because deletion finds an entry by key and record together.
        while (std::any_of(model.lower_bound(key), model.upper_bound(key), [&](auto& e) { return e.second == record; }))
          record = 1 + rng() % tableRecords;
        ASSERT_TRUE(tag.addKey(bytesOf(key), record, tableRecords));
        model.insert({key, record});
      }
    }
    // Keys that live in interior pages go too: their successors take their place.
    ASSERT_TRUE(tag.flush(true));
    // At most one interior key goes per batch: each one is taken with a chance of 1 in 4.
    for (const Entry& e : interiorKeys(memory, tag.root(), c.keyLength)) {
      if (rng() % 4 != 0) continue;
      ASSERT_NO_FATAL_FAILURE(remove(e.first, e.second));
      ++interiorRemoved;
      break;
    }
    check(batch);
  }
  // Proves that the interior-key path above ran at least once across all batches.
  EXPECT_GT(interiorRemoved, 0u);
  // Down to an empty tag: an empty root leaf at the root's offset, every
  // other page on the free-page chain.
  const uint32_t root = tag.root();
  // Deleting from the smallest key empties the tree leaf by leaf.
  while (!model.empty()) {
    auto it = model.begin();
    const Entry victim = *it;
    remove(victim.first, victim.second);
  }
  check(-1);
  EXPECT_EQ(tag.root(), root);
  std::vector<uint8_t> page(kPageSize);
  ASSERT_TRUE(memory.readPage(root, page));
  // The emptied root has the same first byte and used length (6) as a freshly built empty tag.
  EXPECT_EQ(page[0], 0x03);
  EXPECT_EQ(os::load_le16(&page[4]), 6);
  EXPECT_EQ(tag.goTop(), 0u);
  // New keys take freed pages before the file grows.
  ASSERT_NE(file.freeHead(), kNoPage);
  // The 100000 bound stops the loop if the free chain never empties. Any add that grows the file
  // must find the chain already empty.
  for (uint32_t r = 1; file.freeHead() != kNoPage && r < 100000; ++r) {
    const uint32_t end = file.endOffset();
    ASSERT_TRUE(tag.addKey(bytesOf(randomKey(rng, c.keyLength, c.fill)), r, tableRecords));
    if (file.endOffset() != end) {
      EXPECT_EQ(file.freeHead(), kNoPage) << "the file grew while pages were free";
    }
  }
  EXPECT_EQ(file.freeHead(), kNoPage);
  ASSERT_TRUE(tag.flush(true));
  // Checks the refilled tree once more after reusing freed pages.
  testing::checkTree(file, tag.root(), c.keyLength, c.fill);
}

// Key lengths run from 1 to 250. Only Length8 uses fill 0.
INSTANTIATE_TEST_SUITE_P(KeyLengths, NzrRandom,
                         ::testing::Values(RandomCase{1, ' ', 6, 300}, RandomCase{8, 0, 8, 1500},
                                           RandomCase{20, ' ', 8, 1000}, RandomCase{60, ' ', 6, 600},
                                           RandomCase{133, ' ', 6, 200}, RandomCase{250, ' ', 6, 120}),
                         [](const auto& info) { return "Length" + std::to_string(info.param.keyLength); });

}  // namespace
}  // namespace mxe::nzr
