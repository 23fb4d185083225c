/*
 * Builds the scrambled copy of a text byte by byte, using a shift table indexed by decade.
 */
#include "session/login_scramble.h"

#include <cstdint>

namespace vantor {

std::string LoginScramble(std::string_view text) {
  // Shift of the decades 30-39, 40-49, ... 120-129.
  constexpr int kShift[] = {-25, -15, -35, 5, 25, 45, 65, 85, 105, 125};
  std::string scrambled(text);
  for (char& c : scrambled) {
    const int code = uint8_t(c);
    // The decade index is code / 10 - 3, so 65 picks kShift[3] and becomes 70.
    if (code >= 30 && code <= 129) c = char(uint8_t(code + kShift[code / 10 - 3]));
  }
  return scrambled;
}

}  // namespace vantor
