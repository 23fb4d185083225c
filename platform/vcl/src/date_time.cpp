/*
 * Converts between calendar dates and TDateTime values, whose whole part counts days and whose
 * fraction is the time of day, and formats and parses dates under TFormatSettings. Day numbers
 * follow the proleptic Gregorian calendar, the first day of year 1 being day 1, and DateDelta
 * shifts them into TDateTime. Parsing splits text on the separator, orders the parts by the short
 * date format and validates through TryEncodeDate.
 */
#include "vcl/date_time.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "vcl/exceptions.h"
#include "vcl/numbers.h"

namespace vcl {
namespace {

// Days before each month in a common year (row 0) and a leap year (row 1); entry 12 is the year's
// length, so entry m - 1 is the offset of month m.
constexpr int kCumulativeDays[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

int32_t daysBeforeYear(int year) {
  const int32_t y = year - 1;
  // Days in all years before year under the Gregorian leap rule: year 5 gives 4 * 365 + 1 = 1461.
  return y * 365 + y / 4 - y / 100 + y / 400;
}

}  // namespace

std::string DateFieldOrder(const std::string& format) {
  std::string order;
  // Keeps the first occurrence of d, m and y in either case, so "dd/mm/yyyy" gives "DMY"; fewer
  // than three kinds fall back to "MDY".
  for (char c : format) {
    char kind = 0;
    if (c == 'd' || c == 'D') kind = 'D';
    if (c == 'm' || c == 'M') kind = 'M';
    if (c == 'y' || c == 'Y') kind = 'Y';
    if (kind != 0 && order.find(kind) == std::string::npos) order += kind;
  }
  return order.size() == 3 ? order : "MDY";
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  // month must be 1 to 12; February of 2000 gives 60 - 31 = 29.
  const int* days = kCumulativeDays[IsLeapYear(year) ? 1 : 0];
  return days[month] - days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  // Rejects years outside 1 to 9999 and days past the month's end; the first day of year 1 gets
  // day number 1.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  const int32_t dayNumber = daysBeforeYear(year) + kCumulativeDays[IsLeapYear(year) ? 1 : 0][month - 1] + day;
  result = DayNumberToDateTime(dayNumber);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  const int32_t dayNumber = DateTimeToDayNumber(value);
  // Day numbers below 1 lie before year 1 and decode to all zeros.
  if (dayNumber <= 0) {
    year = month = day = 0;
    return;
  }
  // Estimates the year from the mean Gregorian year length, and the two loops then correct it to
  // the year whose days contain dayNumber.
  int y = int((dayNumber - 1) / 365.2425) + 1;
  while (daysBeforeYear(y) >= dayNumber) --y;
  while (daysBeforeYear(y + 1) < dayNumber) ++y;
  int dayOfYear = dayNumber - daysBeforeYear(y);
  const int* days = kCumulativeDays[IsLeapYear(y) ? 1 : 0];
  int m = 1;
  while (dayOfYear > days[m]) ++m;
  year = y;
  month = m;
  day = dayOfYear - days[m - 1];
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    throw EConvertError("Invalid argument to time encode");
  // Milliseconds since midnight taken as a fraction of MSecsPerDay.
  return (((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / double(MSecsPerDay);
}

// Truncation goes toward zero, so a negative value with a time part keeps the day of its whole
// part.
int32_t DateTimeToDayNumber(TDateTime value) { return int32_t(std::trunc(value)) + DateDelta; }

TDateTime DayNumberToDateTime(int32_t dayNumber) { return double(dayNumber - DateDelta); }

int32_t DateTimeToTimeOfDay(TDateTime value) {
  // Uses the fraction's magnitude, so negative values give the same time as positive ones; a
  // fraction rounding up to a full day wraps to 0 through the modulo.
  const double fraction = std::fabs(value - std::trunc(value));
  return int32_t(std::llround(fraction * MSecsPerDay)) % MSecsPerDay;
}

int YearInEpoch(int year, int epoch) {
  // Only years 0 to 99 move: the result is the first year not below epoch with those last digits,
  // so with epoch 1950 year 30 becomes 2030 and 75 becomes 1975.
  if (year < 0 || year >= 100) return year;
  int result = year + 100 * (epoch / 100);
  if (result < epoch) result += 100;
  return result;
}

std::string DateToYyyymmdd(TDateTime value) {
  int y = 0, m = 0, d = 0;
  // Values before year 1 decode to zeros and print as "00000000".
  DecodeDate(value, y, m, d);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
  return text;
}

std::string DateToStr(TDateTime value, const TFormatSettings& settings) {
  int y = 0, m = 0, d = 0;
  DecodeDate(value, y, m, d);
  std::string result;
  const std::string& format = settings.ShortDateFormat;
  // Works on runs of one letter: d or m pad to two digits once doubled, y runs of up to two print
  // the year modulo 100 and longer runs four digits, '/', '.' and '-' become DateSeparator, and
  // anything else is copied.
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    char piece[16];
    switch (c) {
      case 'd': case 'D': std::snprintf(piece, sizeof piece, run >= 2 ? "%02d" : "%d", d); result += piece; break;
      case 'm': case 'M': std::snprintf(piece, sizeof piece, run >= 2 ? "%02d" : "%d", m); result += piece; break;
      case 'y': case 'Y':
        std::snprintf(piece, sizeof piece, run <= 2 ? "%02d" : "%04d", run <= 2 ? y % 100 : y);
        result += piece;
        break;
      case '/': case '.': case '-': result += settings.DateSeparator; break;
      default: result.append(run, c);
    }
    i += run;
  }
  return result;
}

bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& settings) {
  text = TrimBlanks(text);
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == settings.DateSeparator) {
      parts.push_back(TrimBlanks(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  // Exactly three parts are needed, so a missing or extra separator fails.
  if (parts.size() != 3) return false;
  const std::string order = DateFieldOrder(settings.ShortDateFormat);
  int values[3] = {};
  int yearDigits = 0;
  for (size_t i = 0; i < 3; ++i) {
    int64_t number = 0;
    // Each part must be one to four characters that parse as a non-negative number; yearDigits
    // keeps the length of the year part.
    if (parts[i].empty() || parts[i].size() > 4 || !TryStrToInt(parts[i], number) || number < 0) return false;
    values[i] = int(number);
    if (order[i] == 'Y') yearDigits = int(parts[i].size());
  }
  int year = 0, month = 0, day = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (order[i] == 'Y') year = values[i];
    if (order[i] == 'M') month = values[i];
    if (order[i] == 'D') day = values[i];
  }
  // Years typed with two digits or fewer go through the epoch window.
  if (yearDigits <= 2) year = YearInEpoch(year, settings.TwoDigitYearEpoch);
  return TryEncodeDate(year, month, day, result);
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& settings) {
  TDateTime result = 0;
  if (!TryStrToDate(text, result, settings)) throw EConvertError("'" + std::string(text) + "' is not a valid date");
  return result;
}

}  // namespace vcl
