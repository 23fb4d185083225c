// A WHERE that compares whole numbers of one column with constants, read
// per row without walking the expression nodes: `QTY > 5`, `ID MOD 10 = 3`,
// and AND chains of such comparisons. A scan or an UPDATE asks it for every
// record, and the nodes would make a virtual call per operand and per
// literal on each. It reads the column as the nodes do (null while its table
// supplies a null row, the table's own whole-number read otherwise), so it
// holds for exactly the rows the expression does.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "expr_types.h"

namespace mxesql {

class TExpression;
class TFieldExpr;
class TMxeTable;
class TSQLBaseTable;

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
  // column [arithmetic constant] relation constant
  struct Comparison {
    TFieldExpr* column = nullptr;
    TSQLBaseTable* table = nullptr;
    TMxeTable* engineTable = nullptr;  // the same table when it is one: its reads are not virtual then
    int32_t field = 0;
    bool nullIsFalse = false;  // the column stands alone: a null column compares as nothing
    bool arithmetic = false;  // column arithmetic operand, before the comparison
    TExprOperator arithmeticOperator = opPlus;
    int32_t operand = 0;
    TExprOperator relation = opEq;
    int32_t constant = 0;

    bool Holds() const;
  };
  static std::optional<Comparison> comparisonOf(TExpression& node);
  std::vector<Comparison> parts_;
};

}  // namespace mxesql
