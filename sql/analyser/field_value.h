// A value a statement writes into a field, read in the form the field takes
// and held until it is stored: an UPDATE reads every SET value of a record
// before it writes any field, so that each one sees the record as it was
// (SET A = B, B = A exchanges the two).
#pragma once

#include <cstdint>
#include <string>

#include "sql_utils.h"

namespace mxesql {

class TExpression;
class TSQLBaseTable;

// Memo, blob and picture fields, written as text or bytes.
bool IsLargeObject(uint8_t fieldType);

struct FieldValue {
  bool isNull = true;
  std::string text;
  bool bytes = false;  // the text of a large object is binary data
  double number = 0;
  int64_t integer = 0;
  bool flag = false;
  TGuid guid{};

  FieldValue() = default;
  FieldValue(TSQLBaseTable& table, int32_t field, TExpression& value) { read(table, field, value); }

  // Takes `value` for `field` of `table` in place of what was held; a text
  // keeps the room of the one before, as a value read per record reuses it.
  void read(TSQLBaseTable& table, int32_t field, TExpression& value);
  void setNull() { isNull = true; }

  // A null value clears the field when `nullClears`, else leaves it alone.
  void store(TSQLBaseTable& table, int32_t field, bool nullClears) const;
};

}  // namespace mxesql
