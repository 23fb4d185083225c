// Values of the fields stored in binary forms (values/binary_fields.h)
// through value cells. A number reads from and writes into an integer,
// double or currency field; a date-time field reads and takes dates (julian
// day numbers, date texts) and its own text, and as a date field does, reads
// as the number of its date's digits CCYYMMDD and takes a number that is one
// (at midnight); every field reads and takes its text. A value a field's form has no place for is refused with a report,
// and the field keeps its bytes: text never lands in a binary field.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"
#include "values/binary_fields.h"

namespace mxe::driver {

// A field of a table whose version keeps fields in binary forms (0x30) with
// a type this engine has no conversion for: its bytes mean something only
// to the program that wrote them, so no value is written into them.
bool storedInUnknownForm(const TableArea& table, const DbfField& field);

// The value types whose get reads the field's bytes (type query, numbers,
// dates, texts), and whose put writes them (the same, and logicals).
inline bool readsFieldBytes(uint16_t type) {
  switch (type) {
    case MXE_VT_GET: case MXE_VT_SHORT: case MXE_VT_LONG: case MXE_VT_DOUBLE: case MXE_VT_JULIAN:
    case MXE_VT_STRING: case MXE_VT_DATE_STRING: return true;
    default: return false;
  }
}
inline bool writesFieldBytes(uint16_t type) { return type == MXE_VT_LOGICAL || readsFieldBytes(type); }

// The get of a value type that readsFieldBytes from a field of `form`
// (not kNone). A number the asked type cannot hold is reported (6200,
// "Integer overflow") and reads as 0; a type the form has no value of
// leaves the value as it was. Returns 1.
uint16_t getBinaryValue(WORKAREA* area, TableArea& table, const DbfField& field, BinaryForm form, VALUE* value,
                        int emptyTest);
// The put of a value type that writesFieldBytes into a field of `form`, or
// of a field storedInUnknownForm (kNone): 1 when the value was stored, 0 after
// a report: 2800 for a value the form has no place for (or any value of an
// unknown form), 6200 ("Integer overflow") for a number it cannot hold, or
// ("Date out of range") for a day outside the years a date-time can show.
uint16_t putBinaryValue(WORKAREA* area, TableArea& table, const DbfField& field, BinaryForm form, VALUE* value);

}  // namespace mxe::driver
