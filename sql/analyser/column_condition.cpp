/*
 * Turns a WHERE tree into comparisons. addComparisons descends AND nodes and passes every other
 * node to comparisonOf, which takes only a relation whose left side is a ColumnArithmetic and
 * whose right side is an integer or float literal. Whole-number relations become a range test;
 * float ones keep their operator and constant. Any refused node makes Of give nothing.
 */
#include "column_condition.h"

#include <limits>

#include "literals.h"
#include "operators.h"

namespace mxesql {

std::optional<ColumnCondition::Comparison> ColumnCondition::comparisonOf(TExpression& node) {
  auto* relation = dynamic_cast<TRelationalOp*>(&node);
  if (relation == nullptr || !relation->Left || !relation->Right) return std::nullopt;
  const auto* whole = dynamic_cast<const TIntegerLiteral*>(relation->Right.get());
  const auto* fraction = dynamic_cast<const TFloatLiteral*>(relation->Right.get());
  if (whole == nullptr && fraction == nullptr) return std::nullopt;
  std::optional<ColumnArithmetic> value = ColumnArithmetic::Of(*relation->Left);
  if (!value) return std::nullopt;
  Comparison comparison{*value};
  // A float left side or a float literal makes the comparison float.
  if (value->Type() != ttInteger || fraction != nullptr) {
    // The relation's common type is float: both sides are read as floats.
    comparison.floating = true;
    comparison.relation = relation->Operator;
    comparison.constant = whole != nullptr ? static_cast<double>(whole->Value) : fraction->Value;
    return comparison;
  }
  const auto constant = static_cast<int32_t>(whole->Value);
  constexpr int32_t kLeast = std::numeric_limits<int32_t>::min(), kMost = std::numeric_limits<int32_t>::max();
  // [low, high], or outside it.
  int32_t low = kLeast, high = kMost;
  bool outside = false;
  switch (relation->Operator) {
    case opEq: low = high = constant; break;
    case opNEQ:
      low = high = constant;
      outside = true;
      break;
    case opLT:
      // With the full range and outside set, inside is always true, so the part never holds.
      if (constant == kLeast) outside = true;  // no whole number: outside them all
      else high = constant - 1;
      break;
    case opGT:
      if (constant == kMost) outside = true;
      else low = constant + 1;
      break;
    case opLTE: high = constant; break;
    default: low = constant; break;  // opGTE
  }
  comparison.low = low;
  // For QTY > 5, low is 6 and span 2147483641; a value of 5 gives 5 - 6 = 4294967295 > span,
  // false, and 6 gives 0, true.
  comparison.span = static_cast<uint32_t>(high) - static_cast<uint32_t>(low);
  comparison.outside = outside;
  return comparison;
}

bool ColumnCondition::addComparisons(TExpression& node) {
  if (auto* chain = dynamic_cast<TBinaryOp*>(&node); chain != nullptr && chain->Operator == opAnd) {
    for (const auto& operand : chain->Operands)
      if (!operand || !addComparisons(*operand)) return false;
    return true;
  }
  std::optional<Comparison> part = comparisonOf(node);
  if (!part) return false;
  (part->floating ? floatParts_ : wholeParts_).push_back(*part);
  return true;
}

std::optional<ColumnCondition> ColumnCondition::Of(TExpression& where) {
  ColumnCondition condition;
  if (!condition.addComparisons(where)) return std::nullopt;
  return condition;
}

}  // namespace mxesql
