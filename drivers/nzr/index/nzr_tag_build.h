// Builds a tag's tree bottom-up from keys that arrive in ascending order
// (from the external sort): each page is filled completely and written
// once, one after the other from the first page given, the root last. A
// leaf is full when less than a worst-case entry (key length + 8 bytes) is
// left in it, an interior page at its capacity; the key that finds a page
// full goes up as the separator above it, so every key is stored once.
#pragma once

#include <cstdint>
#include <vector>

#include "core/index/collation.h"
#include "core/index/page_file.h"

namespace mxe::nzr {

class NzrTagBuilder {
 public:
  // `firstPage`: where the first page goes (the tag header's offset + 1024).
  // `keys`: how many keys will come (the last one is handled apart).
  // `tableRecords` sets the record-number width of every leaf (3 bytes past
  // 65,535 records); `unique` drops a key equal to the one before it.
  NzrTagBuilder(index::PageFile& file, uint32_t firstPage, uint16_t keyLength, uint8_t fill, uint32_t tableRecords,
                uint64_t keys, bool unique, index::Collation collation = {});

  // Adds the next key (keyLength bytes, not below the one before). Throws
  // IndexError(4750) for a record number above 16,777,215, 2500 when a page
  // cannot be written.
  void add(const uint8_t* key, uint32_t record);
  // Writes the pages still open and returns the root's offset; the tag's
  // pages end at root + 1024.
  uint32_t finish();
  uint64_t keysStored() const { return stored_; }

 private:
  struct Level {
    std::vector<uint8_t> page;
    size_t count = 0;
  };

  void pushUp(const uint8_t* separator, uint32_t record);
  void appendInterior(Level& level, const uint8_t* key, uint32_t record, uint32_t child);
  void attach(size_t level, uint32_t child);
  void write(uint32_t offset, const std::vector<uint8_t>& page);
  void startLeaf();
  Level& level(size_t n);

  index::PageFile& file_;
  uint32_t position_;  // where the next page is written
  uint16_t keyLength_;
  uint8_t fill_;
  unsigned width_;
  bool unique_;
  index::Collation collation_;
  size_t capacity_;
  uint64_t remaining_;

  std::vector<uint8_t> leaf_;
  size_t leafCount_ = 0;
  size_t used_ = 0;
  size_t lastEntryLength_ = 0;
  std::vector<uint8_t> previous_;  // the last key handled: the key before the next entry
  uint32_t previousRecord_ = 0;
  bool first_ = true;
  std::vector<Level> levels_;  // levels_[0] unused; levels_[i] the interior page open at level i
  size_t levelsUsed_ = 1;
  uint64_t stored_ = 0;
};

}  // namespace mxe::nzr
