#include "nzr/index/nzr_page.h"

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
  if (used < page::kLeafEntries || used > kPageSize) damagedPage(file, offset, "used length " + std::to_string(used));
  return {width, keyCountOf(page), used};
}

void DecodedLeaf::decode(std::span<const uint8_t> page, size_t keyLength, uint8_t fill, const uint8_t* preceding,
                         const std::string& file, uint32_t offset) {
  const LeafShape shape = leafShape(page, file, offset);
  keyLength_ = keyLength;
  width_ = shape.width;
  used_ = shape.used;
  keys_.resize(shape.count * keyLength);
  records_.resize(shape.count);
  positions_.resize(shape.count);
  std::vector<uint8_t> current(keyLength, 0);
  if (preceding) std::memcpy(current.data(), preceding, keyLength);
  size_t at = page::kLeafEntries;
  for (size_t i = 0; i < shape.count; ++i) {
    if (at >= shape.used) damagedPage(file, offset, "fewer entries than its count");
    const uint8_t* entry = page.data() + at;
    if (!expandEntry(current.data(), entry, shape.used - at, keyLength, width_, fill))
      damagedPage(file, offset, "entry " + std::to_string(i + 1) + " damaged");
    std::memcpy(keys_.data() + i * keyLength, current.data(), keyLength);
    records_[i] = entryRecord(entry, width_);
    positions_[i] = uint16_t(at);
    at += entryLength(entry, width_);
  }
  if (at != shape.used) damagedPage(file, offset, "entries do not end at the used length");
}

InteriorView::InteriorView(std::span<const uint8_t> page, size_t keyLength, const std::string& file, uint32_t offset)
    : page_(page), keyLength_(keyLength), count_(keyCountOf(page)) {
  if (page.size() != kPageSize) damagedPage(file, offset, "short page");
  if (isLeaf(page)) damagedPage(file, offset, "a leaf where an interior page belongs");
  if (count_ > interiorRoom(keyLength)) damagedPage(file, offset, "key count " + std::to_string(count_));
}

}  // namespace mxe::nzr
