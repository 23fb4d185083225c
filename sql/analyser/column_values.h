// Values written into result columns: a value of another column or
// expression takes the type of the column it is written into.
#pragma once

#include "expression.h"
#include "result_field.h"

namespace mxesql {

// Writes `value` into `column` converted to the column's type; a null value
// leaves the column as it is.
void StoreAsColumnType(TqvField& column, TExpression& value);

}  // namespace mxesql
