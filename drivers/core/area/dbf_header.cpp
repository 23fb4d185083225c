/*
 * Writes and reads the fixed parts of a DBF header: the date stamp, the year byte, the field
 * descriptors and the block of a new table, plus a count of the descriptors in a header that was
 * read. A character field keeps its length as a little-endian 16-bit number over the length and
 * decimals bytes. Other types keep one byte for each.
 */
#include "area/dbf_header.h"

#include <algorithm>
#include <cstring>

#include "os/clock.h"
#include "os/endian.h"

namespace mxe::driver {

void stampHeaderDate(uint8_t* header, bool twoDigitYear) {
  const os::LocalDateTime today = os::now();
  // In 2024 the byte is 24 with the two-digit rule and 124 without it. headerYear reads both back
  // as 2024, and it reads 85 as 1985.
  header[dbf::kYear] = uint8_t(twoDigitYear ? today.year % 100 : today.year - 1900);
  header[dbf::kMonth] = uint8_t(today.month);
  header[dbf::kDay] = uint8_t(today.day);
}

int headerYear(uint8_t yearByte) {
  if (yearByte >= 100) return 1900 + yearByte;
  return yearByte < 80 ? 2000 + yearByte : 1900 + yearByte;
}

DbfField parseDescriptor(const uint8_t* descriptor) {
  DbfField field;
  char name[dbf::kDescNameSize + 1] = {};
  std::memcpy(name, descriptor + dbf::kDescName, dbf::kDescNameSize);
  const std::string upper = upperName(name);
  // At most 10 upper-cased characters go into the name. A name without a zero in its 11 bytes is
  // still ended by the extra zero of the buffer.
  std::memcpy(field.name, upper.data(), std::min<size_t>(upper.size(), 10));
  field.type = char(descriptor[dbf::kDescType]);
  if (field.type == 'C') {
    field.length = os::load_le16(descriptor + dbf::kDescLength);
    field.decimals = 0;
  } else {
    field.length = descriptor[dbf::kDescLength];
    field.decimals = descriptor[dbf::kDescDecimals];
  }
  return field;
}

void writeDescriptor(const DbfField& field, uint8_t* d) {
  static_assert(sizeof field.descriptor == dbf::kDescriptorSize);
  std::memset(d, 0, dbf::kDescriptorSize);
  std::memcpy(d + dbf::kDescName, field.name, strnlen(field.name, 10));
  d[dbf::kDescType] = uint8_t(field.type);
  if (field.type == 'C') {
    os::store_le16(d + dbf::kDescLength, field.length);
  } else {
    d[dbf::kDescLength] = uint8_t(field.length);
    d[dbf::kDescDecimals] = uint8_t(field.decimals);
  }
}

std::vector<uint8_t> buildHeaderBlock(const TableArea& table, uint16_t headerLength) {
  // The table facts in bytes 0-31 and any backlink area stay zero. With two fields and a header
  // length of 97, the 0x0D lands at 32 + 64 = 96 and the end mark at 97, the extra byte.
  std::vector<uint8_t> block(size_t(headerLength) + 1, 0);
  size_t at = dbf::kDescriptorStart;
  for (const DbfField& field : table.fields) {
    writeDescriptor(field, block.data() + at);
    at += dbf::kDescriptorSize;
  }
  block[at] = dbf::kDescriptorEnd;
  block[headerLength] = dbf::kEndMark;
  return block;
}

int fieldCountOf(const uint8_t* header, uint16_t headerLength, int backlinkSize) {
  for (int count = 0;; ++count) {
    const int at = dbf::kDescriptorStart + count * dbf::kDescriptorSize;
    // The end mark and the backlink area must both fit. For a length of 65, one field gives 1 with
    // no backlink area but -1 with 263 bytes of it.
    if (at + 1 + backlinkSize > int(headerLength)) return -1;
    if (header[at] == dbf::kDescriptorEnd) return count;
  }
}

}  // namespace mxe::driver
