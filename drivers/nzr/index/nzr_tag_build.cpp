#include "nzr/index/nzr_tag_build.h"

#include <algorithm>
#include <cstring>

#include "core/index/index_error.h"
#include "nzr/index/nzr_entry_codec.h"
#include "nzr/index/nzr_layout.h"
#include "os/endian.h"

namespace mxe::nzr {

NzrTagBuilder::NzrTagBuilder(index::PageFile& file, uint32_t firstPage, uint16_t keyLength, uint8_t fill,
                             uint32_t tableRecords, uint64_t keys, bool unique, index::Collation collation)
    : file_(file),
      position_(firstPage),
      keyLength_(keyLength),
      fill_(fill),
      width_(tableRecords > kMaxTwoByteRecord ? 3 : 2),
      unique_(unique),
      collation_(collation),
      capacity_(interiorCapacity(keyLength)),
      remaining_(keys),
      leaf_(kPageSize),
      previous_(keyLength) {
  startLeaf();
}

void NzrTagBuilder::startLeaf() {
  std::fill(leaf_.begin(), leaf_.end(), 0);
  leaf_[page::kFlags] = page::kLeaf;
  leaf_[page::kWidth] = uint8_t(width_);
  leafCount_ = 0;
  used_ = page::kLeafEntries;
  os::store_le16(&leaf_[page::kUsed], uint16_t(used_));
}

NzrTagBuilder::Level& NzrTagBuilder::level(size_t n) {
  if (levels_.size() <= n) levels_.resize(n + 1);
  Level& level = levels_[n];
  if (level.page.empty()) level.page.assign(kPageSize, 0);
  return level;
}

void NzrTagBuilder::write(uint32_t offset, const std::vector<uint8_t>& page) {
  if (!file_.writePage(offset, page))
    throw index::pageWriteError(file_, file_.name() + ": page at offset " + std::to_string(offset));
}

void NzrTagBuilder::appendInterior(Level& level, const uint8_t* key, uint32_t record, uint32_t child) {
  uint8_t* entry = level.page.data() + interiorEntryOffset(keyLength_, level.count + 1);
  os::store_le32(entry, child);
  os::store_le32(entry + 4, record);
  std::memcpy(entry + 8, key, keyLength_);
  ++level.count;
  os::store_le16(&level.page[page::kKeyCount], uint16_t(level.count));
}

// Hangs the page just written at `child` under the open page of `n`: as its
// child 0 while it has no entry, else as the child of its last entry.
void NzrTagBuilder::attach(size_t n, uint32_t child) {
  Level& above = level(n);
  if (above.count == 0)
    os::store_le32(&above.page[page::kChild0], child);
  else
    os::store_le32(above.page.data() + interiorEntryOffset(keyLength_, above.count), child);
}

// Writes the leaf and makes `separator` the key after it, one level up;
// full interior pages on the way are written and go up in turn.
void NzrTagBuilder::pushUp(const uint8_t* separator, uint32_t record) {
  uint32_t at = position_;
  write(at, leaf_);
  level(1).page[page::kWidth] = page::kInteriorWidth;
  size_t n = 1;
  for (;;) {
    Level& open = level(n);
    // Level 1's last entry already points at the leaf written after it.
    if (open.count == 0 || n >= 2) attach(n, at);
    at += kPageSize;
    if (open.count < capacity_) break;
    write(at, open.page);
    const uint8_t width = open.page[page::kWidth];
    std::fill(open.page.begin(), open.page.end(), 0);
    open.page[page::kWidth] = width;
    open.count = 0;
    ++n;
  }
  position_ = at;
  // The child is where the next page will go; a page written below later corrects it.
  appendInterior(level(n), separator, record, at);
  levelsUsed_ = std::max(levelsUsed_, n + 1);
}

void NzrTagBuilder::add(const uint8_t* key, uint32_t record) {
  if (record == 0 || record > kMaxRecord || (width_ == 2 && record > kMaxTwoByteRecord))
    throw index::IndexError(index::kKeyInsertError, file_.name() + ": record " + std::to_string(record) +
                                                        " does not fit the index's record numbers");
  if (remaining_ > 0) --remaining_;
  if (!first_ && unique_ && collation_(key, previous_.data(), keyLength_) == 0) return;
  if (leafCount_ > 0 && kPageSize - used_ < size_t(keyLength_) + 8) {
    if (!unique_ && remaining_ > 0) {
      // The key that finds the leaf full goes up as its separator.
      pushUp(key, record);
      startLeaf();
      std::memcpy(previous_.data(), key, keyLength_);
      previousRecord_ = record;
      ++stored_;
      return;
    }
    // The last key of all (or any key of a unique tag) goes into a leaf:
    // the full leaf gives up its last key as the separator instead.
    --leafCount_;
    used_ -= lastEntryLength_;
    os::store_le16(&leaf_[page::kKeyCount], uint16_t(leafCount_));
    os::store_le16(&leaf_[page::kUsed], uint16_t(used_));
    pushUp(previous_.data(), previousRecord_);
    startLeaf();
  }
  const size_t duplicate = first_ ? 0 : sharedPrefix(previous_.data(), key, keyLength_);
  const size_t length = encodeEntry(leaf_.data() + used_, key, keyLength_, duplicate, record, width_, fill_);
  used_ += length;
  ++leafCount_;
  lastEntryLength_ = length;
  os::store_le16(&leaf_[page::kKeyCount], uint16_t(leafCount_));
  os::store_le16(&leaf_[page::kUsed], uint16_t(used_));
  std::memcpy(previous_.data(), key, keyLength_);
  previousRecord_ = record;
  first_ = false;
  ++stored_;
}

uint32_t NzrTagBuilder::finish() {
  uint32_t at = position_;
  if (stored_ == 0) {
    startLeaf();
    leaf_[page::kFlags] = page::kRoot | page::kLeaf;
    write(at, leaf_);
    return at;
  }
  leaf_[page::kFlags] = levelsUsed_ == 1 ? page::kRoot | page::kLeaf : page::kLeaf;
  for (size_t n = 0;; ++n) {
    write(at, n == 0 ? leaf_ : level(n).page);
    if (n + 1 == levelsUsed_) return at;
    attach(n + 1, at);
    at += kPageSize;
    if (n + 2 == levelsUsed_) level(n + 1).page[page::kFlags] = page::kRoot;
  }
}

}  // namespace mxe::nzr
