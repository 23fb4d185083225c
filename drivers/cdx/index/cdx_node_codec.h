// Nodes of a compact index tree in decoded form, and the codecs between that
// form and the 512 bytes of a node. Decoding checks every count, width and
// offset against the node's bounds, so a damaged node is refused instead of
// being read outside its page. Leaves are encoded with the compression a
// tag build uses: each key stores only what its predecessor and its own
// trailing fill bytes do not give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cdx/index/cdx_layout.h"
#include "core/index/key_bytes.h"

namespace mxe::cdx {

// Key byte scans, a word at a time: key searches and compression spend
// their time in them.
using index::compareKeyBytes;
using index::firstDifference;
using index::trailingFill;

// Bit widths of one leaf's entries.
struct LeafLayout {
  uint8_t recordBits = 16;
  uint8_t duplicateBits = 4;
  uint8_t trailingBits = 4;
  uint8_t bytesPerEntry = 3;

  uint32_t recordMask() const { return recordBits >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << recordBits) - 1; }
  uint8_t duplicateMask() const { return uint8_t((1u << duplicateBits) - 1); }
  uint8_t trailingMask() const { return uint8_t((1u << trailingBits) - 1); }
  bool operator==(const LeafLayout&) const = default;
};

// The widths a build chooses: both counts as many bits as the key length
// has, record numbers as many as `maxRecord` has but at least 12, grown
// until the three add up to whole bytes.
LeafLayout buildLayout(size_t keyLength, uint32_t maxRecord);
// The widths of a new tag directory leaf: 16, 4 and 4 bits, 3 bytes an entry.
LeafLayout directoryLayout();
// `layout` with its record field grown by whole bytes until `record` fits.
LeafLayout widenedFor(LeafLayout layout, uint32_t record);

struct CdxNode {
  uint16_t attributes = node::kLeafBit;
  uint32_t left = kNoSibling;
  uint32_t right = kNoSibling;
  LeafLayout layout;                // leaves only
  size_t keyLength = 0;
  std::vector<uint8_t> keys;        // count × keyLength, every key in full
  std::vector<uint32_t> records;
  std::vector<uint32_t> children;   // interior nodes only

  bool isLeaf() const { return attributes & node::kLeafBit; }
  bool isRoot() const { return attributes & node::kRootBit; }
  size_t count() const { return records.size(); }
  const uint8_t* key(size_t i) const { return keys.data() + i * keyLength; }
  void insert(size_t at, const uint8_t* key, uint32_t record, uint32_t child = 0);
  void erase(size_t at);
  void setEntry(size_t at, const uint8_t* key, uint32_t record);
  // Moves entries [from, count) to the end of `to`.
  void moveTail(size_t from, CdxNode& to);
};

// Decodes a node. Throws IndexError(800) naming `where` (the file) and the
// node's offset when any field of the node does not fit its page or its layout.
CdxNode decodeNode(std::span<const uint8_t> page, size_t keyLength, uint8_t fill, std::string_view where,
                   uint64_t offset = 0);
// The same into `out`, reusing its buffers.
void decodeNodeInto(CdxNode& out, std::span<const uint8_t> page, size_t keyLength, uint8_t fill,
                    std::string_view where, uint64_t offset = 0);

// Checks a node as decodeNode() does, throwing the same errors, without
// keeping what it decodes (interior nodes are checked in place).
void checkNode(std::span<const uint8_t> page, size_t keyLength, uint8_t fill, std::string_view where,
               uint64_t offset = 0);

// Bytes of the 488 a leaf's entries and stored keys take.
size_t leafBytesUsed(const CdxNode& leaf, uint8_t fill);
// True when the node fits one page (leaves: 488 bytes; interior: the insertion capacity).
bool nodeFits(const CdxNode& node, uint8_t fill);
// The same for a leaf whose leafBytesUsed() is already known as `used`.
bool leafFits(const CdxNode& leaf, size_t used);
// Encodes a node into `page` (512 bytes, rewritten whole). A leaf whose
// record numbers exceed its layout is widened first. Returns false, leaving
// `page` unspecified, when the node does not fit.
bool encodeNode(CdxNode& node, std::span<uint8_t> page, uint8_t fill);
// Encodes a leaf as encodeNode() does when nodeFits() would say it fits, and
// sets `used` to its leafBytesUsed(); otherwise returns false and leaves the
// leaf (its layout too) as it was. One packing pass instead of two.
bool encodeLeafIfFits(CdxNode& leaf, std::span<uint8_t> page, uint8_t fill, size_t& used);

// A leaf decoded on demand: the header is checked when the leaf is loaded,
// each key is rebuilt (and its entry checked) the first time it, or a key
// after it, is asked for. Searches that stop early decode only what they pass.
class LeafDecoder {
 public:
  // Copies the page and checks its header; IndexError(800) when it is damaged.
  // `where` (the file's name) must stay valid while the decoder is used.
  void load(std::span<const uint8_t> page, size_t keyLength, uint8_t fill, std::string_view where, uint64_t offset);
  size_t count() const { return count_; }
  size_t keyLength() const { return keyLength_; }
  std::string_view where() const { return where_; }
  uint64_t offset() const { return offset_; }
  uint32_t left() const { return left_; }
  uint32_t right() const { return right_; }
  uint16_t attributes() const { return attributes_; }
  const LeafLayout& layout() const { return layout_; }
  // Key i in full and its record number (i < count()); IndexError(800) when its entry is damaged.
  const uint8_t* key(size_t i) {
    if (i >= decoded_) decodeThrough(i + kDecodeAhead);
    return keys_.data() + i * keyLength_;
  }
  uint32_t record(size_t i) {
    if (i >= decoded_) decodeThrough(i + kDecodeAhead);
    return records_[i];
  }
  // How many leading bytes key i takes over from key i-1 (0 for the first);
  // valid once key(i) has been asked for.
  size_t duplicate(size_t i) const { return duplicates_[i]; }
  // The page the leaf was loaded from.
  std::span<const uint8_t> page() const { return {page_.data(), kPageSize}; }
  // True once every key is decoded.
  bool allDecoded() const { return decoded_ >= count_; }
  // Decodes every key (IndexError(800) when an entry is damaged).
  void decodeAll() {
    if (decoded_ < count_) decodeThrough(count_ - 1);
  }
  // The memory the decoder holds.
  size_t memoryBytes() const {
    return sizeof(*this) + page_.capacity() + keys_.capacity() + records_.capacity() * sizeof(uint32_t) +
           duplicates_.capacity();
  }

 private:
  // Keys are decoded a few at a time: a search asks for them one by one.
  static constexpr size_t kDecodeAhead = 15;
  void decodeThrough(size_t i);

  std::vector<uint8_t> page_;
  std::vector<uint8_t> keys_;
  std::vector<uint32_t> records_;
  std::vector<uint8_t> duplicates_;
  size_t keyLength_ = 0;
  uint8_t fill_ = ' ';
  size_t count_ = 0;
  size_t decoded_ = 0;
  size_t keyEnd_ = kPageSize;
  size_t keyBytes_ = 0;  // what the keys store, by the free bytes field
  uint32_t left_ = kNoSibling;
  uint32_t right_ = kNoSibling;
  uint16_t attributes_ = 0;
  LeafLayout layout_;
  std::string_view where_;  // must outlive the decoder
  uint64_t offset_ = 0;
};

// Writes into `page` the loaded leaf of `leaf` with key and record added
// as entry `at`, which must be below the leaf's count: its last key, and so
// its parent's entry, stay. Only the new entry and the one after it are
// packed; the other entries and their key bytes are moved as they are. False,
// `page` unspecified, when the record needs a wider layout or the leaf has
// no room (or would be left less than a quarter full). Throws
// IndexError(800) when the leaf's entries are damaged.
bool insertIntoLeaf(LeafDecoder& leaf, size_t at, const uint8_t* key, uint32_t record, uint8_t fill,
                    std::span<uint8_t, kPageSize> page);

// Read-only access to an interior node in place, for descents. The counts
// are checked on construction (IndexError 800).
class InteriorView {
 public:
  // Inline, as child() and record(): a descent makes one view per level.
  InteriorView(std::span<const uint8_t> page, size_t keyLength, std::string_view where, uint64_t offset = 0)
      : page_(page.data()), keyLength_(keyLength), where_(where), offset_(offset) {
    count_ = size_t(page_[node::kKeyCount]) | size_t(page_[node::kKeyCount + 1]) << 8;
    if (page.size() != kPageSize || count_ * (keyLength + 8) > kPageSize - interior::kEntries) refuseCount();
  }
  size_t count() const { return count_; }
  const uint8_t* key(size_t i) const { return page_ + interior::kEntries + i * (keyLength_ + 8); }
  uint32_t record(size_t i) const { return loadBigEndian(key(i) + keyLength_); }
  // The child offset of entry i; a child that is not a block offset throws IndexError(800).
  uint32_t child(size_t i) const {
    const uint32_t c = loadBigEndian(key(i) + keyLength_ + 4);
    if (c == 0 || c % kPageSize != 0) refuseChild(c);
    return c;
  }

 private:
  static uint32_t loadBigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  }
  [[noreturn]] void refuseCount() const;
  [[noreturn]] void refuseChild(uint32_t child) const;

  const uint8_t* page_;
  size_t keyLength_;
  size_t count_;
  std::string_view where_;
  uint64_t offset_;
};

// The attributes word of a node page, and whether it is a leaf.
inline uint16_t nodeAttributes(std::span<const uint8_t> page) {
  return uint16_t(page[node::kAttributes] | page[node::kAttributes + 1] << 8);
}

}  // namespace mxe::cdx
