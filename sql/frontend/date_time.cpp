/*
 * Converts between calendar dates and the engine's date-time numbers, and reads and writes them as
 * text. Dates go through a Gregorian day count from 1 January 1970, which kUnixEpochDay shifts to
 * the engine's base day; decodeDateTime is the inverse and feeds formatDateTime. Text is read by a
 * small Scanner: scanDate takes two or three numbers in the order the short date format implies,
 * and scanTime takes an optional time after them. strToDate and strToDateTime reject any text left
 * over.
 */
#include "date_time.h"

#include <cmath>
#include <cstdint>

#include "convert_error.h"
#include "os/clock.h"

namespace mxesql {
namespace {

constexpr int64_t kUnixEpochDay = 25569;  // 1 January 1970 as a day number

// Starts each year in March, so the leap day falls last, and splits years into 400-year eras of
// 146097 days; flooring the era keeps negative years right. For (1970, 1, 1) the year becomes 1969
// and the day of year 306, which yields 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil: recovers the era, the year of the era and the March-based day of year.
// It then turns March-based months back into January-based ones, adding one to the year for
// January and February.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Zero-padded decimal, independent of any locale.
std::string padded(int value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Order of day, month and year in a short date format, e.g. "MDY".
std::string dateOrder(const std::string& format) {
  // Keeps the first d, m and y met, upper-cased: "dd.mm.yyyy" gives "DMY". A format lacking one of
  // them falls back to month, day, year.
  std::string order;
  for (char c : format) {
    const char l = lower(c);
    if ((l == 'd' || l == 'm' || l == 'y') && order.find(static_cast<char>(l - 32)) == std::string::npos)
      order += static_cast<char>(l - 32);
  }
  return order.size() == 3 ? order : std::string("MDY");
}

struct Scanner {
  std::string_view s;
  size_t pos = 0;
  void skipBlanks() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  bool number(int& value, int& digits) {
    value = 0;
    digits = 0;
    // At most nine digits are read, so the value stays within a 32-bit int; a tenth digit is left
    // unread.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < 9) {
      value = value * 10 + (s[pos] - '0');
      ++pos;
      ++digits;
    }
    return digits > 0;
  }
  bool take(char c) {
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool takeWord(std::string_view w) {
    if (s.size() - pos < w.size()) return false;
    for (size_t i = 0; i < w.size(); ++i)
      if (lower(s[pos + i]) != lower(w[i])) return false;
    pos += w.size();
    return true;
  }
};

bool scanDate(Scanner& sc, const FormatSettings& fs, double& out) {
  int n[3] = {0, 0, 0}, digits[3] = {0, 0, 0};
  sc.skipBlanks();
  if (!sc.number(n[0], digits[0]) || !sc.take(fs.dateSeparator) || !sc.number(n[1], digits[1])) return false;
  int count = 2;
  if (sc.take(fs.dateSeparator)) {
    if (!sc.number(n[2], digits[2])) return false;
    count = 3;
  }
  const std::string order = dateOrder(fs.shortDateFormat);
  int y = 0, m = 0, d = 0, yearDigits = 4;
  // Three numbers are assigned by their position in the format's order; with "MDY" the first is
  // the month, the second the day and the third the year.
  if (count == 3) {
    for (int i = 0; i < 3; ++i) {
      if (order[i] == 'Y') y = n[i], yearDigits = digits[i];
      if (order[i] == 'M') m = n[i];
      if (order[i] == 'D') d = n[i];
    }
  } else {
    // Two numbers: month and day in the format's order, the current year.
    const bool dayFirst = order.find('D') < order.find('M');
    d = dayFirst ? n[0] : n[1];
    m = dayFirst ? n[1] : n[0];
    y = os::now().year;
  }
  // Only a year written with at most two digits is widened: "05" is, "005" is not. The result lies
  // in the hundred years from the pivot on; with a pivot of 1980, 85 becomes 1985 and 12 becomes
  // 2012.
  if (count == 3 && yearDigits <= 2 && y <= 99) {
    // Two-digit years fall into the 100 years that end 50 years after today.
    const int pivot = os::now().year - 50;
    y += pivot / 100 * 100;
    if (y < pivot) y += 100;
  }
  const auto v = encodeDate(y, m, d);
  if (!v) return false;
  out = *v;
  return true;
}

bool scanTime(Scanner& sc, double& out) {
  int h = 0, mi = 0, s = 0, ms = 0, digits = 0;
  sc.skipBlanks();
  if (!sc.number(h, digits)) return false;
  // A lone hour is refused: a time needs at least hours and minutes.
  if (sc.take(':')) {
    if (!sc.number(mi, digits)) return false;
    if (sc.take(':')) {
      if (!sc.number(s, digits)) return false;
      if (sc.take('.') && !sc.number(ms, digits)) return false;
    }
  } else {
    return false;
  }
  sc.skipBlanks();
  // 12 AM is hour 0, 12 PM stays 12 and 1 PM becomes 13; an hour above 12 followed by AM or PM is
  // refused.
  if (sc.takeWord("AM")) {
    if (h > 12) return false;
    if (h == 12) h = 0;
  } else if (sc.takeWord("PM")) {
    if (h > 12) return false;
    if (h < 12) h += 12;
  }
  if (h > 23 || mi > 59 || s > 59 || ms > 999) return false;
  out = (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / 86400000.0;
  return true;
}

}  // namespace

// The separator is the first character that is neither a date letter nor a blank: "dd.mm.yyyy"
// gives '.'. A format made only of letters and blanks keeps the base separator.
FormatSettings withShortDateFormat(const FormatSettings& base, const std::string& format) {
  FormatSettings fs = base;
  fs.shortDateFormat = format;
  for (char c : format) {
    const char l = lower(c);
    if (l != 'd' && l != 'm' && l != 'y' && l != ' ') {
      fs.dateSeparator = c;
      break;
    }
  }
  return fs;
}

std::optional<double> encodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
    return std::nullopt;
  return static_cast<double>(daysFromCivil(year, month, day) + kUnixEpochDay);
}

DateParts decodeDateTime(double value) {
  DateParts p;
  // A value beyond every calendar (a billion days, or not a number) decodes
  // as day 0: its day count does not fit the integers the calendar reckons in.
  if (!std::isfinite(value) || std::fabs(value) >= 1e9) value = 0;
  const double whole = std::trunc(value);
  const auto day = static_cast<int64_t>(whole);
  civilFromDays(day - kUnixEpochDay, p.year, p.month, p.day);
  // Day 0 gives 6 and day 1 gives 0; the +7 keeps negative remainders in range, so day -1 gives 5.
  p.weekDay = static_cast<int>((day % 7 + 7 + 6) % 7);  // day 0 was a Saturday
  // The fraction is taken without its sign, so -1.25 reads as 6:00 on day -1. A value that rounds
  // up to a whole day is held at its last millisecond, which keeps the hour under 24.
  int64_t ms = std::llround(std::fabs(value - whole) * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

double strToDateTime(std::string_view text, const FormatSettings& fs) {
  Scanner sc{text};
  double date = 0, time = 0;
  const std::string what = "'" + std::string(text) + "' is not a valid date and time";
  if (!scanDate(sc, fs, date)) throw EConvertError(what);
  sc.skipBlanks();
  // Once blanks are skipped, anything after the date must be a complete time that ends the text.
  if (sc.pos < text.size()) {
    if (!scanTime(sc, time)) throw EConvertError(what);
    sc.skipBlanks();
    if (sc.pos < text.size()) throw EConvertError(what);
  }
  // Before the base day the time counts away from zero, matching decodeDateTime's unsigned reading
  // of the fraction.
  return date < 0 ? date - time : date + time;
}

double strToDate(std::string_view text, const FormatSettings& fs) {
  Scanner sc{text};
  double date = 0;
  if (!scanDate(sc, fs, date)) throw EConvertError("'" + std::string(text) + "' is not a valid date");
  sc.skipBlanks();
  if (sc.pos < text.size()) throw EConvertError("'" + std::string(text) + "' is not a valid date");
  return date;
}

std::string formatDateTime(std::string_view pattern, double value) {
  const DateParts p = decodeDateTime(value);
  std::string out;
  auto two = [&](int v) {
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
  };
  size_t i = 0;
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < pattern.size() && lower(pattern[i + n]) == c) ++n;
    return n;
  };
  while (i < pattern.size()) {
    const char c = lower(pattern[i]);
    const size_t n = (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 'n' || c == 's' || c == 'z') ? run(c) : 0;
    // Characters that are not pattern letters are copied one at a time; "m" always means the month
    // here, and minutes use "n".
    switch (n == 0 ? '\0' : c) {
      case 'y':
        if (n >= 3) {
          out += padded(p.year, 4);
        } else {
          two(p.year % 100);
        }
        break;
      case 'm': n >= 2 ? two(p.month) : (void)(out += std::to_string(p.month)); break;
      case 'd': n >= 2 ? two(p.day) : (void)(out += std::to_string(p.day)); break;
      case 'h': n >= 2 ? two(p.hour) : (void)(out += std::to_string(p.hour)); break;
      case 'n': n >= 2 ? two(p.minute) : (void)(out += std::to_string(p.minute)); break;
      case 's': n >= 2 ? two(p.second) : (void)(out += std::to_string(p.second)); break;
      case 'z':
        out += n >= 3 ? padded(p.millisecond, 3) : std::to_string(p.millisecond);
        break;
      default:
        out += pattern[i];
        i += 1;
        continue;
    }
    i += n;
  }
  return out;
}

std::string dateToStr(double value, const FormatSettings& fs) { return formatDateTime(fs.shortDateFormat, value); }

std::string dateTimeToStr(double value, const FormatSettings& fs) {
  std::string out = dateToStr(value, fs);
  // A whole number has no time part, so only the date is written: with the defaults 25569 gives
  // "1/1/1970" and 25569.5 gives "1/1/1970 12:00:00".
  if (value != std::trunc(value)) out += " " + formatDateTime(fs.longTimeFormat, value);
  return out;
}

}  // namespace mxesql
