// The DBF file header: 32 bytes of table facts, one 32-byte descriptor per
// field, 0x0D, an optional backlink area of 263 zero bytes (version 0x30),
// and the end mark 0x1A of a new table. Offsets are written once here.
#pragma once

#include <cstdint>
#include <vector>

#include "area/table_area.h"

namespace mxe::driver {

namespace dbf {
inline constexpr int kVersion = 0;
inline constexpr int kYear = 1;
inline constexpr int kMonth = 2;
inline constexpr int kDay = 3;
inline constexpr int kRecordCount = 4;
inline constexpr int kHeaderLength = 8;
inline constexpr int kRecordLength = 10;
inline constexpr int kTableFlags = 28;
inline constexpr int kCodePageMark = 29;
inline constexpr int kDescriptorStart = 32;
inline constexpr int kDescriptorSize = 32;
inline constexpr int kDescName = 0;
inline constexpr int kDescNameSize = 11;
inline constexpr int kDescType = 11;
inline constexpr int kDescLength = 16;
inline constexpr int kDescDecimals = 17;
inline constexpr uint8_t kDescriptorEnd = 0x0D;
inline constexpr uint8_t kEndMark = 0x1A;
inline constexpr uint16_t kMaxHeaderLength = 32767;
inline constexpr uint8_t kFlagHasMemo = 0x02;
// The table has a structural (production) index.
inline constexpr uint8_t kFlagStructuralIndex = 0x01;
}  // namespace dbf

// Writes today's date into header bytes 1-3 by the table's year rule.
void stampHeaderDate(uint8_t* header, bool twoDigitYear);
// The full year of a header's year byte: year - 1900 for bytes of 100 and
// more; a smaller byte may also be a year modulo 100 (written by tables with a
// backlink area and by other programs), so bytes below 80 are read as 20xx.
int headerYear(uint8_t yearByte);

// The field's descriptor as it stands at `descriptor` (name upper-cased).
DbfField parseDescriptor(const uint8_t* descriptor);
// Writes the field's descriptor (kDescriptorSize bytes: name, type, length,
// decimals; the rest zero).
void writeDescriptor(const DbfField& field, uint8_t* descriptor);

// The whole header block of a new table with the area's fields: header length
// + 1 bytes, the last being the end mark.
std::vector<uint8_t> buildHeaderBlock(const TableArea& table, uint16_t headerLength);

// The number of field descriptors of a header block (`headerLength` bytes
// read from offset 0): those before the 0x0D that ends them. -1 when the
// descriptors do not end inside the block, or leave no room for the
// backlink area behind their end mark. Other writers pad their headers
// (FoxPro tables of python3-dbf keep a backlink area of their own), so the
// length alone does not say how many fields there are.
int fieldCountOf(const uint8_t* header, uint16_t headerLength, int backlinkSize);

}  // namespace mxe::driver
