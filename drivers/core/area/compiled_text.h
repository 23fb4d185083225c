// The last expression compiled against a table. A statement compiles its
// condition twice against the same table (tried on the current record, then
// set as the query), and the next statement the same text again: a copy of
// the kept block saves those compiles. The area dies with its table, and a
// table's fields stay as they are while its file is open, so the fields need
// no place in the key; everything else the compile reads does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mxe::driver {

struct CompiledText {
  // What the compile read besides the text and the table's fields.
  struct Reads {
    uint16_t areaNumber = 0;
    uint16_t areaKind = 0;      // STR takes its defaults from the field only in areas of kind 1
    int16_t strWidth = 0;       // STR's defaults otherwise
    int16_t strDecimals = 0;
    char decimalSeparator = 0;  // of number constants
    size_t userFunctions = 0;   // loaded user functions, looked up before the built-in ones
    bool operator==(const Reads&) const = default;
  };

  bool kept = false;
  std::string text;
  Reads reads;
  std::vector<uint8_t> block;  // the code block's bytes
  size_t allocated = 0;        // the block and the spare room behind it, as the compile allocated them
  char resultType = 0;
};

}  // namespace mxe::driver
