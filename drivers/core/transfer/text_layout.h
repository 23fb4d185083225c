// What the writer and the reader of text files agree on: which fields a line
// holds, the delimiting of each kind, the columns of a field in an SDF line
// and the texts of the fields that are not stored as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "area/table_area.h"
#include "mxe_driver.h"
#include "values/binary_fields.h"

namespace mxe::driver {

inline constexpr char kTextEndOfFile = 0x1A;

// Fields that text files leave out: memos, general fields and variable
// fields other than dates (3 bytes) and longs (4 bytes).
inline bool skippedInText(const DbfField& f) {
  return f.type == 'M' || f.type == 'G' || (f.type == 'V' && f.length != 3 && f.length != 4);
}
inline bool isVariableDate(const DbfField& f) { return f.type == 'V' && f.length == 3; }
inline bool isVariableInteger(const DbfField& f) { return f.type == 'V' && f.length == 4; }
inline bool isVariableLong(const DbfField& f) { return f.type == 'V' && f.length == 4; }
inline BinaryForm formOf(const DbfField& f) { return binaryFormOf(f.type, f.length); }
// Fields whose bytes a line cannot take as they are.
bool hasSpecialFields(const TableArea& table);

// The columns a field takes in an SDF line.
size_t sdfColumns(const DbfField& f);

struct Delimited {
  char delimiter = ',';
  bool trim = true;
  bool quote = true;
  bool memoPlaceholder = false;
  // A double quote opens a value that runs to its closing quote.
  bool quoteAware = true;
};
Delimited delimitedFor(const WORKAREA* area, uint16_t kind);

// Where the double quote that closes a quoted value opened before `from`
// stands: the first quote followed by the delimiter or the end of the line.
// Without one, the first quote after `from` (npos when there is none): a
// line of another writer that quotes loosely keeps its values.
size_t closingQuote(std::string_view line, size_t from, char delimiter);

// The text of a binary field: as binaryText, a date-time followed by a point
// and its milliseconds when it has any (whole seconds keep the 14 digits
// other programs read).
std::string binaryFieldText(BinaryForm form, const uint8_t* bytes);

// The text of a 3- or 4-byte variable field: 8 date digits or a decimal integer.
std::string variableText(WORKAREA* area, TableArea& table, size_t index);

std::string_view trimRight(std::string_view s);
std::string_view trimLeft(std::string_view s);
std::string fieldNameOf(const DbfField& f);

}  // namespace mxe::driver
