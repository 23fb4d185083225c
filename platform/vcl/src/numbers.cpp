/*
 * Converts between numbers and text under a TFormatSettings. Parsing trims blanks and tabs,
 * accepts one leading plus and requires the whole text to be consumed. Formatting swaps the point
 * for the decimal separator. FormatFloat adds digit grouping on top of FloatToFixedText.
 */
#include "vcl/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vcl {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string FloatToStr(double value, const TFormatSettings& settings) {
  char text[64];
  // Fifteen significant digits in general format print 0.1 as "0.1". If to_chars fails, the result
  // is empty.
  auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  std::string result(text, error == std::errc() ? end : text);
  for (char& c : result) {
    if (c == '.') c = settings.DecimalSeparator;
    if (c == 'e') c = 'E';
  }
  // "1.5E+20" reads as "1.5E20" in the program's texts.
  if (size_t plus = result.find("E+"); plus != std::string::npos) result.erase(plus + 1, 1);
  return result;
}

std::string FloatToFixedText(double value, int decimals) {
  char text[400];
  auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
  std::string result(text, error == std::errc() ? end : text);
  // Any negative result made only of zeros and a point loses its sign; e.g. -0.001 with two
  // decimals prints "-0.00" and becomes "0.00".
  if (result == "-0" || (result.starts_with("-0.") && result.find_first_not_of("0.", 1) == std::string::npos))
    result.erase(0, 1);  // no negative zero in a record
  return result;
}

std::string FormatFloat(std::string_view format, double value, const TFormatSettings& settings) {
  // Only the 0 and # characters right after the first point count as decimals, and a comma before
  // the point turns on grouping. E.g. "#,##0.00" gives 2 grouped decimals, so 1234567.891 becomes
  // 1,234,567.89 with the settings' separators.
  const size_t point = format.find('.');
  int decimals = 0;
  if (point != std::string_view::npos) {
    for (size_t i = point + 1; i < format.size() && (format[i] == '0' || format[i] == '#'); ++i) ++decimals;
  }
  const bool groups = format.substr(0, point).find(',') != std::string_view::npos;
  std::string fixed = FloatToFixedText(value, decimals);
  const size_t dot = fixed.find('.');
  std::string whole = fixed.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : fixed.substr(dot + 1);
  if (groups) {
    const bool negative = !whole.empty() && whole[0] == '-';
    std::string digits = negative ? whole.substr(1) : whole;
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
      // A separator goes before a digit when the count of digits left is a multiple of 3; with 7
      // digits that is before index 1 and index 4.
      if (i > 0 && (digits.size() - i) % 3 == 0) grouped += settings.ThousandSeparator;
      grouped += digits[i];
    }
    whole = negative ? "-" + grouped : grouped;
  }
  return fraction.empty() ? whole : whole + settings.DecimalSeparator + fraction;
}

bool TryStrToInt(std::string_view text, int64_t& result) {
  text = TrimBlanks(text);
  // The plus is removed before the empty check, so "+" alone fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  // The end check rejects text left after the number, e.g. "4 2".
  return error == std::errc() && end == text.data() + text.size();
}

bool TryStrToFloat(std::string_view text, double& result, const TFormatSettings& settings) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  std::string normal(text);
  // The decimal separator becomes '.', and thousand separators are not accepted, so "1.234,5"
  // fails under comma settings.
  for (char& c : normal) {
    if (c == settings.DecimalSeparator) c = '.';
    else if (c == '.') return false;  // a point that is not the separator
  }
  auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), result);
  // Refuses infinity and NaN texts, and an out-of-range value sets an error.
  return error == std::errc() && end == normal.data() + normal.size() && std::isfinite(result);
}

}  // namespace vcl
