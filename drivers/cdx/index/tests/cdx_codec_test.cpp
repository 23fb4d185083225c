/*
 * Checks the on-disk layout of a compound index: tag headers with their expression pool, the
 * directory header and empty files, leaves whose keys are compressed against their neighbours and
 * whose record, duplicate and trailing counts are packed as bit fields, and interior nodes. Most
 * layout tests encode a value, compare chosen byte ranges with fixed bytes, then decode and check
 * that the fields come back. Insertion into a leaf in place must give the same bytes as a whole
 * new encoding of the same entries. Damaged nodes and overlong expression texts must be refused
 * with IndexError.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "cdx/index/cdx_bag.h"
#include "cdx/index/cdx_header.h"
#include "cdx/index/cdx_node_codec.h"
#include "core/index/index_error.h"
#include "core/index/page_file.h"

namespace mxe::cdx {
namespace {

using Page = std::array<uint8_t, kPageSize>;

// Copies n bytes from offset into a vector so that EXPECT_EQ can compare them with an expected
// list and print both on a mismatch.
std::vector<uint8_t> bytesAt(const Page& page, size_t offset, size_t n) {
  return std::vector<uint8_t>(page.begin() + ptrdiff_t(offset), page.begin() + ptrdiff_t(offset + n));
}

// Builds a root leaf in the given layout, padding each text with blanks to keyLength and appending
// entries in the order given; the callers list them in ascending key order.
CdxNode leafOf(size_t keyLength, LeafLayout layout, const std::vector<std::pair<std::string, uint32_t>>& entries) {
  CdxNode n;
  n.attributes = node::kRootBit | node::kLeafBit;
  n.keyLength = keyLength;
  n.layout = layout;
  for (const auto& [text, record] : entries) {
    std::string key = text;
    key.resize(keyLength, ' ');
    n.insert(n.count(), reinterpret_cast<const uint8_t*>(key.data()), record);
  }
  return n;
}

TEST(CdxCodec, TagHeaderBytes) {
  TagHeader tag;
  tag.root = 2560;
  tag.keyLength = 30;
  tag.options = tag_option::kCompoundTag | tag_option::kUnique;
  tag.descending = true;
  tag.changeCounter = 1;
  tag.forKeyCount = 3;
  tag.keyText = "UPPER(NAME)";
  tag.forText = "AGE>3";
  Page header{}, pool{};
  // The key text and the for text go to the pool page, not the header page.
  encodeTagHeader(tag, header, pool);
  EXPECT_EQ(bytesAt(header, 0, 16), (std::vector<uint8_t>{0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 30, 0, 0x69, 0}));
  EXPECT_EQ(bytesAt(header, 490, 4), (std::vector<uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(bytesAt(header, 502, 10), (std::vector<uint8_t>{1, 0, 12, 0, 6, 0, 0, 0, 12, 0}));
  // The pool holds each text with its terminator, so the for text starts at 12: the 11 bytes of
  // "UPPER(NAME)" plus one.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pool.data())), "UPPER(NAME)");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pool.data() + 12)), "AGE>3");

  TagHeader back = decodeTagHeader(header, pool, "t.cdx");
  EXPECT_EQ(back.root, 2560u);
  EXPECT_EQ(back.keyText, "UPPER(NAME)");
  EXPECT_EQ(back.forText, "AGE>3");
  EXPECT_TRUE(back.unique());
  EXPECT_TRUE(back.descending);
  EXPECT_EQ(loadChangeCounter(header), 1u);
}

TEST(CdxCodec, DirectoryHeaderAndEmptyFiles) {
  index::MemoryPageFile memory("t.cdx");
  CdxIndexFile file(memory);
  CdxBag::createCompound(file);
  // A new compound file is three 512-byte pages: the directory's header at 0, its expressions at
  // 512 and its empty root leaf at 1024.
  ASSERT_EQ(memory.length(), 1536u);
  Page header{};
  std::copy_n(memory.bytes().begin(), kPageSize, header.begin());
  EXPECT_EQ(bytesAt(header, 0, 16), (std::vector<uint8_t>{0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0xE0, 0}));
  EXPECT_EQ(bytesAt(header, 502, 10), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 1, 0}));
  // The directory's empty root leaf at 1024: root leaf, free 488, 16/4/4 bits.
  EXPECT_EQ(std::vector<uint8_t>(memory.bytes().begin() + 1024, memory.bytes().begin() + 1048),
            (std::vector<uint8_t>{3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE8, 1, 0xFF, 0xFF, 0,
                                  0, 0x0F, 0x0F, 16, 4, 4, 3}));

  CdxBag bag(file);
  uint32_t at = bag.addTag("ab", TagDefinition{.keyLength = 8, .keyText = "NAME", .forText = {}});
  EXPECT_EQ(at, 1536u);
  ASSERT_TRUE(bag.flush(true));
  // 1536 plus three more pages for the new tag: its header at 1536, its pool and its empty root
  // leaf at 2560.
  EXPECT_EQ(memory.length(), 3072u);
  // Directory entry: record 1536 with 0 duplicate and 8 trailing bytes, key "AB" at the node's end.
  EXPECT_EQ(std::vector<uint8_t>(memory.bytes().begin() + 1024 + 24, memory.bytes().begin() + 1024 + 27),
            (std::vector<uint8_t>{0x00, 0x06, 0x80}));
  // The name is stored in upper case, and key bytes fill the node from its last byte backwards.
  EXPECT_EQ(memory.bytes()[1024 + 510], 'A');
  EXPECT_EQ(memory.bytes()[1024 + 511], 'B');
  // The tag's empty root leaf right after its pool.
  EXPECT_EQ(memory.bytes()[2560], 3);
  EXPECT_EQ(memory.bytes()[2560 + 12], 0xE8);

  index::MemoryPageFile single("t.idx");
  CdxIndexFile idx(single);
  createSingleTagFile(idx, TagDefinition{.keyLength = 10, .keyText = "CITY", .forText = {}});
  EXPECT_EQ(single.length(), 1536u);
  EXPECT_FALSE(isCompoundFile(idx));
  EXPECT_EQ(single.bytes()[14], 0x20);
  EXPECT_EQ(single.bytes()[1024], 3);
}

// The keys go in from the page end backwards with only the bytes a key does not share with the one
// before: "AB" at 510, the "C" of "ABC" at 509, and "B" at 508. Trailing blanks are not stored, so
// free space is 488 less 9 entry bytes less 4 key bytes, which is 475.
TEST(CdxCodec, LeafBytesWithCompressedKeysAndBitFields) {
  CdxNode leaf = leafOf(8, buildLayout(8, 100), {{"AB", 1}, {"ABC", 2}, {"B", 3}});
  Page page{};
  ASSERT_TRUE(encodeNode(leaf, page, ' '));
  EXPECT_EQ(bytesAt(page, 0, 24), (std::vector<uint8_t>{3, 0, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                         0xDB, 1, 0xFF, 0xFF, 0, 0, 0x0F, 0x0F, 16, 4, 4, 3}));
  EXPECT_EQ(bytesAt(page, 24, 9), (std::vector<uint8_t>{0x01, 0x00, 0x60, 0x02, 0x00, 0x52, 0x03, 0x00, 0x70}));
  EXPECT_EQ(bytesAt(page, 508, 4), (std::vector<uint8_t>{'B', 'C', 'A', 'B'}));

  CdxNode back = decodeNode(page, 8, ' ', "t");
  ASSERT_EQ(back.count(), 3u);
  EXPECT_EQ(std::string(back.key(1), back.key(1) + 8), "ABC     ");
  EXPECT_EQ(back.records[2], 3u);
}

TEST(CdxCodec, BlankKeysStoreNothingAndWideRecordsWidenTheLeaf) {
  CdxNode blanks = leafOf(6, buildLayout(6, 10), {{"", 1}, {"", 2}});
  Page page{};
  ASSERT_TRUE(encodeNode(blanks, page, ' '));
  // A blank key is all trailing fill, so it stores no key bytes and only its 3-byte entry uses
  // space.
  EXPECT_EQ(page[12] | (page[13] << 8), 488 - 2 * 3);

  // 18 record bits hold 262143; 300000 widens the leaf by one byte per entry.
  CdxNode wide = leafOf(6, buildLayout(6, 10), {{"A", 5}, {"B", 300000}});
  ASSERT_TRUE(encodeNode(wide, page, ' '));
  EXPECT_EQ(page[20], 26) << "record bits grow by a whole byte";
  EXPECT_EQ(page[23], 4);
  // Both records read back through the widened record field.
  CdxNode back = decodeNode(page, 6, ' ', "t");
  EXPECT_EQ(back.records[0], 5u);
  EXPECT_EQ(back.records[1], 300000u);
}

// An insert in place gives the bytes a whole new encoding gives, whatever
// the new key shares with its neighbours; where it cannot (a wider record,
// a full leaf, or a leaf left under a quarter full) it says so.
TEST(CdxCodec, InsertIntoLeafInPlaceMatchesAWholeEncoding) {
  // One leaf and one layout are shared by every case, and each case starts from a fresh encoding
  // of that leaf.
  const LeafLayout layout = buildLayout(12, 5000);
  const CdxNode leaf = leafOf(12, layout, {{"ABLE", 7},     {"ABLE", 9},      {"ACORN", 2},    {"BAKER", 1},
                                           {"BAKERY", 4},   {"CHARLIE", 3},   {"DOG", 8},      {"ECHO", 10},
                                           {"FOXTROT", 16}, {"GOLF", 17},     {"HOTEL", 18},   {"INDIA", 19},
                                           {"JULIET", 20},  {"KILO", 21},     {"LIMA", 22},    {"MIKE", 23},
                                           {"NOVEMBER", 24}, {"OSCAR", 25},   {"PAPA", 26},    {"ZULU ZULU", 5},
                                           {"ZZZZZZZZZZZZ", 6}});
  struct Case {
    size_t at;
    std::string key;
    uint32_t record;
  };
  const std::vector<Case> cases = {
      {0, "AAAAAAAAAAAA", 11},  // first: nothing before it, the old first now shares with it
      {0, "", 12},             // all blank: stores nothing
      {1, "ABLE", 8},          // between equal keys
      {3, "B", 13},            // a prefix of the key after it
      {4, "BAKERX", 14},       // shares more with the next key than the one before it did
      {19, "YANKEE", 15},      // before the last but one key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Page page{};
    CdxNode encoded = leaf;
    ASSERT_TRUE(encodeNode(encoded, page, ' '));
    std::string key = c.key;
    // Keys are padded to the full 12 bytes, so the empty text becomes twelve blanks.
    key.resize(12, ' ');
    LeafDecoder decoder;
    decoder.load(page, 12, ' ', "t.cdx", 512);
    Page inPlace{};
    // The expected page comes from CdxNode::insert on a copy followed by a whole encoding, so any
    // difference in how the neighbours' shared prefix is recomputed shows as a byte mismatch.
    ASSERT_TRUE(insertIntoLeaf(decoder, c.at, reinterpret_cast<const uint8_t*>(key.data()), c.record, ' ', inPlace));
    CdxNode expected = leaf;
    expected.insert(c.at, reinterpret_cast<const uint8_t*>(key.data()), c.record);
    Page whole{};
    ASSERT_TRUE(encodeNode(expected, whole, ' '));
    EXPECT_EQ(inPlace, whole);
  }

  Page page{};
  CdxNode copy = leaf;
  ASSERT_TRUE(encodeNode(copy, page, ' '));
  LeafDecoder decoder;
  decoder.load(page, 12, ' ', "t.cdx", 512);
  Page out{};
  const std::string key = "BBBBBBBBBBBB";
  const auto* k = reinterpret_cast<const uint8_t*>(key.data());
  // One past recordMask() does not fit the leaf's record field.
  EXPECT_FALSE(insertIntoLeaf(decoder, 3, k, layout.recordMask() + 1, ' ', out)) << "needs a wider record field";
  // Inserting at count() would append after the last key, which in-place insertion refuses.
  EXPECT_FALSE(insertIntoLeaf(decoder, leaf.count(), k, 1, ' ', out)) << "would become the last key";

  CdxNode small = leafOf(12, layout, {{"A", 1}, {"C", 2}});
  ASSERT_TRUE(encodeNode(small, page, ' '));
  decoder.load(page, 12, ' ', "t.cdx", 512);
  // Three keys are still under a quarter of the leaf, so insertion is refused and the caller can
  // merge the leaf instead.
  EXPECT_FALSE(insertIntoLeaf(decoder, 1, k, 3, ' ', out)) << "stays under a quarter full: may merge";

  // Keys that share nothing take 3 + 12 bytes each: 32 of them leave 8 of the 488 free.
  CdxNode full = leafOf(12, layout, {});
  for (uint32_t r = 1; r <= 32; ++r) {
    char text[16];
    // The first character is '0' + r, which rises with r and differs for every key, so no key
    // shares a prefix with the one before. For example r = 1 gives "100000000001". The 12
    // characters plus the terminator fit in text[16].
    std::snprintf(text, sizeof text, "%c%011u", char('0' + r), r);
    full.insert(full.count(), reinterpret_cast<const uint8_t*>(text), r);
  }
  ASSERT_TRUE(encodeNode(full, page, ' '));
  decoder.load(page, 12, ' ', "t.cdx", 512);
  // '#' sorts before '1', so the key goes first, shares nothing and needs 15 bytes where only 8
  // are free.
  const std::string first = "#00000000000";
  EXPECT_FALSE(insertIntoLeaf(decoder, 0, reinterpret_cast<const uint8_t*>(first.data()), 9, ' ', out)) << "no room";
}

TEST(CdxCodec, InteriorEntriesAreBigEndian) {
  CdxNode n;
  n.attributes = node::kRootBit;
  n.keyLength = 4;
  n.insert(0, reinterpret_cast<const uint8_t*>("ABCD"), 300, 1536);
  Page page{};
  ASSERT_TRUE(encodeNode(n, page, ' '));
  // Interior entries hold the whole key, then the record and the child as big-endian 4-byte
  // values: 300 is 0x12C and 1536 is 0x600.
  EXPECT_EQ(bytesAt(page, 0, 24), (std::vector<uint8_t>{1, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'A',
                                                         'B', 'C', 'D', 0, 0, 1, 0x2C, 0, 0, 6, 0}));
  EXPECT_EQ(decodeNode(page, 4, ' ', "t").children[0], 1536u);
}

TEST(CdxCodec, DamagedNodesAreRefusedWithTheirErrorNumber) {
  CdxNode leaf = leafOf(8, buildLayout(8, 100), {{"AB", 1}, {"ABC", 2}, {"B", 3}});
  Page good{};
  ASSERT_TRUE(encodeNode(leaf, good, ' '));
  CdxNode inner;
  inner.attributes = 0;
  inner.keyLength = 8;
  inner.insert(0, reinterpret_cast<const uint8_t*>("ABCDEFGH"), 1, 1024);
  Page goodInner{};
  ASSERT_TRUE(encodeNode(inner, goodInner, ' '));

  struct Case {
    const char* what;
    bool interior;
    size_t offset;
    uint8_t value;
  } cases[] = {
      {"attributes", false, 0, 7},
      {"key count beyond the node", false, 3, 0x40},
      {"record bits zero", false, 20, 0},
      {"bytes per entry not the bit sum", false, 23, 4},
      {"widths not whole bytes", false, 21, 5},
      {"counts longer than the key", false, 26, 0xF0},  // first entry: trailing 15 > 8
      {"first key with a duplicate count", false, 26, 0x61},
      {"stored bytes overlapping the entries", false, 2, 150},
      {"interior count beyond the node", true, 2, 60},
      {"interior child zero", true, 12 + 8 + 6, 0},
  };
  for (const auto& c : cases) {
    // Each case damages one byte of a fresh copy of a good page, so only that byte is wrong.
    Page page = c.interior ? goodInner : good;
    page[c.offset] = c.value;
    try {
      decodeNode(page, 8, ' ', "bad.cdx");
      ADD_FAILURE() << c.what;
    } catch (const index::IndexError& e) {
      // Every damage is reported as error 800, with the file name given to decodeNode in the
      // detail.
      EXPECT_EQ(e.number(), 800) << c.what;
      EXPECT_NE(e.detail().find("bad.cdx"), std::string::npos);
    }
  }
}

TEST(CdxCodec, OverlongExpressionTextsAreRefused) {
  Page header{}, pool{};
  struct Case {
    size_t keyText, forText;
    bool ok;
  } cases[] = {{255, 0, true}, {256, 0, false}, {200, 255, true}, {255, 255, true}, {10, 256, false}};
  for (const auto& c : cases) {
    TagHeader tag;
    tag.root = 1024;
    tag.keyLength = 10;
    tag.keyText.assign(c.keyText, 'K');
    tag.forText.assign(c.forText, 'F');
    if (c.ok) {
      EXPECT_NO_THROW(encodeTagHeader(tag, header, pool));
      EXPECT_EQ(decodeTagHeader(header, pool, "t").forText, tag.forText);
    } else {
      EXPECT_THROW(encodeTagHeader(tag, header, pool), index::IndexError);
    }
  }
}

}  // namespace
}  // namespace mxe::cdx
