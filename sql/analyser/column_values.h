// Values written into result columns: a value of another column or
// expression takes the type of the column it is written into.
#pragma once

#include <optional>

#include "column_arithmetic.h"
#include "expression.h"
#include "result_field.h"

namespace mxesql {

// Writes `value` into `column` converted to the column's type; a null value
// leaves the column as it is.
void StoreAsColumnType(TqvField& column, TExpression& value);

// How a scan fills one result column of every row it produces, settled once
// per scan: what the column's value is, its type, and, for a column or a
// column's arithmetic that the result column keeps in its own number type,
// the reader that takes it from the table without the expression nodes.
struct ColumnFill {
  enum Kind : uint8_t {
    kAggregate,     // filled when the groups are finished
    kRecordNumber,  // a memo or blob column: its record's number
    kWholeNumber,   // reader, into a whole-number column
    kFloat,         // reader, into a float column
    kExpression,    // the expression, read as `type`
  };
  Kind kind = kExpression;
  TqvField* field = nullptr;      // the result column
  TExpression* value = nullptr;   // its expression
  TExprType type = ttString;
  std::optional<ColumnArithmetic> reader;
};

}  // namespace mxesql
