// The three pattern languages of the formatting functions, interpreted here
// and never handed to a C formatter: number patterns ("#,##0.00;(0.00)"),
// date-time patterns ("dd.mm.yyyy hh:nn") and '%' directives ("%d-%5.2f").
// A pattern is user text; every character is either one of the language's
// placeholders or copied, and a directive that does not match its value
// raises EConvertError.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace mxesql {

// Digit places 0 and #, the decimal point and thousands separator, E+ and E-
// exponents, sections for positive;negative;zero values, quoted text.
std::string FormatFloatPattern(const std::string& pattern, double value);

// d dd ddd dddd, m mm mmm mmmm, yy yyyy, h hh, n nn, s ss, z zzz, am/pm and
// a/p, the separators / and :, quoted text; m after h is the minute.
std::string FormatDateTimePattern(const std::string& pattern, double value);

// One value of a '%' directive list.
using FormatArg = std::variant<std::string, double, int64_t, int32_t, bool>;

// Directives d u e f g n m p s x with optional index "n:", "-", width and
// ".precision" ('*' takes them from the values); "%%" is a percent sign.
std::string FormatDirectives(const std::string& pattern, const std::vector<FormatArg>& args);

}  // namespace mxesql
