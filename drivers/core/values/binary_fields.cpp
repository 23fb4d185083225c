#include "values/binary_fields.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "os/endian.h"
#include "values/dates.h"
#include "values/number_text.h"

namespace mxe::driver {

namespace {

constexpr int64_t kCurrencyScale = 10000;
constexpr int kCurrencyPlaces = 4;
constexpr int32_t kMillisecondsPerDay = 86400000;
// The widest text of each form: the 11 characters of -2147483648; a
// double's 17 digits with its sign, point and exponent; the 21 characters of
// -922337203685477.5808; CCYYMMDDhhmmss.
constexpr size_t kIntegerTextWidth = 11;
constexpr size_t kDoubleTextWidth = 24;
constexpr size_t kCurrencyTextWidth = 21;
constexpr size_t kDateTimeTextWidth = 14;

size_t storedLength(BinaryForm form) { return form == BinaryForm::kInteger ? 4 : 8; }

bool allBlank(const uint8_t* bytes, size_t length) {
  return std::all_of(bytes, bytes + length, [](uint8_t c) { return c == ' '; });
}

int64_t storedCurrency(const uint8_t* bytes) { return int64_t(os::load_le64(bytes)); }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string rightAligned(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number of a text: an optional sign, digits with at most one point,
// an optional exponent, nothing else. The decimal separator counts as the point.
bool parseNumber(std::string_view text, char decimalSeparator, double& value) {
  std::string copy(text);
  if (decimalSeparator != '.') std::replace(copy.begin(), copy.end(), decimalSeparator, '.');
  const char* p = copy.data();
  const char* const end = p + copy.size();
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  // Digits or the point first: no second sign, no infinity, no NaN.
  if (p == end || !(isDigit(*p) || *p == '.')) return false;
  const auto result = std::from_chars(p, end, value, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != end) return false;
  if (negative) value = -value;
  return true;
}

// A plain decimal text (sign, digits, at most one point) as a count of
// ten-thousandths, the places beyond four rounded with a tie away from zero.
// False when the text has another form (an exponent) or too many digits to
// count exactly; `overflow` tells the second.
bool parseCurrencyDigits(std::string_view text, char decimalSeparator, int64_t& out, bool& overflow) {
  overflow = false;
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  uint64_t units = 0;
  int places = -1;  // -1 before the point
  bool digits = false, roundUp = false;
  for (const char c : text) {
    if ((c == '.' || c == decimalSeparator) && places < 0) {
      places = 0;
    } else if (isDigit(c)) {
      digits = true;
      if (places >= kCurrencyPlaces) {
        if (places++ == kCurrencyPlaces) roundUp = c >= '5';
        continue;
      }
      if (places >= 0) ++places;
      if (units > (std::numeric_limits<uint64_t>::max() - 9) / 10) overflow = true;
      units = units * 10 + uint64_t(c - '0');
    } else {
      return false;
    }
  }
  if (!digits) return false;
  for (int p = std::max(places, 0); p < kCurrencyPlaces; ++p) {
    if (units > std::numeric_limits<uint64_t>::max() / 10) overflow = true;
    units *= 10;
  }
  if (roundUp) ++units;
  const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  if (overflow || units > limit) {
    overflow = true;
    return false;
  }
  out = negative ? int64_t(0 - units) : int64_t(units);
  return true;
}

std::string currencyText(int64_t value) {
  const bool negative = value < 0;
  const uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
  char places[8];
  std::snprintf(places, sizeof places, "%04llu", static_cast<unsigned long long>(magnitude % kCurrencyScale));
  return (negative ? "-" : "") + std::to_string(magnitude / kCurrencyScale) + "." + places;
}

// The julian day numbers of 1 January of year 1 and of 31 December 9999.
constexpr int32_t kFirstDay = 1721426;
constexpr int32_t kLastDay = 5373484;

std::string dateTimeText(const StoredDateTime& value) {
  // A day beyond four-digit years has no CCYYMMDD: marked as a number that does not fit.
  if (value.day < kFirstDay || value.day > kLastDay) return std::string(kDateTimeTextWidth, '*');
  // The day number is a true julian day: no day offset applies to it.
  std::string text = convJulianToDate(double(value.day));
  const int32_t seconds = std::clamp(value.milliseconds, 0, kMillisecondsPerDay - 1) / 1000;
  char time[16];
  std::snprintf(time, sizeof time, "%02d%02d%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text + time;
}

// CCYYMMDD[hhmmss[.z[z[z]]]]; false for any other text or a date or time that does not exist.
bool parseDateTime(std::string_view text, StoredDateTime& out) {
  if (text.size() < 8 || !std::all_of(text.begin(), text.begin() + 8, isDigit)) return false;
  double day = 0;
  if (convDateToJulian(text.substr(0, 8), day) != 0 || day < kFirstDay) return false;
  int32_t milliseconds = 0;
  std::string_view time = text.substr(8);
  if (!time.empty()) {
    if (time.size() < 6 || !std::all_of(time.begin(), time.begin() + 6, isDigit)) return false;
    const auto pair = [&](size_t at) { return (time[at] - '0') * 10 + (time[at + 1] - '0'); };
    const int hours = pair(0), minutes = pair(2), seconds = pair(4);
    if (hours > 23 || minutes > 59 || seconds > 59) return false;
    milliseconds = ((hours * 60 + minutes) * 60 + seconds) * 1000;
    std::string_view fraction = time.substr(6);
    if (!fraction.empty()) {
      if (fraction.front() != '.' || fraction.size() < 2 || fraction.size() > 4 ||
          !std::all_of(fraction.begin() + 1, fraction.end(), isDigit))
        return false;
      int thousandths = 0;
      for (size_t i = 1; i < 4; ++i) thousandths = thousandths * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
      milliseconds += thousandths;
    }
  }
  out.day = int32_t(day);
  out.milliseconds = milliseconds;
  return true;
}

// A date-time's date as the number its CCYYMMDD digits make, as a date
// field's digits read; 0 for no date-time or a day beyond four-digit years.
int64_t dateDigits(const uint8_t* bytes) {
  const StoredDateTime value = binaryDateTime(bytes);
  if (value.day < kFirstDay || value.day > kLastDay) return 0;
  return std::stoll(convJulianToDate(double(value.day)));
}

// A whole number whose digits are a date CCYYMMDD, stored as that date at midnight.
BinaryConversion storeDateDigits(int64_t value, uint8_t* bytes) {
  if (value < 10000101 || value > 99991231) return BinaryConversion::kNoValue;
  StoredDateTime date;
  if (!parseDateTime(std::to_string(value), date)) return BinaryConversion::kNoValue;
  storeBinaryDateTime(date, bytes);
  return BinaryConversion::kDone;
}

}  // namespace

BinaryForm binaryFormOf(char type, uint16_t length) {
  switch (type) {
    case 'I': return length == 4 ? BinaryForm::kInteger : BinaryForm::kNone;
    case 'B': return length == 8 ? BinaryForm::kDouble : BinaryForm::kNone;
    case 'Y': return length == 8 ? BinaryForm::kCurrency : BinaryForm::kNone;
    case 'T': return length == 8 ? BinaryForm::kDateTime : BinaryForm::kNone;
    default: return BinaryForm::kNone;
  }
}

bool binaryFieldEmpty(BinaryForm form, const uint8_t* bytes) {
  if (allBlank(bytes, storedLength(form))) return true;
  return form == BinaryForm::kDateTime && binaryDateTime(bytes).day == 0;
}

double binaryNumber(BinaryForm form, const uint8_t* bytes) {
  if (allBlank(bytes, storedLength(form))) return 0;
  switch (form) {
    case BinaryForm::kInteger: return int32_t(os::load_le32(bytes));
    case BinaryForm::kDouble: return std::bit_cast<double>(os::load_le64(bytes));
    case BinaryForm::kCurrency: return double(storedCurrency(bytes)) / double(kCurrencyScale);
    case BinaryForm::kDateTime: return double(dateDigits(bytes));
    default: return 0;
  }
}

BinaryConversion binaryWhole(BinaryForm form, const uint8_t* bytes, int64_t lowest, int64_t highest, int64_t& out) {
  int64_t whole = 0;
  if (allBlank(bytes, storedLength(form))) {
    whole = 0;
  } else if (form == BinaryForm::kInteger) {
    whole = int32_t(os::load_le32(bytes));
  } else if (form == BinaryForm::kCurrency) {
    whole = storedCurrency(bytes) / kCurrencyScale;  // toward zero
  } else if (form == BinaryForm::kDouble) {
    const double value = std::trunc(binaryNumber(form, bytes));
    // Every double within these bounds converts exactly; NaN fails both tests.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return BinaryConversion::kOverflow;
    whole = int64_t(value);
  } else if (form == BinaryForm::kDateTime) {
    whole = dateDigits(bytes);
  } else {
    return BinaryConversion::kNoValue;
  }
  if (whole < lowest || whole > highest) return BinaryConversion::kOverflow;
  out = whole;
  return BinaryConversion::kDone;
}

BinaryConversion storeBinaryNumber(BinaryForm form, double value, uint8_t* bytes) {
  int64_t whole = 0;
  switch (form) {
    case BinaryForm::kDouble:
      os::store_le64(bytes, std::bit_cast<uint64_t>(value));
      return BinaryConversion::kDone;
    case BinaryForm::kInteger:
      if (!convDoubleToScaled(value, 0, whole)) return BinaryConversion::kOverflow;
      return storeBinaryWhole(form, whole, bytes);
    case BinaryForm::kCurrency:
      if (!convDoubleToScaled(value, kCurrencyPlaces, whole)) return BinaryConversion::kOverflow;
      os::store_le64(bytes, uint64_t(whole));
      return BinaryConversion::kDone;
    case BinaryForm::kDateTime:
      if (!(value >= 10000101 && value <= 99991231) || value != std::trunc(value)) return BinaryConversion::kNoValue;
      return storeDateDigits(int64_t(value), bytes);
    default: return BinaryConversion::kNoValue;
  }
}

BinaryConversion storeBinaryWhole(BinaryForm form, int64_t value, uint8_t* bytes) {
  switch (form) {
    case BinaryForm::kInteger:
      if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return BinaryConversion::kOverflow;
      os::store_le32(bytes, uint32_t(int32_t(value)));
      return BinaryConversion::kDone;
    case BinaryForm::kDouble:
      os::store_le64(bytes, std::bit_cast<uint64_t>(double(value)));
      return BinaryConversion::kDone;
    case BinaryForm::kCurrency: {
      int64_t scaled = 0;
      if (__builtin_mul_overflow(value, kCurrencyScale, &scaled)) return BinaryConversion::kOverflow;
      os::store_le64(bytes, uint64_t(scaled));
      return BinaryConversion::kDone;
    }
    case BinaryForm::kDateTime: return storeDateDigits(value, bytes);
    default: return BinaryConversion::kNoValue;
  }
}

StoredDateTime binaryDateTime(const uint8_t* bytes) {
  if (allBlank(bytes, 8)) return {};
  return {int32_t(os::load_le32(bytes)), int32_t(os::load_le32(bytes + 4))};
}

void storeBinaryDateTime(const StoredDateTime& value, uint8_t* bytes) {
  // No date-time is day 0 and midnight, as other programs write it.
  const bool none = value.day == 0;
  os::store_le32(bytes, uint32_t(value.day));
  os::store_le32(bytes + 4, none ? 0u : uint32_t(value.milliseconds));
}

BinaryConversion storeBinaryDay(double day, uint8_t* bytes) {
  // NaN fails the test as well.
  if (!(day >= kFirstDay && day <= kLastDay)) return BinaryConversion::kOverflow;
  StoredDateTime value;
  value.day = int32_t(day);
  storeBinaryDateTime(value, bytes);
  return BinaryConversion::kDone;
}

size_t binaryTextWidth(BinaryForm form) {
  switch (form) {
    case BinaryForm::kInteger: return kIntegerTextWidth;
    case BinaryForm::kDouble: return kDoubleTextWidth;
    case BinaryForm::kCurrency: return kCurrencyTextWidth;
    case BinaryForm::kDateTime: return kDateTimeTextWidth;
    default: return 0;
  }
}

std::string binaryText(BinaryForm form, const uint8_t* bytes) {
  const size_t width = binaryTextWidth(form);
  if (binaryFieldEmpty(form, bytes)) return std::string(width, ' ');
  switch (form) {
    case BinaryForm::kInteger: return rightAligned(std::to_string(int32_t(os::load_le32(bytes))), width);
    case BinaryForm::kDouble: {
      char text[32];
      const auto result = std::to_chars(text, text + sizeof text, binaryNumber(form, bytes));
      return rightAligned(std::string(text, result.ptr), width);
    }
    case BinaryForm::kCurrency: return rightAligned(currencyText(storedCurrency(bytes)), width);
    case BinaryForm::kDateTime: return dateTimeText(binaryDateTime(bytes));
    default: return {};
  }
}

BinaryConversion storeBinaryText(BinaryForm form, std::string_view text, char decimalSeparator, uint8_t* bytes) {
  text = trimmed(text);
  if (form == BinaryForm::kDateTime) {
    StoredDateTime value;
    if (!text.empty() && !parseDateTime(text, value)) return BinaryConversion::kNoValue;
    storeBinaryDateTime(value, bytes);
    return BinaryConversion::kDone;
  }
  if (text.empty()) return storeBinaryWhole(form, 0, bytes);
  if (form == BinaryForm::kCurrency) {
    // Exact where the text has no exponent: ten-thousandths have no exact double.
    int64_t scaled = 0;
    bool overflow = false;
    if (parseCurrencyDigits(text, decimalSeparator, scaled, overflow)) {
      os::store_le64(bytes, uint64_t(scaled));
      return BinaryConversion::kDone;
    }
    if (overflow) return BinaryConversion::kOverflow;
  }
  double value = 0;
  if (!parseNumber(text, decimalSeparator, value)) return BinaryConversion::kNoValue;
  return storeBinaryNumber(form, value, bytes);
}

}  // namespace mxe::driver
