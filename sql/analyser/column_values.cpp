/*
 * Converts an expression's value into a result column's own type, reading it through the getter
 * that matches the column's DataType; a null value writes nothing.
 */
#include "column_values.h"

namespace mxesql {

void StoreAsColumnType(TqvField& column, TExpression& value) {
  if (value.GetIsNull()) return;
  switch (column.DataType) {
    case dtString: column.SetAsString(value.GetAsString()); break;
    case dtCurrency: column.SetAsCurrency(value.GetAsCurrency()); break;
    case dtLargeInt: column.SetAsLargeInt(value.GetAsLargeInt()); break;
    case dtInteger: column.SetAsInteger(value.GetAsInteger()); break;
    case dtBoolean: column.SetAsBoolean(value.GetAsBoolean()); break;
    case dtGuid: column.SetAsGuid(value.GetAsGuid()); break;
    // Every column type not listed above takes the value as a float.
    default: column.SetAsFloat(value.GetAsFloat()); break;
  }
}

}  // namespace mxesql
