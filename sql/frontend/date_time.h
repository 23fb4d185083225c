// Date-time values as the engine keeps them: days since 30 December 1899 with
// the time of day as fraction. Encoding, decoding, and reading and writing
// them as text against an explicit short date format.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "format_settings.h"

namespace mxesql {

struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int weekDay = 6;  // 0 Sunday to 6 Saturday
};

// Day number of a calendar date; nullopt when the date does not exist.
std::optional<double> encodeDate(int year, int month, int day);
// Calendar date, weekday and time of a date-time value; a value beyond every
// calendar (a billion days, or not a number) is day 0, 30 December 1899.
DateParts decodeDateTime(double value);

// Reads a date, optionally followed by a time "h[:n[:s]]" with AM/PM, in the
// order and with the separator of `fs.shortDateFormat`. Throws EConvertError.
double strToDateTime(std::string_view text, const FormatSettings& fs);
// Reads a date only (a time part is refused). Throws EConvertError.
double strToDate(std::string_view text, const FormatSettings& fs);

// Writes the date of `value` with the short date format.
std::string dateToStr(double value, const FormatSettings& fs);
// The date, and when `value` has a time a blank and the time in the long time format.
std::string dateTimeToStr(double value, const FormatSettings& fs);
// Formats with a Delphi-style pattern (yyyy, yy, m, mm, d, dd, h, hh, n, nn, s, ss, zzz).
std::string formatDateTime(std::string_view pattern, double value);

}  // namespace mxesql
