// Numbers as stored in records: right-aligned text with '.' as the decimal
// point, '*' when a value does not fit. Parsing accepts the locale's
// decimal separator. Nothing here depends on the process locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mxe::driver {

// Exactly |width| characters (at most 128) with `decimals` places (at most 15
// and width - 1). Trailing zero decimals are dropped when the integer part
// would not fit otherwise; '*' fills a value that still does not fit.
std::string convDoubleToStr(double value, int width, int decimals);
// The same text written over the first min(|width|, 128) bytes at `out`
// (a field of the record, say); their number.
size_t convDoubleToText(double value, int width, int decimals, char* out);
// The text convDoubleToText writes for the whole number `value`, written
// without going through a double where there are no places.
size_t convWholeToText(int32_t value, int width, int decimals, char* out);

// What convNumberTextToField reads of a text: the whole text (blanks around
// it aside) must be a number, or the number its start holds (0 when none),
// as text files are read.
enum class NumberTextRead : uint8_t { kWholeText, kLeadingNumber };
enum class NumberTextFit : uint8_t { kStored, kNoNumber, kOverflow };
// Writes the number a text names into a numeric field's `width` bytes at
// `out`, rounded to `decimals` places (a tie away from zero) and laid out
// as convDoubleToText lays out a double, digit for digit with no double
// between: every digit the field has room for is kept. The text is an
// optional sign, digits with at most one point ('.' or `decimalSeparator`)
// and an optional exponent. kNoNumber for a text that is no number (`out`
// untouched), kOverflow for one whose integer digits and sign do not fit
// (`out` then holds anything): never another number in its place.
NumberTextFit convNumberTextToField(std::string_view text, int width, int decimals, char decimalSeparator, char* out,
                                    NumberTextRead read = NumberTextRead::kWholeText);

// value * 10^decimals (0 to 15) rounded to a whole number, a tie away from
// zero as the texts above round it; false when that does not fit 64 bits
// (or the value is not finite).
bool convDoubleToScaled(double value, int decimals, int64_t& out);

// The integer right-aligned in |width| characters; a negative width keeps
// leading zeros. '*' when the digits or the sign do not fit.
std::string convLongToStr(int32_t value, int width);

// The integer of the first `length` characters (at most 127): leading blanks
// and a sign allowed, stopping at the first non-digit; 0 when there is none.
int16_t convStrToShort(const char* text, int length);
int32_t convStrToLong(const char* text, int length);
// The integer the two above read, when it lies within [lowest, highest]
// (bounds within 32 bits); false for one outside them, which a caller
// refuses rather than take another number for it.
bool convStrToWholeWithin(const char* text, int length, int64_t lowest, int64_t highest, int64_t& out);

// The double of the first `length` characters (at most 49); the first
// `decimalSeparator` (when not '.') counts as the point.
double convStrToDouble(const char* text, int length, char decimalSeparator = '.');

}  // namespace mxe::driver
