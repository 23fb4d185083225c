// Test helpers: a tag made in memory, and a walk over a tag's tree as the
// file holds it that checks its invariants and returns its entries in key order.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/index/page_file.h"
#include "nzr/index/nzr_entry_codec.h"
#include "nzr/index/nzr_index_file.h"
#include "nzr/index/nzr_page.h"
#include "nzr/index/nzr_tag_build.h"
#include "nzr/index/nzr_tag_header.h"
#include "os/endian.h"

namespace mxe::nzr::testing {

using Entry = std::pair<std::string, uint32_t>;

// A new file with one tag built from `keys` (sorted), header at 1024.
inline void makeTag(NzrIndexFile& file, uint16_t keyLength, uint8_t fill, const std::vector<Entry>& keys,
                    uint32_t tableRecords = 100, bool unique = false) {
  file.create();
  // The builder writes its pages from offset 2 * kPageSize on, so the tag header can take the page
  // at kPageSize.
  NzrTagBuilder builder(file.pages(), 2 * kPageSize, keyLength, fill, tableRecords, keys.size(), unique);
  for (const auto& [key, record] : keys) builder.add(reinterpret_cast<const uint8_t*>(key.data()), record);
  const uint32_t root = builder.finish();
  TagHeader header;
  header.flags = kSignature;
  header.root = root;
  header.keyLength = keyLength;
  header.keyType = fill == 0 ? 8 : 1024;
  header.unique = unique;
  header.keyText = "K";
  std::array<uint8_t, kPageSize> page{};
  encodeTagHeader(page, header);
  ASSERT_TRUE(file.pages().writePage(kPageSize, page));
  file.setTag(0, "K", kPageSize);
  // The end offset is set one page past the root, so the root passes the bounds check in read(),
  // which expects every offset to lie below it.
  file.setEndOffset(root + kPageSize);
  file.writeDirectory();
}

// Walks the tree depth-first, visiting children and separators alternately. Entries therefore come
// out in key order, and every visited page is collected for the free-chain check.
struct TreeWalk {
  index::PageFile& file;
  size_t keyLength;
  uint8_t fill;
  uint32_t endOffset;
  std::set<uint32_t> seen;
  std::vector<Entry> entries;
  // A value of -1 means no leaf has been reached yet; the first leaf fixes the depth every other
  // leaf must share.
  int leafDepth = -1;

  // A failed check is only recorded, and the page is still returned, so the walk goes on and can
  // report further faults.
  std::vector<uint8_t> read(uint32_t offset) {
    std::vector<uint8_t> page(kPageSize);
    EXPECT_LT(offset, endOffset) << "page beyond the end offset";
    EXPECT_TRUE(file.readPage(offset, page)) << offset;
    return page;
  }

  // `preceding` is the separator key just before this subtree, or null at the left edge. It is
  // handed to the leaf decoder.
  void walk(uint32_t offset, int depth, bool root, const std::vector<uint8_t>* preceding) {
    EXPECT_TRUE(seen.insert(offset).second) << "page " << offset << " reached twice";
    const std::vector<uint8_t> page = read(offset);
    EXPECT_EQ(isRoot(page), root) << "root flag of " << offset;
    if (isLeaf(page)) {
      if (leafDepth < 0) leafDepth = depth;
      EXPECT_EQ(leafDepth, depth) << "leaves at different depths";
      DecodedLeaf leaf;
      leaf.decode(page, keyLength, fill, preceding ? preceding->data() : nullptr, "check", offset);
      // Only the root may be an empty leaf, which is an empty tree.
      EXPECT_TRUE(root || leaf.count() > 0) << "empty leaf " << offset;
      for (size_t i = 0; i < leaf.count(); ++i)
        entries.push_back({std::string(leaf.key(i), leaf.key(i) + keyLength), leaf.record(i)});
      return;
    }
    InteriorView view(page, keyLength, "check", offset);
    EXPECT_LE(view.count(), interiorCapacity(keyLength)) << offset;
    std::vector<std::vector<uint8_t>> keys;
    // Keys and records are numbered from 1 and children from 0, so a node with count 2 has
    // children 0, 1 and 2.
    for (size_t i = 1; i <= view.count(); ++i) keys.emplace_back(view.key(i), view.key(i) + keyLength);
    std::vector<uint32_t> records, children;
    for (size_t i = 1; i <= view.count(); ++i) records.push_back(view.record(i));
    for (size_t i = 0; i <= view.count(); ++i) children.push_back(view.child(i));
    for (size_t c = 0; c < children.size(); ++c) {
      // Child c takes separator c - 1 as its preceding key. With count 2, child 1 gets keys[0] and
      // child 2 gets keys[1], while child 0 keeps the caller's key.
      walk(children[c], depth + 1, false, c == 0 ? preceding : &keys[c - 1]);
      if (c < keys.size()) entries.push_back({std::string(keys[c].begin(), keys[c].end()), records[c]});
    }
  }
};

// Checks the tree of the tag at `root` and the free-page chain; returns the
// entries in key order.
inline std::vector<Entry> checkTree(NzrIndexFile& file, uint32_t root, size_t keyLength, uint8_t fill) {
  TreeWalk w{file.pages(), keyLength, fill, file.endOffset(), {}, {}, -1};
  w.walk(root, 0, true, nullptr);
  // Pairs must rise strictly, by key and then by record, so two equal entries fail.
  for (size_t i = 1; i < w.entries.size(); ++i) EXPECT_LT(w.entries[i - 1], w.entries[i]) << "order at " << i;
  std::set<uint32_t> chain;
  // Every page on the chain must lie outside the tree. A page met twice ends the loop, so a cyclic
  // chain cannot loop forever.
  for (uint32_t at = file.freeHead(); at != kNoPage;) {
    EXPECT_FALSE(w.seen.count(at)) << "free page " << at << " still in the tree";
    if (!chain.insert(at).second) {
      ADD_FAILURE() << "cycle in the free-page chain";
      break;
    }
    std::vector<uint8_t> page(kPageSize);
    if (!file.pages().readPage(at, page)) {
      ADD_FAILURE() << "free page " << at << " unreadable";
      break;
    }
    at = os::load_le32(&page[page::kFreeNext]);
  }
  return w.entries;
}

inline std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace mxe::nzr::testing
