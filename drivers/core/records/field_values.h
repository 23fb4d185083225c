// Field values of the current record through VALUE cells, whole record
// images, and the table facts of dbfInfo.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "area/table_area.h"
#include "mxe_driver.h"
#include "records/record_copy.h"

namespace mxe::driver {

// Size of the buffers the host passes for texts of dbfInfo (file name, alias, date).
inline constexpr size_t kInfoTextCapacity = 256;
// What a value's text takes at most, its terminating zero included.
inline constexpr size_t kValueTextCapacity = 1024;

// Copies `text` into the caller's buffer of `capacity` bytes (nothing when
// `out` is null), cut to fit and zero-terminated.
void copyValueText(void* out, std::string_view text, size_t capacity);

// Reads field n into the value cell. MXE_VT_MEMO takes the line width in the
// value's length and hands back the text in a block from the host's allocate
// (data.ptr, null when there is none; memoLength its length), which the host
// releases; MXE_VT_BLOB copies at most memoLength bytes (the caller's buffer).
// Field 0 is the whole record image, the read every scan makes per record:
// it is served inline, the other fields by getFieldValue. A 16- or 32-bit
// read of a number its type cannot hold is reported (6200) and reads as 0.
uint16_t getFieldValue(WORKAREA* area, TableArea& table, uint16_t n, VALUE* value, int emptyTest);
inline uint16_t getValue(WORKAREA* area, TableArea& table, uint16_t n, VALUE* value, int emptyTest) {
  if (n != 0) return getFieldValue(area, table, n, value, emptyTest);
  if (table.recNo < 1) return 0;
  if (value->data.ptr) copyRecordImage(static_cast<uint8_t*>(value->data.ptr), table.record, table.recordLength);
  return 1;
}
// Writes the value cell into field n: 1 when stored, 0 after a report, the
// field then as it was (a julian day that has no date CCYYMMDD of the years
// 0 to 9999, or of the years 1 to 9999 for a D field: 6200).
uint16_t putValue(WORKAREA* area, TableArea& table, uint16_t n, VALUE* value);
uint16_t putRecord(WORKAREA* area, TableArea& table, const uint8_t* image);
uint16_t tableInfo(WORKAREA* area, TableArea& table, uint16_t code, VALUE* value);

}  // namespace mxe::driver
