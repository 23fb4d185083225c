// The platform's BCD record (TBcd) of a currency value, the form in which
// the SQL interface's records and parameters carry amounts: byte 0 the
// precision, byte 1 the sign (bit 7) and the decimal places (bits 0-5),
// then the digits two to a byte, most significant first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vcl {

// The record's size with precision 32.
inline constexpr size_t kBcdSize = 34;

// The record of an amount given times 10000, with precision 32 and 4 places
// (the platform's CurrToBCD with those arguments).
std::string CurrToBCD(int64_t scaled);
// The amount times 10000 of a record of any precision and places (digits
// beyond four places are dropped); false when the bytes are no such record
// or the amount does not fit 64 bits.
bool BCDToCurr(std::string_view bcd, int64_t& scaled);

}  // namespace vcl
