// The layout of a table a server opened, as its answers declare it: the
// field count, the record size and the structure text (five lines per field:
// name, type letter, and width, decimals and 1-based offset in hexadecimal).
// Every client sizes its record buffers, fetch blocks and field arrays from
// these numbers, so they are checked against what a DBF file can hold and
// against each other before anything is sized: a server that declares more
// costs the client an error, never its memory.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// What a server's table answer was refused for; the text says which number.
class EServerTableLayout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A DBF header keeps the record size in 16 bits, its own length in 16 bits
// (32 bytes of table facts, 32 per field, the end mark) and the decimals of
// a field in one byte.
inline constexpr int32_t kMaxDbfRecordSize = 0xFFFF;
inline constexpr int32_t kMaxDbfFieldCount = (0xFFFF - 32 - 1) / 32;
inline constexpr int32_t kMaxDbfDecimals = 0xFF;

// One field as the structure answer gives it.
struct ServerFieldLayout {
  std::string name;  // blanks trimmed
  std::string type;  // the line without its line end
  int32_t width = 0;
  int32_t decimals = 0;
  int32_t offset = 0;  // 0-based in the record image, whose byte 0 is the deletion mark
};

// Refuses a field count or record size no DBF table has.
void CheckServerTableSize(int32_t fieldCount, int32_t recordSize);

// The `fieldCount` fields of a structure answer, each read strictly (numbers
// are hexadecimal digits only) and checked: every field lies inside the
// record, its decimals fit their byte, and the widths with the deletion mark
// add up to the record size. Refuses the sizes first (CheckServerTableSize),
// then an answer with fewer lines than the fields need.
std::vector<ServerFieldLayout> ReadServerStructure(std::string_view text, int32_t fieldCount, int32_t recordSize);

}  // namespace vantor
