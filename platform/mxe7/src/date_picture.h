// The task's date picture (letters C, Y, M, D) for a date-format code and
// the century setting.
#pragma once

#include <cstdint>
#include <string>

namespace mxe7 {

// The picture of `code` (ZR_DATE_*): with the century the year is CCYY, else
// YY. Code 999 is the stored form CCYYMMDD whatever the century says.
// Returns an empty text for a code the engine does not know.
std::string datePicture(int16_t code, bool century);

}  // namespace mxe7
