/*
 * Turns values into xBase expression text: texts become delimited literals joined with '+', and
 * doubles become fixed-notation digits.
 */
#include "table/xbase_text.h"

#include <charconv>

namespace vantor::xbase_text {

std::string literal(std::string_view value) {
  // An empty value still needs a literal, because the loop below would produce an empty string.
  if (value.empty()) return "\"\"";
  std::string result;
  size_t start = 0;
  while (start < value.size()) {
    // The longest run from here that lacks one of the two delimiters.
    const size_t withoutDouble = value.find('"', start);
    const size_t withoutSingle = value.find('\'', start);
    const size_t endDouble = withoutDouble == std::string_view::npos ? value.size() : withoutDouble;
    const size_t endSingle = withoutSingle == std::string_view::npos ? value.size() : withoutSingle;
    // Ties pick the double quote. Each step advances because the character at start can be only
    // one of the two delimiters, so the other delimiter's run is non-empty. Example: a"b gives
    // 'a"b'.
    const bool useDouble = endDouble >= endSingle;
    const size_t end = useDouble ? endDouble : endSingle;
    const char delimiter = useDouble ? '"' : '\'';
    if (!result.empty()) result += '+';
    result += delimiter;
    result.append(value.substr(start, end - start));
    result += delimiter;
    start = end;
  }
  return result;
}

std::string number(double value) {
  char text[400];
  // Fixed notation with no precision gives the shortest digits that read back exactly; on error
  // the result falls back to "0".
  auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return error == std::errc() ? std::string(text, end) : std::string("0");
}

}  // namespace vantor::xbase_text
