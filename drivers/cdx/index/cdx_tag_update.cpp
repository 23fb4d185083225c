// Adding and removing keys. A change works on decoded copies of the nodes on
// its path and collects the new bytes of every node it touches; only when
// all reads have succeeded are the pages put into the cache. So a node that
// cannot be read leaves the tree as it was.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>

#include "cdx/index/cdx_tag.h"
#include "core/index/index_error.h"
#include "os/endian.h"

namespace mxe::cdx {

using index::IndexError;

struct CdxTag::Transaction {
  std::map<uint32_t, std::vector<uint8_t>> staged;
  std::set<uint32_t> released;  // staged as released nodes, not taken again
  std::vector<uint32_t> freeChain;
  uint64_t endOfFile = 0;
  bool nodesMoved = false;
};

namespace {

CdxNode partOf(const CdxNode& node, size_t from, size_t to) {
  CdxNode part;
  part.attributes = uint16_t(node.attributes & ~node::kRootBit);
  part.layout = node.layout;
  part.keyLength = node.keyLength;
  part.keys.assign(node.keys.begin() + ptrdiff_t(from * node.keyLength), node.keys.begin() + ptrdiff_t(to * node.keyLength));
  part.records.assign(node.records.begin() + ptrdiff_t(from), node.records.begin() + ptrdiff_t(to));
  if (!node.isLeaf()) part.children.assign(node.children.begin() + ptrdiff_t(from), node.children.begin() + ptrdiff_t(to));
  return part;
}

bool sameEntry(const CdxNode& parent, size_t index, const CdxNode& child) {
  size_t last = child.count() - 1;
  return parent.records[index] == child.records[last] &&
         std::memcmp(parent.key(index), child.key(last), child.keyLength) == 0;
}

}  // namespace

std::span<const uint8_t> CdxTag::fullKey(std::span<const uint8_t> key, KeyBuffer& buffer) const {
  const size_t length = header_.keyLength;  // at most kMaxKeyLength: the header's load checks it
  const size_t given = std::min(key.size(), length);
  std::memcpy(buffer.data(), key.data(), given);
  std::memset(buffer.data() + given, fill_, length - given);
  return {buffer.data(), length};
}

std::vector<uint8_t> CdxTag::rawPage(Transaction& tx, uint32_t offset) {
  auto it = tx.staged.find(offset);
  if (it != tx.staged.end()) return it->second;
  auto page = readPage(offset);
  return std::vector<uint8_t>(page.begin(), page.end());
}

CdxNode CdxTag::readNode(Transaction& tx, uint32_t offset) {
  auto it = tx.staged.find(offset);
  if (it != tx.staged.end()) return decodeNode(it->second, header_.keyLength, fill_, name_, offset);
  return decodeNode(readPage(offset), header_.keyLength, fill_, name_, offset);
}

void CdxTag::stage(Transaction& tx, uint32_t offset, CdxNode& node) {
  std::vector<uint8_t> bytes(kPageSize);
  if (!encodeNode(node, bytes, fill_))
    throw IndexError(index::kKeyInsertError, name_ + ": node at " + std::to_string(offset) + " overflows");
  tx.staged[offset] = std::move(bytes);
}

// A node from the released chain, else a new one at the end of the file.
uint32_t CdxTag::allocNode(Transaction& tx) {
  tx.nodesMoved = true;
  if (uint32_t head = file_.popFree()) {
    tx.released.erase(head);
    return head;
  }
  uint64_t offset = file_.endOfFile();
  if (offset + kPageSize > 0xFFFFFFFFull) throw IndexError(index::kKeyInsertError, name_ + ": file full");
  file_.setEndOfFile(offset + kPageSize);
  return uint32_t(offset);
}

// Chains the node into the released list through its bytes 4 to 7.
void CdxTag::releaseNode(Transaction& tx, uint32_t offset) {
  auto raw = rawPage(tx, offset);
  os::store_le32(&raw[node::kLeft], file_.pushFree(offset));
  tx.staged[offset] = std::move(raw);
  tx.released.insert(offset);
  tx.nodesMoved = true;
}

// A sibling's link changes in its page as it stands: the rest of the node
// keeps every byte, and nothing is decoded and packed again for four bytes.
void CdxTag::relink(Transaction& tx, uint32_t offset, size_t link, uint32_t to, bool leaf) {
  auto raw = rawPage(tx, offset);
  const uint16_t attributes = nodeAttributes(raw);
  if (attributes > 3 || bool(attributes & node::kLeafBit) != leaf)
    throw IndexError(index::kIndexFormatError,
                     name_ + " (node at " + std::to_string(offset) + "): a sibling is not a node of its level");
  os::store_le32(&raw[link], to);
  tx.staged[offset] = std::move(raw);
}

void CdxTag::unlink(Transaction& tx, const CdxNode& node) {
  if (node.left != kNoSibling) relink(tx, node.left, node::kRight, node.right, node.isLeaf());
  if (node.right != kNoSibling) relink(tx, node.right, node::kLeft, node.left, node.isLeaf());
}

// Every node of the path is checked, but only the leaf is decoded here: most
// changes end there or at its parent.
std::vector<CdxTag::PathLevel> CdxTag::pathFromPosition(Transaction& tx) {
  std::vector<PathLevel> path;
  path.reserve(size_t(level_ + 1));
  for (int lvl = 0; lvl <= level_; ++lvl) {
    const auto& e = stack_.level(lvl);
    uint32_t offset = uint32_t(e.pageOffset);
    path.push_back({offset, size_t(std::max<int16_t>(e.keyIndex, 0)), CdxNode{}});
    if (lvl == level_ && offset == leafOffset_ && !tx.staged.count(offset)) {
      // The position's leaf was decoded from this very page by the search
      // that found the position: decoding the rest of it is enough.
      PathLevel& leaf = path.back();
      const size_t count = leaf_->count(), keyLength = header_.keyLength;
      if (count > 0) leaf_->key(count - 1);
      leaf.node.attributes = leaf_->attributes();
      leaf.node.left = leaf_->left();
      leaf.node.right = leaf_->right();
      leaf.node.layout = leaf_->layout();
      leaf.node.keyLength = keyLength;
      leaf.node.keys.resize(count * keyLength);
      leaf.node.records.resize(count);
      for (size_t i = 0; i < count; ++i) {
        std::memcpy(leaf.node.keys.data() + i * keyLength, leaf_->key(i), keyLength);
        leaf.node.records[i] = leaf_->record(i);
      }
      leaf.loaded = true;
    } else if (lvl == level_) {
      load(tx, path.back());
    } else {
      auto it = tx.staged.find(offset);
      checkNode(it != tx.staged.end() ? std::span<const uint8_t>(it->second) : readPage(offset), header_.keyLength,
                fill_, name_, offset);
    }
  }
  return path;
}

void CdxTag::load(Transaction& tx, PathLevel& level) {
  if (level.loaded) return;
  level.node = readNode(tx, level.offset);
  level.loaded = true;
}

template <class Change>
void CdxTag::change(Change&& body) {
  Transaction tx;
  tx.freeChain = file_.freeChain();
  tx.endOfFile = file_.endOfFile();
  try {
    body(tx);
    // A released node goes to the file at once and leaves this tag's cache:
    // another tag of the file may take it next, and must not find a stale
    // copy here written over its own later.
    for (uint32_t offset : tx.released) {
      if (!file_.pages().writePage(offset, tx.staged[offset]))
        throw index::pageWriteError(file_.pages(), name_ + ": released node at " + std::to_string(offset));
      cache_.drop(offset);
      tx.staged.erase(offset);
    }
  } catch (...) {
    file_.restoreFreeChain(std::move(tx.freeChain));
    file_.setEndOfFile(tx.endOfFile);
    unposition();
    throw;
  }
  for (auto& [offset, bytes] : tx.staged) cache_.storePage(offset, bytes);
  if (tx.nodesMoved) file_.setHeaderChanged(true);
  unposition();
}

bool CdxTag::addKey(std::span<const uint8_t> key, uint32_t record) {
  KeyBuffer buffer;
  const std::span<const uint8_t> full = fullKey(key, buffer);
  if (header_.unique() && seek(full, false) == SeekResult::Found) {
    unposition();
    return false;
  }
  descend(full, record, true, 0);
  // Most keys land inside a leaf that has room: the leaf's page changes in
  // place and nothing above it does.
  const size_t at = size_t(stack_.level(level_).keyIndex);
  std::array<uint8_t, kPageSize> page;
  if (level_ >= 0 && leafOffset_ == uint32_t(stack_.level(level_).pageOffset) &&
      insertIntoLeaf(*leaf_, at, full.data(), record, fill_, page)) {
    // A file that holds written pages keeps this one as well as the tag's
    // cache would, without a second copy evicted into it later.
    if (file_.pages().holdsWrites()) {
      if (!file_.pages().writePage(leafOffset_, page))
        throw index::pageWriteError(file_.pages(), name_ + ": node at " + std::to_string(leafOffset_));
      cache_.drop(leafOffset_);
    } else {
      cache_.storePage(leafOffset_, page);
    }
    unposition();
    return true;
  }
  change([&](Transaction& tx) {
    auto path = pathFromPosition(tx);
    PathLevel& leafLevel = path.back();
    leafLevel.node.insert(std::min(leafLevel.index, leafLevel.node.count()), full.data(), record);
    propagate(tx, path, path.size() - 1);
  });
  return true;
}

bool CdxTag::deleteKey(std::span<const uint8_t> key, uint32_t record) {
  KeyBuffer buffer;
  const std::span<const uint8_t> full = fullKey(key, buffer);
  if (!seekRecord(full, record)) return false;
  change([&](Transaction& tx) {
    auto path = pathFromPosition(tx);
    PathLevel& leafLevel = path.back();
    emptyRootLayout_ = leafLevel.node.layout;
    leafLevel.node.erase(leafLevel.index);
    propagate(tx, path, path.size() - 1);
  });
  return true;
}

// Writes the node of `level` after its entries changed, splitting,
// merging or removing it as needed, and carries the effect upwards for as
// long as a parent entry changes.
void CdxTag::propagate(Transaction& tx, std::vector<PathLevel>& path, size_t level) {
  std::array<uint8_t, kPageSize> encoded;
  while (true) {
    if (level > 0) load(tx, path[level - 1]);
    PathLevel& lv = path[level];
    CdxNode& node = lv.node;
    if (level == 0) {
      finishRoot(tx, node, lv.index, path.size() == 2);
      return;
    }
    PathLevel& parent = path[level - 1];
    bool parentChanged = false;
    size_t interiorSplit = 0;
    if (holdsOneTooMany(node)) {
      if (shiftToSibling(tx, path, level))
        parentChanged = true;
      else
        interiorSplit = splitOfThree(tx, node, lv.index, level + 2 == path.size());
    }
    if (node.count() == 0) {
      unlink(tx, node);
      releaseNode(tx, lv.offset);
      parent.node.erase(parent.index);
      parentChanged = true;
    } else if (size_t used = 0; node.isLeaf() ? encodeLeafIfFits(node, encoded, fill_, used) : nodeFits(node, fill_)) {
      if (mergeWithNeighbour(tx, path, level, used)) {
        parentChanged = true;
      } else {
        // A leaf that fits is already encoded.
        if (node.isLeaf())
          tx.staged[lv.offset].assign(encoded.begin(), encoded.end());
        else
          stage(tx, lv.offset, node);
        if (!sameEntry(parent.node, parent.index, node)) {
          size_t last = node.count() - 1;
          parent.node.setEntry(parent.index, node.key(last), node.records[last]);
          parentChanged = true;
        }
      }
    } else {
      std::vector<CdxNode> parts = splitNode(node, interiorSplit);
      std::vector<uint32_t> offsets{lv.offset};
      for (size_t i = 1; i < parts.size(); ++i) offsets.push_back(allocNode(tx));
      uint32_t oldRight = node.right;
      for (size_t i = 0; i < parts.size(); ++i) {
        parts[i].left = i == 0 ? node.left : offsets[i - 1];
        parts[i].right = i + 1 < parts.size() ? offsets[i + 1] : oldRight;
      }
      if (oldRight != kNoSibling) relink(tx, oldRight, node::kLeft, offsets.back(), node.isLeaf());
      for (size_t i = 0; i < parts.size(); ++i) stage(tx, offsets[i], parts[i]);
      const CdxNode& first = parts.front();
      parent.node.setEntry(parent.index, first.key(first.count() - 1), first.records[first.count() - 1]);
      for (size_t i = 1; i < parts.size(); ++i) {
        const CdxNode& p = parts[i];
        parent.node.insert(parent.index + i, p.key(p.count() - 1), p.records[p.count() - 1], offsets[i]);
      }
      parentChanged = true;
    }
    if (!parentChanged) return;
    --level;
  }
}

// The root keeps its offset: an emptied interior root becomes an empty root
// leaf, a root with a single child takes over that child, and a root that
// overflows moves its halves into new nodes below it.
void CdxTag::finishRoot(Transaction& tx, CdxNode& root, size_t splitChild, bool overLeaves) {
  root.attributes |= node::kRootBit;
  root.left = root.right = kNoSibling;
  if (!root.isLeaf() && root.count() == 0) {
    CdxNode empty;
    empty.attributes = node::kRootBit | node::kLeafBit;
    empty.keyLength = header_.keyLength;
    empty.layout = emptyRootLayout_;
    root = std::move(empty);
  }
  for (int depth = 0; !root.isLeaf() && root.count() == 1; ++depth) {
    uint32_t childOffset = root.children[0];
    if (depth > 40 || childOffset == header_.root)
      throw IndexError(index::kIndexFormatError, name_ + ": the root's only child leads back into the tree");
    CdxNode child = readNode(tx, childOffset);
    releaseNode(tx, childOffset);
    child.attributes |= node::kRootBit;
    child.left = child.right = kNoSibling;
    root = std::move(child);
  }
  if (nodeFits(root, fill_)) {
    stage(tx, header_.root, root);
    return;
  }
  const size_t interiorSplit = holdsOneTooMany(root) ? splitOfThree(tx, root, splitChild, overLeaves) : 0;
  std::vector<CdxNode> parts = splitNode(root, interiorSplit);
  std::vector<uint32_t> offsets;
  for (size_t i = 0; i < parts.size(); ++i) offsets.push_back(allocNode(tx));
  CdxNode top;
  top.attributes = node::kRootBit;
  top.keyLength = header_.keyLength;
  for (size_t i = 0; i < parts.size(); ++i) {
    parts[i].left = i == 0 ? kNoSibling : offsets[i - 1];
    parts[i].right = i + 1 < parts.size() ? offsets[i + 1] : kNoSibling;
    stage(tx, offsets[i], parts[i]);
    const CdxNode& p = parts[i];
    top.insert(i, p.key(p.count() - 1), p.records[p.count() - 1], offsets[i]);
  }
  stage(tx, header_.root, top);
}

// Two parts near the middle (interior nodes: at `interiorSplit` when given)
// when both fit; what no two parts can hold (leaves of long keys, and an
// interior node that took the new entries of such a leaf) is packed left
// to right into as many parts as it needs.
std::vector<CdxNode> CdxTag::splitNode(const CdxNode& node, size_t interiorSplit) const {
  size_t n = node.count();
  size_t middle = n / 2;
  if (!node.isLeaf()) {
    const size_t k = interiorSplit != 0 ? interiorSplit : middle;
    CdxNode left = partOf(node, 0, k), right = partOf(node, k, n);
    if (nodeFits(left, fill_) && nodeFits(right, fill_)) return {std::move(left), std::move(right)};
  } else {
    for (size_t delta = 0; delta <= middle + 1; ++delta) {
      for (size_t k : {middle - std::min(delta, middle), middle + delta}) {
        if (k == 0 || k >= n) continue;
        CdxNode left = partOf(node, 0, k), right = partOf(node, k, n);
        if (nodeFits(left, fill_) && nodeFits(right, fill_)) return {std::move(left), std::move(right)};
      }
    }
  }
  std::vector<CdxNode> parts;
  for (size_t start = 0; start < n;) {
    size_t end = start + 1;
    while (end < n && nodeFits(partOf(node, start, end + 1), fill_)) ++end;
    parts.push_back(partOf(node, start, end));
    start = end;
  }
  return parts;
}

// A node left small by a deletion joins a neighbour under the same parent
// when the two fit in one node; the emptied one is released.
bool CdxTag::mergeWithNeighbour(Transaction& tx, std::vector<PathLevel>& path, size_t level, size_t used) {
  PathLevel& lv = path[level];
  PathLevel& parent = path[level - 1];
  const CdxNode& node = lv.node;
  bool small = node.isLeaf() ? used * 4 < leaf::kRoom
                             : node.count() * 4 < interior::capacity(header_.keyLength);
  if (!small) return false;

  auto joinInto = [&](uint32_t keepOffset, CdxNode merged, uint32_t dropOffset, uint32_t dropRight) {
    merged.right = dropRight;
    if (dropRight != kNoSibling) relink(tx, dropRight, node::kLeft, keepOffset, merged.isLeaf());
    releaseNode(tx, dropOffset);
    stage(tx, keepOffset, merged);
    return merged;
  };

  if (parent.index + 1 < parent.node.count()) {
    uint32_t rightOffset = parent.node.children[parent.index + 1];
    CdxNode right = readNode(tx, rightOffset);
    CdxNode merged = node;
    right.moveTail(0, merged);
    if (nodeFits(merged, fill_)) {
      uint32_t dropRight = os::load_le32(&rawPage(tx, rightOffset)[node::kRight]);
      merged = joinInto(lv.offset, std::move(merged), rightOffset, dropRight);
      parent.node.erase(parent.index + 1);
      parent.node.setEntry(parent.index, merged.key(merged.count() - 1), merged.records[merged.count() - 1]);
      lv.node = std::move(merged);
      return true;
    }
  }
  if (parent.index > 0) {
    uint32_t leftOffset = parent.node.children[parent.index - 1];
    CdxNode merged = readNode(tx, leftOffset);
    CdxNode copy = node;
    copy.moveTail(0, merged);
    if (nodeFits(merged, fill_)) {
      merged = joinInto(leftOffset, std::move(merged), lv.offset, node.right);
      parent.node.erase(parent.index);
      parent.index -= 1;
      parent.node.setEntry(parent.index, merged.key(merged.count() - 1), merged.records[merged.count() - 1]);
      lv.offset = leftOffset;
      lv.node = std::move(merged);
      return true;
    }
  }
  return false;
}

}  // namespace mxe::cdx
