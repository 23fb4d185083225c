/*
 * Interprets the three formatting languages by hand, reading the decimal, thousands and date
 * separators from processFormat() at each call. FormatFloatPattern splits a number pattern into
 * its ';' sections, picks one by the value's sign, parses it into a NumberSection, and renders
 * digits with fixedDigits and groupThousands. FormatDateTimePattern walks the pattern once,
 * treating each run of one letter as a placeholder of the decoded date-time and copying everything
 * else. FormatDirectives walks '%' directives, each taking the next value of its list or the one
 * its index names, checking the value's kind against the directive, and padding the text to its
 * width.
 */
#include "number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "convert_error.h"
#include "date_time.h"
#include "number_range.h"
#include "number_text.h"
#include "process_format.h"
#include "result_field.h"

namespace mxesql {
namespace {

// A text value holds at most a result column's bytes: a width or a count of
// digits beyond them could never be seen, and a directive may ask for two
// billion of them.
constexpr int kLongestFormattedValue = kMaxStringColumn;

// Splits a number pattern at ';' outside quotes.
std::vector<std::string> sections(const std::string& pattern) {
  // Starts with one empty section, so an empty pattern gives one section and "a;;b" gives three,
  // the middle one empty.
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : pattern) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.emplace_back();
      continue;
    }
    // Quote characters stay in the section text, for parseSection to read again.
    out.back() += c;
  }
  return out;
}

// The digits of |value| rounded to `decimals` places: integer part and fraction.
void fixedDigits(double value, int decimals, std::string& integer, std::string& fraction) {
  // A double's integer part has at most 309 digits; a pattern asks for any
  // number of places, and more than a few dozen take room of their own.
  char local[400];
  std::string room;
  char* first = local;
  char* last = local + sizeof local;
  // 320 covers the integer digits, point and sign; two decimals need 322 bytes and use the stack
  // buffer, a hundred need 420 and use the string.
  if (const size_t needed = 320 + static_cast<size_t>(std::max(decimals, 0)); needed > sizeof local) {
    room.resize(needed);
    first = room.data();
    last = first + needed;
  }
  // The magnitude only, rounded to the given places; every caller adds its own sign.
  const auto r = std::to_chars(first, last, std::fabs(value), std::chars_format::fixed, decimals);
  const std::string text(first, r.ptr);
  const size_t point = text.find('.');
  integer = text.substr(0, point);
  // With zero decimals no point is written and the fraction stays empty.
  fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
}

std::string groupThousands(const std::string& digits, char separator) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A separator goes before each digit whose count of remaining digits is a multiple of three:
    // "1234567" becomes "1,234,567".
    if (i > 0 && (n - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

struct NumberSection {
  std::string prefix, suffix;
  int integerZeros = 0;  // '0' places from the first '0' to the point
  // fractionZeros is the position of the last '0' after the point and fractionPlaces the count of
  // all places: "0.0#" gives 1 and 2.
  int fractionZeros = 0, fractionPlaces = 0;
  bool thousands = false, hasPoint = false;
  bool exponent = false, exponentSign = false;  // E+ shows '+', E- only '-'
  int exponentDigits = 0;
  bool hasDigits = false;
};

NumberSection parseSection(const std::string& text) {
  NumberSection s;
  bool inNumber = false, afterNumber = false, seenZero = false;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Quoted text joins the prefix until the first digit place and the suffix after it.
    std::string& literal = inNumber || afterNumber ? s.suffix : s.prefix;
    if (quote != 0) {
      if (c == quote) quote = 0;
      else literal += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (!afterNumber && (c == '0' || c == '#')) {
      inNumber = s.hasDigits = true;
      if (s.hasPoint) {
        ++s.fractionPlaces;
        if (c == '0') s.fractionZeros = s.fractionPlaces;
      } else if (c == '0' || seenZero) {
        seenZero = true;
        ++s.integerZeros;
      }
      continue;
    }
    if (!afterNumber && c == '.' && !s.hasPoint) {
      s.hasPoint = inNumber = true;
      continue;
    }
    // A ',' anywhere in the number turns grouping on; where it stands does not matter.
    if (!afterNumber && c == ',') {
      s.thousands = true;
      continue;
    }
    // E needs a sign after it; the zeros that follow give the least count of exponent digits:
    // "0.00E+00" gives 2 with '+' shown.
    if (inNumber && !s.exponent && (c == 'E' || c == 'e') && i + 1 < text.size() &&
        (text[i + 1] == '+' || text[i + 1] == '-')) {
      s.exponent = true;
      s.exponentSign = text[i + 1] == '+';
      i += 2;
      while (i < text.size() && text[i] == '0') ++s.exponentDigits, ++i;
      // Steps back one, as the loop's own increment follows.
      --i;
      afterNumber = true;
      continue;
    }
    // Any other character ends the number, so " kg" in "0.00 kg" becomes the suffix.
    if (inNumber) afterNumber = true;
    (afterNumber ? s.suffix : s.prefix) += c;
  }
  return s;
}

std::string formatWithSection(const NumberSection& s, double value, bool negativeSign) {
  const FormatSettings& fs = processFormat();
  // A pattern without digit places shows only its literal text, not the value.
  if (!s.hasDigits) return s.prefix + s.suffix;
  std::string number;
  if (s.exponent) {
    // A finite value's decimal exponent lies within a few hundred.
    int exponent = value == 0 ? 0 : WholeAs<int32_t>(std::floor(std::log10(std::fabs(value)))).value_or(0);
    const int integerDigits = std::max(1, s.integerZeros);
    // Leaves as many mantissa digits before the point as the pattern has '0' places: "00.0E+0"
    // turns 1234 into exponent 2 and mantissa 12.34.
    exponent -= integerDigits - 1;
    double mantissa = std::fabs(value) / std::pow(10.0, exponent);
    std::string integer, fraction;
    fixedDigits(mantissa, s.fractionPlaces, integer, fraction);
    // With "0.0E+0", 9.96 rounds to "10.0", so the exponent grows by one and the value is
    // re-rendered as 1.0E+1.
    if (static_cast<int>(integer.size()) > integerDigits) {  // rounding carried into a new digit
      ++exponent;
      fixedDigits(std::fabs(value) / std::pow(10.0, exponent), s.fractionPlaces, integer, fraction);
    }
    // Trailing zeros beyond the last '0' place are dropped: "0.0#" shows 1.5 as "1.5" and 1.25 as
    // "1.25".
    while (static_cast<int>(fraction.size()) > s.fractionZeros && !fraction.empty() && fraction.back() == '0')
      fraction.pop_back();
    number = integer + (fraction.empty() ? std::string() : std::string(1, fs.decimalSeparator) + fraction);
    std::string digits = std::to_string(std::abs(exponent));
    while (static_cast<int>(digits.size()) < s.exponentDigits) digits.insert(0, "0");
    number += "E";
    if (exponent < 0) number += "-";
    else if (s.exponentSign) number += "+";
    number += digits;
  } else {
    std::string integer, fraction;
    fixedDigits(value, s.fractionPlaces, integer, fraction);
    while (static_cast<int>(fraction.size()) > s.fractionZeros && !fraction.empty() && fraction.back() == '0')
      fraction.pop_back();
    // A pattern of only '#' before the point shows no leading zero: "#.00" shows 0.5 as ".50".
    if (integer == "0" && s.integerZeros == 0) integer.clear();
    while (static_cast<int>(integer.size()) < s.integerZeros) integer.insert(0, "0");
    if (s.thousands) integer = groupThousands(integer, fs.thousandSeparator);
    number = integer + (fraction.empty() ? std::string() : std::string(1, fs.decimalSeparator) + fraction);
    // A value that shows no digit at all still shows its zero.
    if (number.empty()) number = "0";
    bool allZero = true;
    for (char c : number)
      if (c >= '1' && c <= '9') allZero = false;
    // A negative value that rounds to all zeros loses its minus: -0.004 with "0.00" is "0.00".
    if (allZero) negativeSign = false;
  }
  return s.prefix + (negativeSign ? "-" : "") + number + s.suffix;
}

// Date-time names of the engine's own (English) settings.
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Lowers ASCII letters only.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The last two digits, zero-padded: 7 gives "07" and 123 gives "23".
std::string twoDigits(int v) { return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)}; }

// `word` must be lower case, since only the text is lowered.
bool startsWithIgnoringCase(const std::string& text, size_t at, const char* word) {
  for (size_t i = 0; word[i] != 0; ++i)
    if (at + i >= text.size() || lower(text[at + i]) != word[i]) return false;
  return true;
}

[[noreturn]] void invalidFormat(const std::string& pattern) {
  throw EConvertError("Format '" + pattern + "' invalid or incompatible with argument");
}

}  // namespace

std::string FormatFloatPattern(const std::string& pattern, double value) {
  // Infinities and NaN bypass the pattern.
  if (!std::isfinite(value)) return floatToStr(value, processFormat().decimalSeparator);
  const std::vector<std::string> parts = sections(pattern);
  // A negative or zero section renders without the minus, its own text marking the sign:
  // "0.00;(0.00)" shows -1.5 as "(1.50)".
  if (value == 0 && parts.size() >= 3 && !parts[2].empty()) return formatWithSection(parseSection(parts[2]), 0, false);
  if (value < 0 && parts.size() >= 2 && !parts[1].empty()) return formatWithSection(parseSection(parts[1]), value, false);
  // Only the first section shows a minus for negative values.
  return formatWithSection(parseSection(parts[0]), value, value < 0);
}

std::string FormatDateTimePattern(const std::string& pattern, double value) {
  const FormatSettings& fs = processFormat();
  const DateParts p = decodeDateTime(value);
  std::string out;
  // True right after an hour placeholder, so a following m is the minute.
  bool afterHour = false;
  size_t i = 0;
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < pattern.size() && lower(pattern[i + n]) == c) ++n;
    return n;
  };
  // A 12-hour clock when the pattern has an am/pm marker anywhere.
  const bool twelveHour = [&] {
    for (size_t k = 0; k < pattern.size(); ++k)
      if (startsWithIgnoringCase(pattern, k, "am/pm") || startsWithIgnoringCase(pattern, k, "a/p")) return true;
    return false;
  }();
  while (i < pattern.size()) {
    const char c = pattern[i];
    const char l = lower(c);
    if (c == '"' || c == '\'') {
      // An unclosed quote copies the rest of the pattern.
      const size_t close = pattern.find(c, i + 1);
      out += pattern.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
      i = close == std::string::npos ? pattern.size() : close + 1;
      continue;
    }
    if (startsWithIgnoringCase(pattern, i, "am/pm")) {
      out += p.hour < 12 ? "am" : "pm";
      // Only the first letter decides the case: "Am/pm" gives "AM" or "PM".
      if (c == 'A') out = out.substr(0, out.size() - 2) + (p.hour < 12 ? "AM" : "PM");
      i += 5;
      continue;
    }
    if (startsWithIgnoringCase(pattern, i, "a/p")) {
      out += c == 'A' ? (p.hour < 12 ? 'A' : 'P') : (p.hour < 12 ? 'a' : 'p');
      i += 3;
      continue;
    }
    size_t n = 0;
    // On the 12-hour clock, hours 0 and 12 show 12 and 13 shows 1.
    const int hour = twelveHour ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
    switch (l) {
      case 'y':
        n = run('y');
        if (n <= 2) {
          out += twoDigits(p.year % 100);
        } else {
          // Four digits at least: the year 277 is "0277".
          const std::string year = std::to_string(p.year);
          // Negative years are not padded.
          if (p.year >= 0 && year.size() < 4) out.append(4 - year.size(), '0');
          out += year;
        }
        break;
      case 'm':
        n = run('m');
        // Only one or two m after an hour show minutes; "mmm" after an hour still shows the month
        // name.
        if (afterHour && n <= 2) {
          out += n == 2 ? twoDigits(p.minute) : std::to_string(p.minute);
        } else if (n >= 4) {
          out += kLongMonths[p.month - 1];
        } else if (n == 3) {
          out += kShortMonths[p.month - 1];
        } else {
          out += n == 2 ? twoDigits(p.month) : std::to_string(p.month);
        }
        afterHour = false;
        break;
      case 'd':
        n = run('d');
        // Six or more d recurse with the long date pattern; five use the process's date text.
        if (n >= 6) out += FormatDateTimePattern("dddd, mmmm d, yyyy", value);
        else if (n == 5) out += dateToStr(value, fs);
        else if (n == 4) out += kLongDays[p.weekDay];
        else if (n == 3) out += kShortDays[p.weekDay];
        else out += n == 2 ? twoDigits(p.day) : std::to_string(p.day);
        break;
      case 'h':
        n = run('h');
        out += n >= 2 ? twoDigits(hour) : std::to_string(hour);
        afterHour = true;
        // Skips the reset below, so afterHour stays set for the next placeholder.
        i += n;
        continue;
      case 'n':
        n = run('n');
        out += n >= 2 ? twoDigits(p.minute) : std::to_string(p.minute);
        break;
      case 's':
        n = run('s');
        out += n >= 2 ? twoDigits(p.second) : std::to_string(p.second);
        break;
      case 'z': {
        n = run('z');
        std::string ms = std::to_string(p.millisecond);
        // Three or more z pad to three digits: 7 gives "007", while z alone gives "7".
        if (n >= 3) ms.insert(0, 3 - ms.size(), '0');
        out += ms;
        break;
      }
      case 't':
        n = run('t');
        // "tt" uses the process's long time format, "t" the fixed "h:nn".
        out += FormatDateTimePattern(n >= 2 ? fs.longTimeFormat : "h:nn", value);
        break;
      case 'c':
        n = 1;
        out += dateTimeToStr(value, fs);
        break;
      case '/':
        n = 1;
        out += fs.dateSeparator;
        break;
      case ':':
        n = 1;
        out += ':';
        break;
      default:
        n = 1;
        out += c;
        break;
    }
    // Spaces and colons keep the hour context, so "h:mm" shows minutes; any other character ends
    // it, so "h.mm" shows the month.
    if (l != 'h' && l != ' ' && l != ':') afterHour = afterHour && l == 'h';
    i += n;
  }
  return out;
}

std::string FormatDirectives(const std::string& pattern, const std::vector<FormatArg>& args) {
  const FormatSettings& fs = processFormat();
  std::string out;
  size_t next = 0;  // the value the next directive takes
  size_t i = 0;
  // A '*' consumes the next value, which must be a 32-bit integer; a digit run too long to parse
  // leaves 0.
  auto takeNumber = [&](int& value) {
    if (i < pattern.size() && pattern[i] == '*') {
      ++i;
      if (next >= args.size() || !std::holds_alternative<int32_t>(args[next])) invalidFormat(pattern);
      value = std::get<int32_t>(args[next++]);
      return true;
    }
    const size_t start = i;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
    if (i == start) return false;
    value = 0;
    std::from_chars(pattern.data() + start, pattern.data() + i, value);
    return true;
  };
  while (i < pattern.size()) {
    const char c = pattern[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i < pattern.size() && pattern[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    int index = -1, width = -1, precision = -1;
    bool left = false;
    // A number before ':' is an index; otherwise it is read again as the
    // width, and a '*' read here gives its value back.
    const size_t save = i, saveNext = next;
    int number = 0;
    if (takeNumber(number) && i < pattern.size() && pattern[i] == ':') {
      index = number;
      ++i;
    } else {
      // Restoring `next` hands back a value a '*' took while reading a number that was not an
      // index.
      i = save;
      next = saveNext;
    }
    if (i < pattern.size() && pattern[i] == '-') {
      left = true;
      ++i;
    }
    if (!takeNumber(width)) width = -1;
    if (i < pattern.size() && pattern[i] == '.') {
      ++i;
      // A '.' without a number means precision 0.
      if (!takeNumber(precision)) precision = 0;
    }
    // Clamps both to the longest visible text; a negative width from '*' stays negative and pads
    // nothing.
    width = std::min(width, kLongestFormattedValue);
    precision = std::min(precision, kLongestFormattedValue);
    if (i >= pattern.size()) invalidFormat(pattern);
    const char type = lower(pattern[i++]);
    // An index moves the cursor, and later directives continue after it: "%1:s %s" shows the
    // second value and then the third.
    if (index >= 0) next = static_cast<size_t>(index);
    if (next >= args.size()) invalidFormat(pattern);
    const FormatArg& arg = args[next++];
    std::string text;
    const bool isInteger = std::holds_alternative<int32_t>(arg) || std::holds_alternative<int64_t>(arg);
    const int64_t integer = std::holds_alternative<int32_t>(arg)   ? std::get<int32_t>(arg)
                            : std::holds_alternative<int64_t>(arg) ? std::get<int64_t>(arg)
                                                                   : 0;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        if (!isInteger) invalidFormat(pattern);
        if (type == 'x') {
          char buffer[32];
          // 32-bit values show their 32 bits: -1 gives "FFFFFFFF", a 64-bit -1 sixteen F.
          const uint64_t bits = std::holds_alternative<int32_t>(arg) ? uint64_t(uint32_t(integer)) : uint64_t(integer);
          const auto r = std::to_chars(buffer, buffer + sizeof buffer, bits, 16);
          for (char* p = buffer; p < r.ptr; ++p) *p = static_cast<char>(*p >= 'a' ? *p - 32 : *p);
          text.assign(buffer, r.ptr);
        } else {
          // 'u' shows a 32-bit -1 as 4294967295; 'd' takes the magnitude, and its minus comes
          // after zero padding, so "%.4d" of -5 is "-0005".
          const uint64_t magnitude =
              type == 'u' && std::holds_alternative<int32_t>(arg) ? uint64_t(uint32_t(integer))
              : integer < 0 && type == 'd'                        ? uint64_t(0) - uint64_t(integer)
                                                                  : uint64_t(integer);
          text = std::to_string(magnitude);
        }
        if (precision > static_cast<int>(text.size())) text.insert(0, static_cast<size_t>(precision) - text.size(), '0');
        if (type == 'd' && integer < 0) text.insert(0, "-");
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        if (!std::holds_alternative<double>(arg)) invalidFormat(pattern);
        const double value = std::get<double>(arg);
        if (type == 'g') {
          text = floatToStr(value, fs.decimalSeparator);
        } else if (type == 'e') {
          char buffer[64];
          // Precision counts significant digits from 1 to 18, 15 by default: "%.3e" of 1234.5
          // gives "1.23E+003", the exponent padded to three digits.
          const int digits = precision < 0 ? 15 : std::clamp(precision, 1, 18);
          const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
          std::string s(buffer, r.ptr);
          const size_t e = s.find('e');
          std::string exponent = s.substr(e + 2);
          while (exponent.size() < 3) exponent.insert(0, "0");
          text = s.substr(0, e) + "E" + s[e + 1] + exponent;
          for (char& ch : text)
            if (ch == '.') ch = fs.decimalSeparator;
        } else {
          // Two decimals by default, at most 18; 'n' and 'm' both group thousands here, 'f' does
          // not.
          const int decimals = precision < 0 ? 2 : std::min(precision, 18);
          std::string integerDigits, fraction;
          fixedDigits(value, decimals, integerDigits, fraction);
          if (type != 'f') integerDigits = groupThousands(integerDigits, fs.thousandSeparator);
          text = integerDigits + (fraction.empty() ? std::string() : std::string(1, fs.decimalSeparator) + fraction);
          bool zero = true;
          for (char ch : integerDigits + fraction)
            if (ch >= '1' && ch <= '9') zero = false;
          // A minus only when some nonzero digit shows, so -0.001 with "%.2f" is "0.00".
          if (value < 0 && !zero) text.insert(0, "-");
        }
        break;
      }
      case 'p': {
        if (!isInteger) invalidFormat(pattern);
        char buffer[32];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, uint64_t(integer), 16);
        text.assign(buffer, r.ptr);
        for (char& ch : text) ch = static_cast<char>(ch >= 'a' ? ch - 32 : ch);
        // Pads the hex text to at least eight digits.
        text.insert(0, text.size() < 8 ? 8 - text.size() : 0, '0');
        break;
      }
      case 's': {
        if (!std::holds_alternative<std::string>(arg)) invalidFormat(pattern);
        text = std::get<std::string>(arg);
        // For text, precision is the largest number of characters kept.
        if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(static_cast<size_t>(precision));
        break;
      }
      default: invalidFormat(pattern);
    }
    // Width pads with spaces, on the left unless '-' was given.
    if (width > static_cast<int>(text.size())) {
      const size_t pad = static_cast<size_t>(width) - text.size();
      if (left) text.append(pad, ' ');
      else text.insert(0, pad, ' ');
    }
    out += text;
  }
  return out;
}

}  // namespace mxesql
