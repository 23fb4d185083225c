/*
 * Both readers parse raw record bytes that carry no terminator: the date reader reads exactly
 * eight bytes, the number reader exactly `length` bytes. Each writes `out` only on success and
 * returns false at the first byte it does not accept.
 */
#include "expr/record_text.h"

#include <cmath>

namespace mxe::driver::expr {

namespace {

// Days before each month of a common year, with 365 as entry 12, so kDaysBefore[m] - kDaysBefore[m
// - 1] is month m's length: April gives 120 - 90 = 30.
constexpr int kDaysBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace

bool plainDateToJulian(const uint8_t* text, const DateSettings& settings, double& out) {
  int digits[8];
  for (int i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    digits[i] = text[i] - '0';
  }
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const int month = digits[4] * 10 + digits[5];
  const int day = digits[6] * 10 + digits[7];
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = isLeapYear(year);
  const int length = kDaysBefore[month] - kDaysBefore[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > length) return false;
  const int64_t y = year - 1;
  // Days of all whole years before `year`; for 1990, y = 1989 gives 725985 + 497 - 19 + 4 =
  // 726467.
  const int64_t daysBeforeYear = 365 * y + y / 4 - y / 100 + y / 400;
  const int dayOfYear = kDaysBefore[month - 1] + day + (leap && month > 2 ? 1 : 0);
  out = std::trunc(double(daysBeforeYear + dayOfYear) + kJulianOfDayZero - settings.dayOffset);
  return true;
}

bool plainNumberToDouble(const uint8_t* text, int length, double& out) {
  int i = 0;
  while (i < length && text[i] == ' ') ++i;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t mantissa = 0;
  int digits = 0, decimals = -1;
  for (; i < length; ++i) {
    const uint8_t c = text[i];
    if (c >= '0' && c <= '9') {
      // A sixteenth digit is refused, which keeps the decimal count within kPowersOfTen.
      if (++digits > 15) return false;
      mantissa = mantissa * 10 + (c - '0');
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return false;
    }
  }
  // A lone sign or point has no digits; "1." leaves decimals at 0 and divides by 1.
  if (digits == 0) return false;
  // Both operands are exact, so the quotient is the correctly rounded value.
  const double value = double(mantissa) / kPowersOfTen[decimals > 0 ? decimals : 0];
  out = negative ? -value : value;
  return true;
}

}  // namespace mxe::driver::expr
