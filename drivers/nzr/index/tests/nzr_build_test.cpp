// Tags built from sorted keys: the pages as the format lays them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/index/index_error.h"
#include "nzr/index/nzr_tag.h"
#include "tree_check.h"

namespace mxe::nzr {
namespace {

using testing::Entry;

// Reads one whole page at a byte offset. A failed read only marks the test as failed, and the
// zero-filled buffer is still returned, so the checks that follow report the mismatch.
std::vector<uint8_t> pageAt(index::MemoryPageFile& memory, uint32_t offset) {
  std::vector<uint8_t> page(kPageSize);
  EXPECT_TRUE(memory.readPage(offset, page));
  return page;
}

// Keys of 250 letters that share nothing: each entry is stored raw (254 bytes).
std::string longKey(char first, std::mt19937& rng) {
  // Adjacent letters are 'a' plus i or i + 1, so a letter repeats at most twice in a row. A run
  // would cost three bytes, so nothing shortens the key. The distinct first letters leave no
  // shared prefix: 2 record bytes, length, count and 250 letters make 254.
  std::string key(250, ' ');
  key[0] = first;
  for (size_t i = 1; i < key.size(); ++i) key[i] = char('a' + (i + rng() % 2) % 26);
  return key;
}

// An empty tag still gets its own header page and a root leaf: header page, tag header page and
// root make three pages. The root's used length of 6 is just its page header, and every byte after
// it stays zero.
TEST(NzrBuild, EmptyTableGivesOneEmptyRootLeafAfterTheHeader) {
  index::MemoryPageFile memory("t.nzr");
  NzrIndexFile file(memory);
  testing::makeTag(file, 10, ' ', {});
  EXPECT_EQ(memory.bytes().size(), 3 * kPageSize);
  const auto root = pageAt(memory, 2 * kPageSize);
  EXPECT_EQ(root[0], 0x03);
  EXPECT_EQ(root[1], 2);
  EXPECT_EQ(os::load_le16(&root[2]), 0);
  EXPECT_EQ(os::load_le16(&root[4]), 6);
  EXPECT_TRUE(std::all_of(root.begin() + 6, root.end(), [](uint8_t b) { return b == 0; }));
  const auto header = pageAt(memory, 0);
  EXPECT_EQ(header[0], 0x69);
  EXPECT_EQ(os::load_le16(&header[2]), 1);
  EXPECT_EQ(os::load_le32(&header[6]), kNoPage);
  EXPECT_EQ(os::load_le32(&header[10]), 3 * kPageSize);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header[14])), "K");
  EXPECT_EQ(os::load_le32(&header[14 + 12]), kPageSize);
}

TEST(NzrBuild, SingleLeafTagByteForByte) {
  index::MemoryPageFile memory("t.nzr");
  NzrIndexFile file(memory);
  // Keys are padded to 10 with blanks, and tableRecords defaults so that records take 2 bytes
  // (root[1] == 2).
  testing::makeTag(file, 10, ' ', {{"ABC       ", 1}, {"ABD       ", 2}});
  const auto root = pageAt(memory, 2 * kPageSize);
  // Page header: count 2 and used length 18. That is 6 header bytes, then {1,0,7,0,ABC}, where
  // record 1, length 7, shared 0 and the blanks are dropped, then {2,0,5,2,D}, which shares "AB".
  const std::vector<uint8_t> expected{0x03, 2, 2, 0, 18, 0, 1, 0, 7, 0, 'A', 'B', 'C', 2, 0, 5, 2, 'D'};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), root.begin()));
  EXPECT_TRUE(std::all_of(root.begin() + 18, root.end(), [](uint8_t b) { return b == 0; }));
  // The tag header on page 1 holds the root's offset at byte 2 and the key length at byte 8.
  const auto header = pageAt(memory, kPageSize);
  EXPECT_EQ(header[0], 0x69);
  EXPECT_EQ(os::load_le32(&header[2]), 2 * kPageSize);
  EXPECT_EQ(os::load_le16(&header[8]), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header[14])), "K");
}

// Three raw 254-byte entries fill a leaf of 250-byte keys (256 bytes left).
TEST(NzrBuild, KeyThatFindsALeafFullBecomesTheSeparator) {
  // Seven raw entries: A..C fill the first leaf at 2 * kPageSize and D finds it full. D moves up
  // into the new interior root at 4 * kPageSize, and E..G fill the second leaf.
  std::mt19937 rng(1);
  std::vector<Entry> keys;
  for (char c = 'A'; c <= 'G'; ++c) keys.push_back({longKey(c, rng), uint32_t(c - 'A' + 1)});
  index::MemoryPageFile memory("t.nzr");
  NzrIndexFile file(memory);
  testing::makeTag(file, 250, ' ', keys);
  const auto root = pageAt(memory, 4 * kPageSize);
  EXPECT_EQ(root[0], 0x01);
  EXPECT_EQ(root[1], 4);
  // The interior layout as read here: count at 2, children at 4 and 8, the separator's record at
  // 12, and its full 250-byte key at 16.
  EXPECT_EQ(os::load_le16(&root[2]), 1);
  EXPECT_EQ(os::load_le32(&root[4]), 2 * kPageSize);
  EXPECT_EQ(os::load_le32(&root[8]), 3 * kPageSize);
  EXPECT_EQ(os::load_le32(&root[12]), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&root[16]), 250), keys[3].first);
  EXPECT_EQ(os::load_le16(&pageAt(memory, 2 * kPageSize)[2]), 3);
  EXPECT_EQ(os::load_le16(&pageAt(memory, 3 * kPageSize)[2]), 3);
  EXPECT_EQ(pageAt(memory, 2 * kPageSize)[0], 0x02);
  EXPECT_EQ(testing::checkTree(file, 4 * kPageSize, 250, ' '), keys);
}

// With only A..D, D is the last key and would leave the second leaf empty. C goes up instead and D
// stays below, giving leaves of 2 and 1 keys.
TEST(NzrBuild, LastKeyFindingALeafFullTakesTheLastEntryUpInstead) {
  std::mt19937 rng(2);
  std::vector<Entry> keys;
  for (char c = 'A'; c <= 'D'; ++c) keys.push_back({longKey(c, rng), uint32_t(c - 'A' + 1)});
  index::MemoryPageFile memory("t.nzr");
  NzrIndexFile file(memory);
  testing::makeTag(file, 250, ' ', keys);
  const auto root = pageAt(memory, 4 * kPageSize);
  EXPECT_EQ(os::load_le16(&root[2]), 1);
  EXPECT_EQ(os::load_le32(&root[12]), 3u);  // C went up: the last leaf is never empty
  EXPECT_EQ(os::load_le16(&pageAt(memory, 2 * kPageSize)[2]), 2);
  EXPECT_EQ(os::load_le16(&pageAt(memory, 3 * kPageSize)[2]), 1);
  EXPECT_EQ(testing::checkTree(file, 4 * kPageSize, 250, ' '), keys);
}

// tableRecords sets the record width: above 65535, entries take 3 bytes. fill pads each key up to
// keyLength.
struct ShapeCase {
  uint16_t keyLength;
  uint8_t fill;
  size_t keys;
  bool unique;
  uint32_t tableRecords;
};

class NzrBuildShape : public ::testing::TestWithParam<ShapeCase> {};

// Every page but the last of its level is full, the root is the last page,
// and the tree holds the keys in order.
TEST_P(NzrBuildShape, PagesAreFullAndTheRootComesLast) {
  const ShapeCase c = GetParam();
  // Seeding from the key length keeps each case reproducible. Keys use 1..keyLength letters from
  // "ABCD" and then fill. Records count down from tableRecords, so they stay at least 1 because no
  // case has more keys than records.
  std::mt19937 rng(c.keyLength);
  std::vector<Entry> keys;
  for (size_t i = 0; i < c.keys; ++i) {
    std::string key(c.keyLength, char(c.fill));
    const size_t used = 1 + rng() % c.keyLength;
    for (size_t j = 0; j < used; ++j) key[j] = "ABCD"[rng() % 4];
    keys.push_back({key, uint32_t(c.tableRecords - i)});
  }
  // Entries sort by key and then by record, so a unique tag's expected entry for a key is the one
  // with the lowest record.
  std::sort(keys.begin(), keys.end());
  std::vector<Entry> expected;
  for (const Entry& e : keys)
    if (!c.unique || expected.empty() || expected.back().first != e.first) expected.push_back(e);
  index::MemoryPageFile memory("t.nzr");
  NzrIndexFile file(memory);
  testing::makeTag(file, c.keyLength, c.fill, keys, c.tableRecords, c.unique);
  // The builder writes the root after all other pages, so it sits one page before the file's end.
  const uint32_t root = file.endOffset() - kPageSize;
  EXPECT_EQ(testing::checkTree(file, root, c.keyLength, c.fill), expected);
  size_t fullLeaves = 0, leaves = 0;
  // Starts after the file and tag header pages and stops before the root. Interior pages are
  // skipped.
  for (uint32_t at = 2 * kPageSize; at < root; at += kPageSize) {
    const auto page = pageAt(memory, at);
    if (!isLeaf(page)) continue;
    ++leaves;
    // Width 3 shows up only in the Length8 case, whose 70000 records exceed 65535.
    EXPECT_EQ(page[1], c.tableRecords > 65535 ? 3 : 2);
    // Full means that another raw entry plus slack no longer fits. For example, with 250-byte
    // keys: 1024 - 768 = 256, which is below 258.
    if (kPageSize - os::load_le16(&page[4]) < size_t(c.keyLength) + 8) ++fullLeaves;
  }
  // A leaf that gave up its last key has room again: the last one, or any of a unique tag.
  if (!c.unique && leaves > 1) {
    // This allows at most two leaves with room. For example, 10 leaves need at least 8 full ones.
    EXPECT_GE(fullLeaves + 1, leaves - 1);
  }
}

// Each key length appears once, so the generated names stay distinct. Only Length8 uses fill 0 and
// 3-byte records, and only Length20 is unique.
INSTANTIATE_TEST_SUITE_P(Keys, NzrBuildShape,
                         ::testing::Values(ShapeCase{1, ' ', 3000, false, 3000}, ShapeCase{8, 0, 20000, false, 70000},
                                           ShapeCase{20, ' ', 5000, true, 5000}, ShapeCase{60, ' ', 4000, false, 4000},
                                           ShapeCase{250, ' ', 300, false, 300}),
                         [](const auto& info) {
                           return "Length" + std::to_string(info.param.keyLength) + (info.param.unique ? "Unique" : "");
                         });

TEST(NzrBuild, UniqueTagKeepsTheFirstRecordOfEachKey) {
  index::MemoryPageFile memory("t.nzr");
  NzrIndexFile file(memory);
  // Ten table records keep the width at 2, and the two keys fit in the one root leaf at 2 *
  // kPageSize.
  testing::makeTag(file, 3, ' ', {{"AAA", 4}, {"AAA", 9}, {"BBB", 2}, {"BBB", 3}}, 10, true);
  EXPECT_EQ(testing::checkTree(file, 2 * kPageSize, 3, ' '), (std::vector<Entry>{{"AAA", 4}, {"BBB", 2}}));
}

TEST(NzrBuild, RefusesRecordNumbersTheEntriesCannotHold) {
  index::MemoryPageFile memory("t.nzr");
  NzrIndexFile file(memory);
  file.create();
  // A table of 20000000 records gives 3-byte entries. 16777216 is 2^24, one past the largest value
  // three bytes hold, so add must throw rather than truncate.
  NzrTagBuilder wide(memory, 2 * kPageSize, 3, ' ', 20000000, 1, false);
  try {
    wide.add(reinterpret_cast<const uint8_t*>("AAA"), 16777216);
    FAIL() << "accepted";
  } catch (const index::IndexError& e) {
    EXPECT_EQ(e.number(), 4750);
  }
}

}  // namespace
}  // namespace mxe::nzr
