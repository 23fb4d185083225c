// A WHERE that compares whole numbers of a column, or of a column with one
// operation by a constant, with constants: `QTY > 5`, `ID MOD 10 = 3`, and
// AND chains of such comparisons, read per row without walking the
// expression nodes (column_arithmetic.h). It holds for exactly the rows the
// expression does: a column compared alone is false when null.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "column_arithmetic.h"

namespace mxesql {

class TExpression;

class IntegerCondition {
 public:
  // The condition of `where`, or nothing when it is not of that form (then
  // the expression is evaluated as it is). The node types must be settled:
  // it is built once the expression has read its first row.
  static std::optional<IntegerCondition> Of(TExpression& where);

  bool Holds() const {
    for (const Comparison& part : parts_)
      if (!part.Holds()) return false;
    return true;
  }

 private:
  // value relation constant, held as the range of values it holds for,
  // or for none of: a test without a branch per relation.
  struct Comparison {
    ColumnArithmetic value;
    int32_t low = 0;
    uint32_t span = 0;  // high - low
    bool outside = false;

    // Inline: a condition asks it for every record.
    bool Holds() const {
      bool null = false;
      const int32_t number = value.Integer(null);
      if (null) return false;
      const bool inside = static_cast<uint32_t>(number) - static_cast<uint32_t>(low) <= span;
      return inside != outside;
    }
  };
  static std::optional<Comparison> comparisonOf(TExpression& node);
  std::vector<Comparison> parts_;
};

}  // namespace mxesql
