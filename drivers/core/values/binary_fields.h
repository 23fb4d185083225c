// Fields whose values are stored as binary numbers, not as text: FoxPro's
// integer (I, 4 bytes), double (B, 8), currency (Y, 8 bytes, a 64-bit count
// of ten-thousandths) and date-time (T, 8 bytes: the julian day number and
// the milliseconds since midnight), all little-endian. The conversions
// between their bytes, numbers and texts; a value a form cannot hold is
// refused, never cut or wrapped. Bytes that are all blanks (a record another
// program appended blank) hold no value: they read as 0 and an empty
// date-time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mxe::driver {

enum class BinaryForm : uint8_t { kNone, kInteger, kDouble, kCurrency, kDateTime };

// The binary form of a field of `type` and `length`, kNone for a field kept
// as text. A B field of another length refers to binary data in the memo
// file (dBase), and is no number.
BinaryForm binaryFormOf(char type, uint16_t length);

// How a conversion ended: done, a value that is no value of the form (a text
// that is no number or date-time, a date-time given as a number), or a
// number the form cannot hold.
enum class BinaryConversion : uint8_t { kDone, kNoValue, kOverflow };

// The bytes hold no value: all blanks, or for a date-time day 0.
bool binaryFieldEmpty(BinaryForm form, const uint8_t* bytes);

// The number the field holds (currency in whole units, 0 for no value). A
// date-time reads as the number of its date's digits CCYYMMDD, as a date
// field's digits read as a number (20100517); its time is not part of it.
double binaryNumber(BinaryForm form, const uint8_t* bytes);
// The number the field holds, its places dropped (toward zero), when it lies
// within [lowest, highest]; kOverflow otherwise.
BinaryConversion binaryWhole(BinaryForm form, const uint8_t* bytes, int64_t lowest, int64_t highest, int64_t& out);

// Writes `value` in the field's form: an integer rounded to a whole number
// and a currency to four places (a tie away from zero, as number texts
// round); kOverflow when it does not fit. A date-time takes a whole number
// whose digits are a date CCYYMMDD, as that day at midnight; kNoValue for
// any other number.
BinaryConversion storeBinaryNumber(BinaryForm form, double value, uint8_t* bytes);
BinaryConversion storeBinaryWhole(BinaryForm form, int64_t value, uint8_t* bytes);

// A date-time as stored: julian day number (day 0: no value) and milliseconds.
struct StoredDateTime {
  int32_t day = 0;
  int32_t milliseconds = 0;
};
StoredDateTime binaryDateTime(const uint8_t* bytes);
void storeBinaryDateTime(const StoredDateTime& value, uint8_t* bytes);
// Writes the julian day `day` at midnight; kOverflow for a
// day outside the years 1 to 9999, which the field's text CCYYMMDD cannot
// show and other programs cannot read (they refuse the whole table).
BinaryConversion storeBinaryDay(double day, uint8_t* bytes);

// The text of the value, right-aligned in binaryTextWidth(form) characters
// (all blanks when the field holds none): an integer in decimal, a double in
// the fewest digits that read back as the same double, a currency with its
// four places, a date-time as CCYYMMDDhhmmss (the milliseconds are not shown).
std::string binaryText(BinaryForm form, const uint8_t* bytes);
size_t binaryTextWidth(BinaryForm form);

// Writes the value of `text` in the field's form. A number may carry a sign,
// a decimal point (or `decimalSeparator`) and an exponent; a currency keeps
// four places of it exactly. A date-time is CCYYMMDD, optionally followed by
// hhmmss and then by a point and milliseconds. Blanks around the text are
// ignored; a text of blanks stores 0, or no date-time.
BinaryConversion storeBinaryText(BinaryForm form, std::string_view text, char decimalSeparator, uint8_t* bytes);

}  // namespace mxe::driver
