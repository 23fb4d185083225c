/*
 * Builds a tag's tree bottom-up from keys added in ascending order. add() packs each key into the
 * open leaf, dropping the leading bytes it shares with the previous key and its trailing fill
 * bytes. When the leaf has no room, it is written and its last key goes up through pushEntry().
 * pushEntry() writes a full interior node the same way and passes that node's last entry one level
 * higher. finish() writes the last leaf and the open node of every level; the root is the top node
 * when no earlier node of its level was written. builtTagBytes() estimates the room a build takes,
 * and setTagRoot() records the finished root in the tag header.
 */
#include "cdx/index/cdx_tag_build.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/index/index_error.h"
#include "os/endian.h"

namespace mxe::cdx {

using index::IndexError;

namespace {
constexpr int32_t kKeyPointerInvalid = 4900;  // "Order key pointer invalid"
}

TagBuilder::TagBuilder(CdxIndexFile& file, uint32_t firstNode, uint16_t keyLength, uint8_t fill, uint32_t maxRecord,
                       bool unique, index::Collation collation)
    : file_(file),
      next_(firstNode),
      keyLength_(keyLength),
      fill_(fill),
      unique_(unique),
      collation_(collation),
      layout_(buildLayout(keyLength, maxRecord)),
      capacity_(interior::buildCapacity(keyLength)),
      leaf_(kPageSize),
      previous_(keyLength) {
  // Checked before the first allocate(), so a rejected length takes no page.
  if (keyLength == 0 || keyLength > kMaxKeyLength)
    throw IndexError(index::kKeyLengthExceeded, "key length " + std::to_string(keyLength));
  // The first leaf opens at once with no left sibling, so a builder given no keys still writes one
  // empty root leaf.
  startLeaf(allocate(), kNoSibling);
}

// The first node goes where the caller said (the slot of the tag's empty
// root leaf), every later one to a page nothing references, else at the
// end of the file.
uint32_t TagBuilder::allocate() {
  // next_ is 0 once the first node has been handed out; every later node comes from takePage().
  if (next_ == 0) return file_.takePage();
  // Held in 64 bits so that offset + kPageSize cannot wrap before the 4 GB limit check.
  const uint64_t offset = next_;
  next_ = 0;
  if (offset + kPageSize > 0xFFFFFFFFull) throw IndexError(index::kFileWriteError, file_.name() + ": file full");
  file_.setEndOfFile(std::max<uint64_t>(file_.endOfFile(), offset + kPageSize));
  return uint32_t(offset);
}

uint64_t builtTagBytes(uint64_t keys, uint16_t keyLength, uint32_t maxRecord) {
  // Every key is counted at full length, as if nothing compressed. Example with assumed values:
  // 1000 keys at 50 per leaf give 20 leaves; a fan-out of 10 gives 2 nodes and then 1, so pages =
  // 2 + 20 + 2 + 1 = 25.
  const uint64_t perLeaf = std::max<uint64_t>(1, leaf::kRoom / (keyLength + buildLayout(keyLength, maxRecord).bytesPerEntry));
  const uint64_t fanOut = std::max<uint64_t>(2, interior::buildCapacity(keyLength));
  uint64_t nodes = std::max<uint64_t>(1, (keys + perLeaf - 1) / perLeaf);
  uint64_t pages = 2 + nodes;  // the header and its expressions, the leaves
  while (nodes > 1) {
    nodes = (nodes + fanOut - 1) / fanOut;
    pages += nodes;
  }
  return pages * kPageSize;
}

void TagBuilder::write(uint32_t offset, const std::vector<uint8_t>& page) {
  if (!file_.pages().writePage(offset, page))
    throw index::pageWriteError(file_.pages(), file_.name() + ": node at " + std::to_string(offset));
}

void TagBuilder::startLeaf(uint32_t offset, uint32_t left) {
  // Entries grow upward from leaf::kEntries and key bytes grow downward from the page end; the gap
  // between them is the free space. The zero fill is what add()'s 8-byte store relies on.
  std::fill(leaf_.begin(), leaf_.end(), 0);
  leafOffset_ = offset;
  leafLeft_ = left;
  leafCount_ = 0;
  entryPos_ = leaf::kEntries;
  keyEnd_ = kPageSize;
  previousTrailing_ = 0;
}

void TagBuilder::closeLeaf(uint32_t right) {
  uint8_t* p = leaf_.data();
  os::store_le16(p + node::kAttributes, node::kLeafBit);
  os::store_le16(p + node::kKeyCount, uint16_t(leafCount_));
  os::store_le32(p + node::kLeft, leafLeft_);
  os::store_le32(p + node::kRight, right);
  // The free bytes are the gap left between the last entry and the lowest key byte.
  os::store_le16(p + leaf::kFreeBytes, uint16_t(keyEnd_ - entryPos_));
  os::store_le32(p + leaf::kRecordMask, layout_.recordMask());
  p[leaf::kDuplicateMask] = layout_.duplicateMask();
  p[leaf::kTrailingMask] = layout_.trailingMask();
  p[leaf::kRecordBits] = layout_.recordBits;
  p[leaf::kDuplicateBits] = layout_.duplicateBits;
  p[leaf::kTrailingBits] = layout_.trailingBits;
  p[leaf::kBytesPerEntry] = layout_.bytesPerEntry;
}

void TagBuilder::add(const uint8_t* key, uint32_t record) {
  if (record > layout_.recordMask())
    throw IndexError(kKeyPointerInvalid, file_.name() + ": record " + std::to_string(record) + " beyond the layout");
  // previous_ holds no key before the first add, hence the keys_ guard; the key compared is the
  // last one added, even when it lies in the previous leaf.
  if (keys_ > 0 && unique_ && collation_(key, previous_.data(), keyLength_) == 0) return;

  // Example, key length 10: key "ABCD" plus 6 fill bytes after "ABXY" plus 6 fill bytes gives t =
  // 6 and a first difference at 2, so d = min(2, 4, 4, mask) = 2, and only "CD" is stored.
  const size_t t = std::min<size_t>(trailingFill(key, keyLength_, fill_), layout_.trailingMask());
  size_t d = 0;
  if (leafCount_ > 0)
    d = std::min({firstDifference(key, previous_.data(), 0, keyLength_), keyLength_ - t, keyLength_ - previousTrailing_,
                  size_t(layout_.duplicateMask())});
  // A full leaf is written with its right link set to the next leaf's page, and its last key goes
  // up as its entry. The new leaf's first key is stored whole (d = 0); t is kept.
  if (keyEnd_ - entryPos_ < layout_.bytesPerEntry + (keyLength_ - d - t)) {
    uint32_t next = allocate();
    closeLeaf(next);
    write(leafOffset_, leaf_);
    pushEntry(0, previous_.data(), previousRecord_, leafOffset_);
    leafHadNode_ = true;
    startLeaf(next, leafOffset_);
    d = 0;
  }
  size_t stored = keyLength_ - d - t;
  // Packs the record, then d above recordBits, then t above both, over bytesPerEntry little-endian
  // bytes.
  uint64_t v = uint64_t(record) | (uint64_t(d) << layout_.recordBits) |
               (uint64_t(t) << (layout_.recordBits + layout_.duplicateBits));
  // The bytes of v past the entry's width are zero, as the free space
  // between entries and keys is: one word store while that space holds it.
  if (entryPos_ + 8 <= keyEnd_)
    os::store_le64(&leaf_[entryPos_], v);
  else
    for (size_t b = 0; b < layout_.bytesPerEntry; ++b) leaf_[entryPos_ + b] = uint8_t(v >> (8 * b));
  entryPos_ += layout_.bytesPerEntry;
  keyEnd_ -= stored;
  std::memcpy(&leaf_[keyEnd_], key + d, stored);
  ++leafCount_;
  std::memcpy(previous_.data(), key, keyLength_);
  previousRecord_ = record;
  previousTrailing_ = t;
  ++keys_;
}

// Appends the entry of a closed child to the open node of `level`; a full
// node is written first (its right sibling allocated) and passes its own
// entry upwards.
void TagBuilder::pushEntry(size_t level, const uint8_t* key, uint32_t record, uint32_t child) {
  // A level comes into being, with its first page, at the first entry pushed to it.
  if (levels_.size() <= level) {
    Level fresh;
    fresh.page.assign(kPageSize, 0);
    fresh.offset = allocate();
    levels_.push_back(std::move(fresh));
  }
  // Interior entries are keyLength + 8 bytes: the key, then the record and child in big-endian
  // order. The full node is written with its right link set to the next node; its last entry rises
  // with the node as child, and the level restarts empty at next, linked left to it.
  if (levels_[level].count == capacity_) {
    uint32_t next = allocate();
    Level& full = levels_[level];
    writeInterior(full, next, false);
    const uint8_t* last = full.page.data() + interior::kEntries + (full.count - 1) * (keyLength_ + 8);
    std::vector<uint8_t> lastKey(last, last + keyLength_);
    uint32_t lastRecord = os::load_be32(last + keyLength_);
    uint32_t fullOffset = full.offset;
    full.hadNode = true;
    full.left = fullOffset;
    full.offset = next;
    full.count = 0;
    std::fill(full.page.begin(), full.page.end(), 0);
    pushEntry(level + 1, lastKey.data(), lastRecord, fullOffset);
  }
  Level& open = levels_[level];
  uint8_t* e = open.page.data() + interior::kEntries + open.count * (keyLength_ + 8);
  std::memcpy(e, key, keyLength_);
  os::store_be32(e + keyLength_, record);
  os::store_be32(e + keyLength_ + 4, child);
  ++open.count;
}

void TagBuilder::writeInterior(Level& level, uint32_t right, bool root) {
  uint8_t* p = level.page.data();
  os::store_le16(p + node::kAttributes, root ? node::kRootBit : 0);
  os::store_le16(p + node::kKeyCount, uint16_t(level.count));
  os::store_le32(p + node::kLeft, root ? kNoSibling : level.left);
  os::store_le32(p + node::kRight, right);
  write(level.offset, level.page);
}

uint32_t TagBuilder::finish() {
  // No leaf was written earlier, so this leaf alone is the tree and carries both the root and leaf
  // bits.
  if (!leafHadNode_) {
    // One leaf (possibly empty) is the whole tree.
    closeLeaf(kNoSibling);
    os::store_le16(leaf_.data() + node::kAttributes, node::kRootBit | node::kLeafBit);
    write(leafOffset_, leaf_);
    return leafOffset_;
  }
  closeLeaf(kNoSibling);
  write(leafOffset_, leaf_);
  pushEntry(0, previous_.data(), previousRecord_, leafOffset_);
  // Levels close from the bottom; pushing a closed node's last entry may create the level above,
  // which the loop then reaches.
  for (size_t level = 0;; ++level) {
    Level& open = levels_[level];
    bool top = level + 1 == levels_.size();
    if (top && !open.hadNode) {
      writeInterior(open, kNoSibling, true);
      return open.offset;
    }
    writeInterior(open, kNoSibling, false);
    const uint8_t* last = open.page.data() + interior::kEntries + (open.count - 1) * (keyLength_ + 8);
    std::vector<uint8_t> lastKey(last, last + keyLength_);
    pushEntry(level + 1, lastKey.data(), os::load_be32(last + keyLength_), open.offset);
  }
}

void setTagRoot(CdxIndexFile& file, uint32_t headerOffset, uint32_t root, uint32_t forKeyCount) {
  std::array<uint8_t, kPageSize> block{};
  if (!file.pages().readPage(headerOffset, block))
    throw IndexError(index::kIndexPageReadError, file.name() + ": tag header at " + std::to_string(headerOffset));
  os::store_le32(block.data() + tag_header::kRoot, root);
  // The FOR key count is written only when the header's options mark a FOR condition; otherwise
  // forKeyCount is ignored.
  if (block[tag_header::kOptions] & tag_option::kHasFor)
    os::store_le32(block.data() + tag_header::kForKeyCount, forKeyCount);
  // A single-tag file's header is its first block: a copy read earlier may
  // hold marks other writers have changed since.
  if (headerOffset == 0) file.stampFirstBlock(std::span<uint8_t, kPageSize>(block));
  if (!file.pages().writePage(headerOffset, block))
    throw index::pageWriteError(file.pages(), file.name() + ": tag header at " + std::to_string(headerOffset));
}

}  // namespace mxe::cdx
