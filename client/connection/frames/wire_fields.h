// The text fields that request payloads are made of and the conversions of
// answers. Every field has a fixed width or a fixed form: a value that does
// not fit its field is refused (EWireField) instead of being sent longer,
// which would shift every later field the server reads. Answers that do not
// convert raise EWireField too.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantor {

class EWireField : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// P255, P10, P64, P8: `x` followed by blanks up to `width` characters.
// Refuses a longer `x`.
std::string PadRight(std::string_view x, size_t width);

// H8, H4, H2, H1: upper-case hexadecimal zero-filled to `digits`. An H8 of a
// negative value is the 8 digits of its 32-bit two's complement. Narrower
// fields refuse negative values and values that need more digits.
std::string IntToHexField(int64_t value, int digits);
inline std::string H8(int64_t v) { return IntToHexField(v, 8); }
inline std::string H4(int64_t v) { return IntToHexField(v, 4); }
inline std::string H1(int64_t v) { return IntToHexField(v, 1); }

// D: decimal digits, "-" for negatives, no padding.
std::string IntToDecField(int64_t value);
// YN: "Y" for true, "N" for false.
inline std::string BoolToYN(bool value) { return value ? "Y" : "N"; }
// F: the value in general form (at most 15 significant digits; "1E20",
// "1E-7" beyond the fixed range) with the
// locale's decimal separator.
std::string FloatToField(double value);
// Leading and trailing blanks and control characters removed.
std::string_view TrimField(std::string_view x);

// "$" + answer read as hexadecimal: 1 to 8 hex digits, either case; eight
// digits wrap into the 32-bit range ("FFFFFFFF" is -1).
int32_t HexFieldToInt(std::string_view answer);
// The answer as a decimal integer (leading blanks and a sign allowed, or a
// "$"/"0x" hexadecimal form); the whole text must convert and fit 32 bits.
int32_t DecFieldToInt(std::string_view answer);
// True for exactly "Y".
inline bool YNToBool(std::string_view answer) { return answer == "Y"; }
// The answer as a float in the locale's form; surrounding blanks allowed.
double FieldToFloat(std::string_view answer);

}  // namespace vantor
