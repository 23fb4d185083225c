// cp1252 text and UTF-16 code units. The configuration files keep their
// enciphered form as UTF-16, and the cipher runs over the code units' bytes,
// so the units are handled raw: no surrogate pairing, no validation.
#pragma once

#include <string>
#include <string_view>

namespace surva {

// Each cp1252 byte becomes the code unit of the character it stands for.
std::u16string ansiToUtf16(std::string_view ansi);

// Each code unit becomes its cp1252 byte; a unit without one becomes '?'.
std::string utf16ToAnsi(std::u16string_view units);

// The code units of UTF-16 little-endian bytes; an odd last byte is dropped.
std::u16string unitsFromLittleEndian(std::string_view bytes);
std::string unitsToLittleEndian(std::u16string_view units);

}  // namespace surva
