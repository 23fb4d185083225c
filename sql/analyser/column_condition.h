// A WHERE that compares columns, or columns with a short chain of
// operations by constants, with constants: `QTY > 5`, `ID MOD 10 = 3`,
// `QTY * 2 + 1 > 300`, `PRICE < 200`, and AND chains of such comparisons,
// read per row without walking the expression nodes (column_arithmetic.h).
// It holds for exactly the rows the expression does: whole numbers compare
// as whole numbers, anything with a float as floats; a column compared
// alone is false when null.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "column_arithmetic.h"
#include "expr_types.h"

namespace mxesql {

class TExpression;

class ColumnCondition {
 public:
  // The condition of `where`, or nothing when it is not of that form (then
  // the expression is evaluated as it is). The node types must be settled:
  // it is built once the expression has read its first row.
  static std::optional<ColumnCondition> Of(TExpression& where);

  // The whole-number comparisons first: an AND of comparisons that cannot
  // raise holds or not whatever the order they are asked in.
  bool Holds() const {
    for (const Comparison& part : wholeParts_)
      if (!part.Holds()) return false;
    for (const Comparison& part : floatParts_)
      if (!part.floatHolds()) return false;
    return true;
  }

 private:
  // value relation constant. Whole numbers hold it as the range of values
  // it holds for, or for none of: a test without a branch per relation.
  struct Comparison {
    ColumnArithmetic value;
    bool floating = false;  // compared as floats
    int32_t low = 0;
    uint32_t span = 0;  // high - low
    bool outside = false;
    TExprOperator relation = opEq;  // of floats
    double constant = 0;

    // Inline: a condition asks it for every record.
    bool Holds() const {
      bool null = false;
      const int32_t number = value.Integer(null);
      if (null) return false;
      const bool inside = static_cast<uint32_t>(number) - static_cast<uint32_t>(low) <= span;
      return inside != outside;
    }
    bool floatHolds() const {
      if (value.Bare() && value.IsNull()) return false;
      return NumbersRelate(value.Float(), relation, constant);
    }
  };
  static std::optional<Comparison> comparisonOf(TExpression& node);
  // Adds the comparisons of `node`, an AND chain's own ones too; false when
  // one of them is not of that form.
  bool addComparisons(TExpression& node);
  std::vector<Comparison> wholeParts_, floatParts_;
};

}  // namespace mxesql
