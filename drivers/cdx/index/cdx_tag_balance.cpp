// Interior nodes that hold two entries: those of keys longer than 158 bytes.
//
// Such a node that takes a third entry cannot split into two halves that
// both have room: one half keeps one entry, the other is full. Split
// without regard to where keys go next, the full half is the one the next
// insertion reaches, and ascending keys add a level at every leaf split
// until no descent reaches the leaves. So a node one entry over first gives
// an entry to a neighbour under the same parent that holds one. Only when
// both neighbours are full does it split, and then so that the half left
// with one entry holds a child of two: the child next to the one that split
// is such a child, since that one gave no entry to it. A path through a
// tree grown by insertions then never passes two nodes of one entry in a
// row, which keeps n leaves within 2·log2(n) + 2 levels (deletions may
// leave single-entry nodes anywhere). Where both splits qualify, the one
// between the two children that just split is taken: the next keys of an
// ascending or descending run go to one of those two, and it then stands
// alone.
#include <algorithm>

#include "cdx/index/cdx_tag.h"
#include "core/index/index_error.h"
#include "os/endian.h"

namespace mxe::cdx {

using index::IndexError;

namespace {

constexpr size_t kPair = 2;

void moveEntry(CdxNode& from, size_t at, CdxNode& to, size_t into) {
  to.insert(into, from.key(at), from.records[at], from.children[at]);
  from.erase(at);
}

}  // namespace

bool CdxTag::holdsOneTooMany(const CdxNode& node) const {
  return !node.isLeaf() && node.count() == kPair + 1 && interior::capacity(header_.keyLength) == kPair;
}

CdxNode CdxTag::readInterior(Transaction& tx, uint32_t offset) {
  CdxNode node = readNode(tx, offset);
  if (node.isLeaf())
    throw IndexError(index::kIndexFormatError,
                     name_ + " (node at " + std::to_string(offset) + "): a leaf among interior nodes");
  return node;
}

bool CdxTag::shiftToSibling(Transaction& tx, std::vector<PathLevel>& path, size_t level) {
  CdxNode& node = path[level].node;
  PathLevel& parent = path[level - 1];
  if (parent.index > 0) {
    const uint32_t leftOffset = parent.node.children[parent.index - 1];
    CdxNode left = readInterior(tx, leftOffset);
    if (left.count() == 1) {
      moveEntry(node, 0, left, 1);
      stage(tx, leftOffset, left);
      parent.node.setEntry(parent.index - 1, left.key(1), left.records[1]);
      return true;
    }
  }
  if (parent.index + 1 < parent.node.count()) {
    const uint32_t rightOffset = parent.node.children[parent.index + 1];
    CdxNode right = readInterior(tx, rightOffset);
    if (right.count() == 1) {
      // The right neighbour's last entry stays; the node's own is set by the caller.
      moveEntry(node, kPair, right, 0);
      stage(tx, rightOffset, right);
      return true;
    }
  }
  return false;
}

size_t CdxTag::splitOfThree(Transaction& tx, const CdxNode& node, size_t splitChild, bool overLeaves) {
  // The two children that just split stand at splitChild and the entry after it.
  const size_t between = std::min<size_t>(splitChild, 1) + 1;
  if (overLeaves) return between;
  auto holdsTwo = [&](size_t i) { return os::load_le16(&rawPage(tx, node.children[i])[node::kKeyCount]) >= kPair; };
  // Splitting at 1 leaves entry 0 alone, at 2 entry 2.
  const size_t alone = between == 1 ? 0 : 2;
  if (holdsTwo(alone)) return between;
  // Deletions may have left both ends with one entry: then as it comes.
  return holdsTwo(2 - alone) ? 3 - between : between;
}

}  // namespace mxe::cdx
