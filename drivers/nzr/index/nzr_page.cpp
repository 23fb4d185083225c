/*
 * Checks and reads NZR tree pages. leafShape validates a leaf's header fields; DecodedLeaf::open
 * keeps a copy of the page and the key before it, and decodeThrough then expands entries in order
 * up to the one asked for, so later calls resume where earlier ones stopped, while decode forces
 * every entry at once. scanNotBelow walks the entries without storing them and skips expansion
 * where the duplicate count already proves a key too low. InteriorView checks an interior page
 * before it is read in place, and every refusal goes through damagedPage.
 */
#include "nzr/index/nzr_page.h"

#include <algorithm>
#include <cstring>

#include "core/index/index_error.h"
#include "nzr/index/nzr_entry_codec.h"

namespace mxe::nzr {

void damagedPage(const std::string& file, uint32_t offset, const std::string& what) {
  throw index::IndexError(index::kIndexFormatError, file + ": page at offset " + std::to_string(offset) + ": " + what);
}

LeafShape leafShape(std::span<const uint8_t> page, const std::string& file, uint32_t offset) {
  if (page.size() != kPageSize) damagedPage(file, offset, "short page");
  if (!isLeaf(page)) damagedPage(file, offset, "not a leaf");
  const unsigned width = page[page::kWidth];
  if (width != 2 && width != 3) damagedPage(file, offset, "record-number width " + std::to_string(width));
  const size_t used = os::load_le16(&page[page::kUsed]);
  // The used length must at least cover the six header bytes and may not pass the page's end.
  if (used < page::kLeafEntries || used > kPageSize) damagedPage(file, offset, "used length " + std::to_string(used));
  // Every entry takes its record number and length byte at least and 255
  // bytes at most: a count the used length cannot hold is refused before a
  // step trusts it. (An empty leaf's entries would otherwise never be read.)
  const size_t count = keyCountOf(page), bytes = used - page::kLeafEntries;
  // For example, width 2 and 3 keys need between 9 and 765 entry bytes.
  if (bytes < count * (width + 1) || bytes > count * 255)
    damagedPage(file, offset, std::to_string(count) + " keys in " + std::to_string(bytes) + " bytes");
  return {width, count, used};
}

void DecodedLeaf::open(std::span<const uint8_t> page, size_t keyLength, uint8_t fill, const uint8_t* preceding,
                       const std::string& file, uint32_t offset) {
  const LeafShape shape = leafShape(page, file, offset);
  keyLength_ = keyLength;
  fill_ = fill;
  width_ = shape.width;
  count_ = shape.count;
  used_ = shape.used;
  page_.assign(page.begin(), page.end());
  preceding_.assign(keyLength, 0);
  if (preceding) std::memcpy(preceding_.data(), preceding, keyLength);
  if (file_ != file) file_ = file;
  offset_ = offset;
  decoded_ = 0;
  next_ = page::kLeafEntries;
  // The buffers are sized for every entry, but decoded_ = 0 marks none of them as filled yet.
  keys_.resize(count_ * keyLength);
  records_.resize(count_);
  positions_.resize(count_);
}

void DecodedLeaf::decode(std::span<const uint8_t> page, size_t keyLength, uint8_t fill, const uint8_t* preceding,
                         const std::string& file, uint32_t offset) {
  open(page, keyLength, fill, preceding, file, offset);
  if (count_ > 0) decodeThrough(count_ - 1);
  if (next_ != used_) damaged("entries do not end at the used length");
}

void DecodedLeaf::damaged(const std::string& what) const { damagedPage(file_, offset_, what); }

void DecodedLeaf::decodeThrough(size_t last) const {
  if (last >= count_) damaged("path beyond its keys");
  for (size_t i = decoded_; i <= last; ++i) {
    if (next_ >= used_) damaged("fewer entries than its count");
    uint8_t* key = keys_.data() + i * keyLength_;
    // Each key starts as a copy of the key before it (the preceding key for entry 0), which
    // expandEntry then completes from the entry's own bytes.
    std::memcpy(key, i == 0 ? preceding_.data() : key - keyLength_, keyLength_);
    const uint8_t* entry = page_.data() + next_;
    if (!expandEntry(key, entry, used_ - next_, keyLength_, width_, fill_))
      damaged("entry " + std::to_string(i + 1) + " damaged");
    records_[i] = entryRecord(entry, width_);
    // Records count from 1: no write leaves a key of record 0.
    if (records_[i] == 0) damaged("entry " + std::to_string(i + 1) + " names record 0");
    positions_[i] = uint16_t(next_);
    next_ += entryLength(entry, width_);
    decoded_ = i + 1;
  }
  // Once the last entry is expanded, its end must meet the used length exactly, or the count and
  // the bytes disagree.
  if (decoded_ == count_ && next_ != used_) damaged("entries do not end at the used length");
}

size_t DecodedLeaf::scanNotBelow(std::span<const uint8_t> key, uint8_t* out, uint32_t& record) const {
  // Only the sought key's own length is compared, capped at the key length.
  const size_t k = std::min(key.size(), keyLength_);
  std::memcpy(out, preceding_.data(), keyLength_);
  size_t shared = 0;  // leading bytes the last expanded key has in common with `key`
  size_t at = page::kLeafEntries;
  for (size_t i = 0; i < count_; ++i) {
    if (at >= used_) damaged("fewer entries than its count");
    const uint8_t* entry = page_.data() + at;
    const size_t available = used_ - at;
    if (available < width_ + 1 || entry[width_] < width_ + 1 || entry[width_] > available)
      damaged("entry " + std::to_string(i + 1) + " damaged");
    const size_t length = entry[width_];
    // The duplicate count: a length of width + 1 repeats the key before it.
    const size_t duplicate = length == width_ + 1 ? keyLength_ : (length > width_ + 1 ? entry[width_ + 1] : 0);
    // An entry that duplicates more bytes than `shared` equals the last expanded key up to and
    // including its first byte that differs from `key`, where that key was below, so it is below
    // too.
    if (i == 0 || duplicate <= shared) {
      if (!expandEntry(out, entry, available, keyLength_, width_, fill_))
        damaged("entry " + std::to_string(i + 1) + " damaged");
      // Bytes past the duplicate count may differ, so only min(duplicate, shared) stay known
      // equal. For example, with `key` "ABX" and last key "ABD", shared is 2; an entry duplicating
      // 1 byte drops it to 1 and is compared again from there.
      shared = duplicate < shared ? duplicate : shared;
      while (shared < k && out[shared] == key[shared]) ++shared;
      // Either every compared byte matches (the key starts with the sought one) or the first
      // differing byte is larger.
      if (shared == k || out[shared] > key[shared]) {
        record = entryRecord(entry, width_);
        if (record == 0) damaged("entry " + std::to_string(i + 1) + " names record 0");
        return i;
      }
    }
    at += length;
  }
  if (at != used_) damaged("entries do not end at the used length");
  return count_;
}

InteriorView::InteriorView(std::span<const uint8_t> page, size_t keyLength, const std::string& file, uint32_t offset)
    : page_(page), keyLength_(keyLength), count_(keyCountOf(page)) {
  if (page.size() != kPageSize) damagedPage(file, offset, "short page");
  if (isLeaf(page)) damagedPage(file, offset, "a leaf where an interior page belongs");
  // For example, a key length of 10 gives entries of 18 bytes and room for 1016 / 18 = 56 of them.
  if (count_ > interiorRoom(keyLength)) damagedPage(file, offset, "key count " + std::to_string(count_));
}

}  // namespace mxe::nzr
