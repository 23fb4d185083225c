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

// A leaf with every key expanded.
class DecodedLeaf {
 public:
  // Decodes the leaf at `offset`. `preceding` is the key before the leaf's
  // first entry (null for the first leaf of a tag: its first entry shares nothing).
  void decode(std::span<const uint8_t> page, size_t keyLength, uint8_t fill, const uint8_t* preceding,
              const std::string& file, uint32_t offset);

  size_t count() const { return records_.size(); }
  unsigned width() const { return width_; }
  size_t used() const { return used_; }
  const uint8_t* key(size_t i) const { return keys_.data() + i * keyLength_; }
  uint32_t record(size_t i) const { return records_[i]; }
  // Byte position of entry i in the page; count() gives the used length.
  size_t position(size_t i) const { return i < positions_.size() ? positions_[i] : used_; }
  const uint8_t* lastKey() const { return count() ? key(count() - 1) : nullptr; }

 private:
  size_t keyLength_ = 0;
  unsigned width_ = 2;
  size_t used_ = page::kLeafEntries;
  std::vector<uint8_t> keys_;
  std::vector<uint32_t> records_;
  std::vector<uint16_t> positions_;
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
