// The text forms of field values in the engine record image, and back:
// numbers right-aligned with '.' as the decimal point, logicals as one
// letter, dates as yyyymmdd. Reading trims blanks on both sides; writing
// refuses a value that does not fit the field's width.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "vcl/date_time.h"

namespace vantor::record_text {

// A field's bytes up to the first zero byte.
std::string_view fieldText(const uint8_t* field, int width);

// Nothing (null) for blank text; 0 for text that is not a whole number.
std::optional<int64_t> readInteger(std::string_view text);
// Nothing for blank text; 0 for text that is not a number. A ',' is read as
// a blank, so "1,5" is not a number.
std::optional<double> readFloat(std::string_view text);
// Nothing for blank text; true only for an upper-case 'T' or 'Y' first.
std::optional<bool> readLogical(std::string_view text);
// Eight bytes yyyymmdd: nothing for a blank or cut date; day 0 for a month
// or day of "00" or a date that does not exist; else the day number
// (1 January of year 1 is day 1).
std::optional<int32_t> readDate(const uint8_t* field);

// Right-aligned in `width`, blanks on the left; false (nothing written)
// when the text is longer than the field.
bool writeInteger(int64_t value, int width, uint8_t* field);
bool writeFloat(double value, int decimals, int width, uint8_t* field);
// yyyymmdd of a day number; a year below 100 moves into the hundred years
// that begin at `epoch`. A day number below 1 is written as "00000000".
void writeDate(int32_t dayNumber, int epoch, uint8_t* field);

// The date of a Julian day number (Julian day 1721426 is 1 January of year
// 1); 0 and 1e100 give TDateTime 0. Throws EVantorError "Invalid Date value"
// when there is no such date.
vcl::TDateTime JulianToDateTime(double julian);

}  // namespace vantor::record_text
