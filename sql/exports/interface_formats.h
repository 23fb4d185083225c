// The byte formats of the exported interface: the parameter stream a caller
// writes, the slots of the record buffer and the hexadecimal number fields
// (currency values take the platform's BCD form, vcl/bcd.h). Every length read from a caller's buffer is
// checked against the buffer before it is used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mxesql {

// One entry of a parameter stream, as read.
struct StreamParam {
  std::string Name;
  uint8_t DataType = 0;  // the caller's field-type ordinal (1 string, 3 integer, ...)
  uint8_t Kind = 0;      // 1 input; other kinds carry no value
  bool IsNull = true;
  std::string Data;      // the value's bytes in the caller's native form
};

// Reads the entries of a parameter stream; an entry of a name already read
// updates that parameter. A stream whose lengths do not add up is read as
// far as it goes.
std::vector<StreamParam> ParseParamStream(const char* buffer, int32_t length);

// Upper-case hexadecimal of at least `width` digits.
std::string HexText(uint32_t value, int width);

// Bytes a value of the type letter takes in a record (after its flag byte).
int32_t SlotSize(char letter, int32_t size);

// Milliseconds and ticks of the record and parameter formats: days counted
// with 0001-01-01 as day 1.
inline constexpr int64_t kMsPerDay = 86400000;
inline constexpr int64_t kTicksPerMs = 10000;

}  // namespace mxesql
