// Number texts of the SQL engine: the general float format with up to 15
// significant digits, strict integer, float and currency reading. The decimal
// separator is always passed in; nothing reads the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mxesql {

// General format, up to 15 significant digits: "36892", "0.5", "1E-5", "1.5E20".
std::string floatToStr(double value, char decimalSeparator = '.');
// The shortest text that reads back as the same value, same style.
std::string floatToStrShortest(double value, char decimalSeparator = '.');

// Decimal (or "$" hexadecimal) integer with optional blanks before it and a sign.
// Throws EConvertError "'<text>' is not a valid integer value".
int32_t strToInt(std::string_view text);
int64_t strToInt64(std::string_view text);
bool tryStrToInt(std::string_view text, int32_t& out);

// Floating text with the given decimal separator, optional exponent.
// Throws EConvertError "'<text>' is not a valid floating point value".
double strToFloat(std::string_view text, char decimalSeparator = '.');
bool tryStrToFloat(std::string_view text, double& out, char decimalSeparator = '.');

// Currency: a 64-bit integer scaled by 10000. Text has up to four decimals.
std::string currencyToStr(int64_t scaled, char decimalSeparator = '.');
int64_t strToCurrency(std::string_view text, char decimalSeparator = '.');

}  // namespace mxesql
