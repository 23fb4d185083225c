// Reading the tree pages of an NZR index: leaves decoded into their full
// keys, interior pages read in place. Every count, length and offset is
// checked against the page first; a page that does not hold together is
// refused with IndexError(800) naming the file and the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "nzr/index/nzr_layout.h"
#include "os/endian.h"

namespace mxe::nzr {

inline bool isLeaf(std::span<const uint8_t> page) { return (page[page::kFlags] & page::kLeaf) != 0; }
inline bool isRoot(std::span<const uint8_t> page) { return (page[page::kFlags] & page::kRoot) != 0; }
inline uint16_t keyCountOf(std::span<const uint8_t> page) { return os::load_le16(&page[page::kKeyCount]); }

// Throws IndexError(800) for `file` and the page at `offset`.
[[noreturn]] void damagedPage(const std::string& file, uint32_t offset, const std::string& what);

// A leaf whose keys are expanded when first asked for: navigation needs the
// entries up to its position only, and a seek none but the one it stops at.
class DecodedLeaf {
 public:
  // Decodes every entry of the leaf at `offset`, so that damage anywhere in
  // it is refused now. `preceding` is the key before the leaf's first entry
  // (null for the first leaf of a tag: its first entry shares nothing).
  void decode(std::span<const uint8_t> page, size_t keyLength, uint8_t fill, const uint8_t* preceding,
              const std::string& file, uint32_t offset);
  // Takes the leaf with its header checked; its entries are decoded (and
  // refused when damaged) as they are asked for.
  void open(std::span<const uint8_t> page, size_t keyLength, uint8_t fill, const uint8_t* preceding,
            const std::string& file, uint32_t offset);

  // The first entry whose key is not below `key` (the first key.size()
  // bytes compared as unsigned bytes), or count() when every key is below
  // it; `out` (keyLength bytes) receives its key and `record` its record
  // number. An entry that shares more leading bytes with the key before it
  // than that key shares with `key` is below `key` as well, and is passed on
  // its duplicate count without being expanded.
  size_t scanNotBelow(std::span<const uint8_t> key, uint8_t* out, uint32_t& record) const;

  size_t count() const { return count_; }
  unsigned width() const { return width_; }
  size_t used() const { return used_; }
  const uint8_t* key(size_t i) const {
    ensure(i);
    return keys_.data() + i * keyLength_;
  }
  uint32_t record(size_t i) const {
    ensure(i);
    return records_[i];
  }
  // Byte position of entry i in the page; count() gives the used length.
  size_t position(size_t i) const {
    if (i >= count_) return used_;
    ensure(i);
    return positions_[i];
  }
  const uint8_t* lastKey() const { return count() ? key(count() - 1) : nullptr; }

 private:
  void ensure(size_t i) const {
    if (i >= decoded_) decodeThrough(i);
  }
  void decodeThrough(size_t i) const;
  [[noreturn]] void damaged(const std::string& what) const;

  size_t keyLength_ = 0;
  uint8_t fill_ = ' ';
  unsigned width_ = 2;
  size_t count_ = 0;
  size_t used_ = page::kLeafEntries;
  std::vector<uint8_t> page_;
  std::vector<uint8_t> preceding_;  // all zero for the first leaf: nothing is taken from it
  std::string file_;
  uint32_t offset_ = 0;
  // Entries [0, decoded_) are expanded; the next one starts at next_.
  mutable size_t decoded_ = 0;
  mutable size_t next_ = page::kLeafEntries;
  mutable std::vector<uint8_t> keys_;
  mutable std::vector<uint32_t> records_;
  mutable std::vector<uint16_t> positions_;
};

// The leaf's header fields, checked: width 2 or 3, used length within the
// page. Entries are not looked at.
struct LeafShape {
  unsigned width;
  size_t count;
  size_t used;
};
LeafShape leafShape(std::span<const uint8_t> page, const std::string& file, uint32_t offset);

// An interior page read in place; entries are numbered from 1, children from 0.
class InteriorView {
 public:
  // Checks that the page is interior and its entries fit.
  InteriorView(std::span<const uint8_t> page, size_t keyLength, const std::string& file, uint32_t offset);

  size_t count() const { return count_; }
  const uint8_t* key(size_t i) const { return page_.data() + interiorEntryOffset(keyLength_, i) + 8; }
  uint32_t record(size_t i) const { return os::load_le32(page_.data() + interiorEntryOffset(keyLength_, i) + 4); }
  uint32_t child(size_t i) const {
    return i == 0 ? os::load_le32(page_.data() + page::kChild0)
                  : os::load_le32(page_.data() + interiorEntryOffset(keyLength_, i));
  }

 private:
  std::span<const uint8_t> page_;
  size_t keyLength_;
  size_t count_;
};

// The most entries an interior page can physically hold (readers accept
// pages filled beyond what this driver writes).
inline size_t interiorRoom(size_t keyLength) { return (kPageSize - page::kInteriorEntries) / interiorEntrySize(keyLength); }

}  // namespace mxe::nzr
