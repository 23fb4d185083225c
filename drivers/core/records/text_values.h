// Values put as text into fields that hold a number, a date or a logical:
// the field takes the value the text names, in its own form, or the put is
// refused with the field as it was. A text is never copied into such a
// field as it stands: cut to the field's width it would be another value,
// or none that other programs can read.
#pragma once

#include <cstdint>
#include <string_view>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// Whether a text put into `field` goes through storeValueText (N, F, D and L
// fields), not into the bytes as it stands.
inline bool takesValueText(const DbfField& field) {
  return field.type == 'N' || field.type == 'F' || field.type == 'D' || field.type == 'L';
}

// What a text names for a field of a type takesValueText serves.
enum class ValueTextFit {
  kStored,          // laid out: the value the text names
  kNoValue,         // names no value of the field (2800)
  kNumberOverflow,  // a number whose integer digits the field has no room for (6200)
  kDateOutOfRange,  // a date of the year 0 (6200)
};

// Lays out the value `text` names as the field's bytes at `out` (the field's
// length), as storeValueText does, without a report; `out` is left as it was
// unless kStored.
ValueTextFit layValueText(WORKAREA* area, const DbfField& field, std::string_view text, uint8_t* out);
// The error number of a refusal: 2800 for no value, 6200 for the others.
int32_t refusalNumber(ValueTextFit fit);

// Writes the value `text` names into the field of the record buffer:
// - N, F: a number (sign, digits, a point or the decimal separator, an
//   exponent) rounded to the field's decimals, every digit the field has
//   room for kept;
// - D: a date in its stored form CCYYMMDD or in the task's date picture,
//   with or without the century (convTextToDate);
// - L: T, t, Y or y for true, F, f, N or n for false.
// Blanks alone leave the field blank. False after a report, the field as it
// was: 2800 for a text that names no value of the field, 6200 for a number
// whose digits the field has no room for and a date of the year 0.
bool storeValueText(WORKAREA* area, TableArea& table, const DbfField& field, std::string_view text);

}  // namespace mxe::driver
