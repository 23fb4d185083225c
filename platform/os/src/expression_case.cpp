/*
 * Upper-cases bytes with upperByte except inside single- or double-quoted runs; an unclosed quote
 * leaves the rest unchanged.
 */
#include "os/expression_case.h"

#include "os/code_page.h"

namespace os {

std::string upperOutsideQuotes(std::string_view text) {
  std::string out(text);
  char quote = 0;
  for (char& c : out) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else {
      c = char(upperByte(uint8_t(c)));
    }
  }
  return out;
}

}  // namespace os
