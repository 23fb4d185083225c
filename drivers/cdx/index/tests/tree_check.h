// Test helper: walks a tag's tree as the file holds it and checks its
// invariants, returning its entries in leaf order.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cdx/index/cdx_node_codec.h"
#include "core/index/page_file.h"
#include "os/endian.h"

namespace mxe::cdx::testing {

using Entry = std::pair<std::string, uint32_t>;

// State of one depth-first walk from the root: `seen` collects every node offset visited, and
// `levels` lists each depth's nodes in visiting order, which is left to right because children are
// walked in entry order. checkSiblings needs that order.
struct TreeWalk {
  index::PageFile& file;
  size_t keyLength;
  uint8_t fill;
  std::set<uint32_t> seen;
  std::map<int, std::vector<uint32_t>> levels;  // node offsets per depth, left to right
  std::vector<Entry> entries;
  int leafDepth = -1;

  CdxNode read(uint32_t offset) {
    std::vector<uint8_t> page(kPageSize);
    EXPECT_TRUE(file.readPage(offset, page)) << offset;
    return decodeNode(page, keyLength, fill, "check");
  }

  // Returns the node's last entry.
  Entry walk(uint32_t offset, int depth, bool root) {
    // A node reached a second time means two parents share it or the links loop. The walk still
    // goes on into it.
    EXPECT_TRUE(seen.insert(offset).second) << "node " << offset << " reached twice";
    CdxNode n = read(offset);
    EXPECT_EQ(n.isRoot(), root) << offset;
    levels[depth].push_back(offset);
    if (n.isLeaf()) {
      // The first leaf met fixes the depth that every other leaf must have.
      if (leafDepth < 0) leafDepth = depth;
      EXPECT_EQ(leafDepth, depth) << "leaves at different depths";
      EXPECT_TRUE(root || n.count() > 0) << "empty non-root leaf " << offset;
      for (size_t i = 0; i < n.count(); ++i) entries.push_back({std::string(n.key(i), n.key(i) + keyLength), n.records[i]});
    } else {
      EXPECT_GE(n.count(), 1u);
      EXPECT_LE(n.count(), interior::capacity(keyLength));
      for (size_t i = 0; i < n.count(); ++i) {
        // Interior entry i must equal the last entry of child i's subtree, key and record both.
        // For example, a child whose leaves end with ("b…", 7) needs ("b…", 7) as its parent
        // entry.
        Entry last = walk(n.children[i], depth + 1, false);
        EXPECT_EQ(last, (Entry{std::string(n.key(i), n.key(i) + keyLength), n.records[i]}))
            << "parent entry " << i << " of " << offset;
      }
    }
    // Only a root leaf may be empty. It hands back an empty entry, which no parent compares
    // against.
    if (n.count() == 0) return {};
    return {std::string(n.key(n.count() - 1), n.key(n.count() - 1) + keyLength), n.records[n.count() - 1]};
  }

  // Must run after walk, since it trusts the order of `levels`. At each depth the first node must
  // have no left link and the last no right link, and every other node must link to its neighbours
  // in the list.
  void checkSiblings() {
    for (auto& [depth, nodes] : levels) {
      for (size_t i = 0; i < nodes.size(); ++i) {
        CdxNode n = read(nodes[i]);
        EXPECT_EQ(n.left, i == 0 ? kNoSibling : nodes[i - 1]) << "left of " << nodes[i];
        EXPECT_EQ(n.right, i + 1 == nodes.size() ? kNoSibling : nodes[i + 1]) << "right of " << nodes[i];
      }
    }
  }
};

// Checks the tree under `root` and the released-node chain from `freeHead`;
// returns the entries in leaf order.
inline std::vector<Entry> checkTree(index::PageFile& file, uint32_t root, size_t keyLength, uint8_t fill,
                                    uint32_t freeHead) {
  TreeWalk w{file, keyLength, fill, {}, {}, {}, -1};
  w.walk(root, 0, true);
  w.checkSiblings();
  // Strictly increasing, so two equal key-and-record entries fail as well.
  for (size_t i = 1; i < w.entries.size(); ++i) EXPECT_LT(w.entries[i - 1], w.entries[i]) << "order at " << i;
  std::set<uint32_t> chain;
  // Offset 0 ends the released chain. Each released page holds its successor as a little-endian
  // 32-bit value at byte 4.
  for (uint32_t at = freeHead; at != 0; ) {
    EXPECT_FALSE(w.seen.count(at)) << "released node " << at << " still in the tree";
    if (!chain.insert(at).second) {
      ADD_FAILURE() << "cycle in the released chain";
      break;
    }
    std::vector<uint8_t> page(kPageSize);
    if (!file.readPage(at, page)) {
      ADD_FAILURE() << "released node " << at << " unreadable";
      break;
    }
    at = os::load_le32(&page[4]);
  }
  return w.entries;
}

}  // namespace mxe::cdx::testing
