/*
 * Converts between the fixed-width text of a record's fields and typed values. Readers take a
 * field's bytes or text and return std::nullopt for blank input. Writers fill a field of a given
 * width in place and report through their bool result whether the text fit. Dates are stored as
 * eight digits (year, month, day) and move between that form and a day number. JulianToDateTime
 * turns a day count into a TDateTime with its own calendar arithmetic.
 */
#include "table/record_text.h"

#include <cmath>
#include <cstring>
#include <string>

#include "table/table_types.h"
#include "vcl/numbers.h"

namespace vantor::record_text {
namespace {

bool isBlank(std::string_view text) { return vcl::TrimBlanks(text).empty(); }

bool rightAligned(const std::string& text, int width, uint8_t* field) {
  // Text longer than width returns false and leaves the field untouched; otherwise "42" in width 5
  // becomes "   42".
  if (int(text.size()) > width) return false;
  std::memset(field, ' ', size_t(width) - text.size());
  std::memcpy(field + width - int(text.size()), text.data(), text.size());
  return true;
}

int digitsOf(const uint8_t* p, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    // Any non-digit makes the whole value 0: "0712" gives 712 but "07a2" gives 0.
    if (p[i] < '0' || p[i] > '9') return 0;
    value = value * 10 + (p[i] - '0');
  }
  return value;
}

int32_t daysBeforeYear(int32_t year) {
  const int32_t y = year - 1;
  // Counts the Gregorian days before the first day of year: year 2001 gives 365*2000 + 500 - 20 +
  // 5 = 730485.
  return 365 * y + y / 4 - y / 100 + y / 400;
}

}  // namespace

std::string_view fieldText(const uint8_t* field, int width) {
  const char* text = reinterpret_cast<const char*>(field);
  // Stops at the first NUL or after width bytes, whichever comes first.
  return std::string_view(text, strnlen(text, size_t(width)));
}

std::optional<int64_t> readInteger(std::string_view text) {
  if (isBlank(text)) return std::nullopt;
  int64_t value = 0;
  // Text that fails to parse gives 0, not std::nullopt.
  return vcl::TryStrToInt(text, value) ? value : 0;
}

std::optional<double> readFloat(std::string_view text) {
  if (isBlank(text)) return std::nullopt;
  std::string normal(text);
  for (char& c : normal) {
    if (c == ',') c = ' ';
  }
  static const vcl::TFormatSettings point;  // records always hold '.'
  double value = 0;
  return vcl::TryStrToFloat(normal, value, point) ? value : 0;
}

std::optional<bool> readLogical(std::string_view text) {
  if (isBlank(text)) return std::nullopt;
  // Only an uppercase T or Y as the first character reads as true.
  return text[0] == 'T' || text[0] == 'Y';
}

std::optional<int32_t> readDate(const uint8_t* field) {
  if (field[1] == ' ' || field[1] == 0 || field[5] == 0 || field[7] == 0) return std::nullopt;
  const int month = digitsOf(field + 4, 2);
  const int day = digitsOf(field + 6, 2);
  // A month or day of "00" gives 0 instead of std::nullopt.
  if ((field[4] == '0' && field[5] == '0') || (field[6] == '0' && field[7] == '0')) return 0;
  vcl::TDateTime date = 0;
  if (!vcl::TryEncodeDate(digitsOf(field, 4), month, day, date)) return 0;
  return vcl::DateTimeToDayNumber(date);
}

bool writeInteger(int64_t value, int width, uint8_t* field) { return rightAligned(std::to_string(value), width, field); }

bool writeFloat(double value, int decimals, int width, uint8_t* field) {
  return std::isfinite(value) && rightAligned(vcl::FloatToFixedText(value, decimals), width, field);
}

void writeDate(int32_t dayNumber, int epoch, uint8_t* field) {
  if (dayNumber < 1) {
    // A day number below 1 writes eight '0' characters.
    std::memset(field, '0', 8);
    return;
  }
  int year = 0, month = 0, day = 0;
  vcl::DecodeDate(vcl::DayNumberToDateTime(dayNumber), year, month, day);
  if (year < 100) year = vcl::YearInEpoch(year, epoch);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year % 10000, month, day);
  std::memcpy(field, text, 8);
}

vcl::TDateTime JulianToDateTime(double julian) {
  if (julian == 0 || julian == 1e100) return 0;
  static const int starts[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  const int32_t d = int32_t(std::trunc(julian)) - 1721425;
  // Estimates the year from the mean Gregorian year length, then corrects it by one either way; r
  // becomes the 1-based day within year y.
  int32_t y = int32_t(std::trunc(d / 365.2425)) + 1;
  int32_t r = d - daysBeforeYear(y);
  if (r <= 0) {
    --y;
    r = d - daysBeforeYear(y);
  }
  const bool leap = vcl::IsLeapYear(y);
  if (r > (leap ? 366 : 365)) {
    r -= leap ? 366 : 365;
    ++y;
  }
  const bool leapYear = vcl::IsLeapYear(y);
  for (int m = 1; m <= 12; ++m) {
    const int extra = leapYear && m >= 2 ? 1 : 0;
    const int end = starts[m] + extra;
    // Example: r = 60 in a leap year ends February at 59 + 1 = 60, so start is 31 and the day is
    // 29; in other years r = 60 is March 1.
    if (r <= end) {
      const int start = starts[m - 1] + (leapYear && m > 2 ? 1 : 0);
      vcl::TDateTime date = 0;
      if (y < 1 || !vcl::TryEncodeDate(y, m, r - start, date)) break;
      return date;
    }
  }
  // Reached when no month matches or TryEncodeDate rejects the year, month and day.
  throw EVantorError("Invalid Date value");
}

}  // namespace vantor::record_text
