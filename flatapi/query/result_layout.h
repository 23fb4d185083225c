// The shape of a query's result as the SQL engine describes it: the
// structure text (name, type letter and width per column) and where each
// column lies in a record of the record buffer (a flag byte, then a value
// slot whose size the type letter decides). What this side cannot read as a
// value (letters other than C, D, F, N, I, L, T, Y and the blob letters) is
// shown as an empty text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/field_defs.h"

namespace flatapi {

struct ResultColumn {
  std::string name;          // trimmed, as the result names it
  std::string upperName;     // upper-cased, for the structure exports
  char letter = ' ';
  std::string letterText;    // the letter as a text of its own
  int32_t width = 0;         // character columns only; 0 for others
  vcl::TFieldType dataType = vcl::TFieldType::ftString;
  int32_t fieldSize = 0;     // the dataset field's size
  int32_t valueBytes = 0;    // the value slot after the flag byte
  int32_t offset = 0;        // of the flag byte within the record
};

// Reads `fieldCount` columns of three lines each (name, type, width in
// hexadecimal) and lays them out one after another. Throws EVantorQueryError
// when the text is short or damaged, or when the columns need more than
// `recordSize` bytes (a record is never read beyond its end).
std::vector<ResultColumn> ReadResultLayout(std::string_view structure, int32_t fieldCount, int32_t recordSize);

}  // namespace flatapi
