/*
 * Turns a WHERE of integer comparisons into ranges. comparisonOf reads one relation whose left
 * side is integer column arithmetic and whose right side is an integer literal, and maps its
 * operator to an inclusive range plus an outside flag. Of accepts one such relation, or an AND
 * chain in which every operand is one, and gives nothing if any part fails.
 */
#include "integer_condition.h"

#include <limits>

#include "literals.h"
#include "operators.h"

namespace mxesql {

std::optional<IntegerCondition::Comparison> IntegerCondition::comparisonOf(TExpression& node) {
  auto* relation = dynamic_cast<TRelationalOp*>(&node);
  if (relation == nullptr || !relation->Left || !relation->Right) return std::nullopt;
  const auto* literal = dynamic_cast<const TIntegerLiteral*>(relation->Right.get());
  if (literal == nullptr) return std::nullopt;
  std::optional<ColumnArithmetic> value = ColumnArithmetic::Of(*relation->Left);
  if (!value || value->Type() != ttInteger) return std::nullopt;
  const auto constant = static_cast<int32_t>(literal->Value);
  constexpr int32_t kLeast = std::numeric_limits<int32_t>::min(), kMost = std::numeric_limits<int32_t>::max();
  // [low, high], or outside it.
  int32_t low = kLeast, high = kMost;
  bool outside = false;
  switch (relation->Operator) {
    case opEq: low = high = constant; break;
    case opNEQ:
      // For <> 5 the range is [5, 5] with span 0, and outside is set, so only 5 fails.
      low = high = constant;
      outside = true;
      break;
    case opLT:
      // The range stays full and outside is set, so no value holds.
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
  // The span is taken in unsigned arithmetic so the full range (2^32 - 1) still fits. For example,
  // QTY > 5 gives low 6 and span INT_MAX - 6.
  return Comparison{*value, low, static_cast<uint32_t>(high) - static_cast<uint32_t>(low), outside};
}

std::optional<IntegerCondition> IntegerCondition::Of(TExpression& where) {
  IntegerCondition condition;
  auto* chain = dynamic_cast<TBinaryOp*>(&where);
  if (chain != nullptr && chain->Operator == opAnd) {
    for (const auto& operand : chain->Operands) {
      // A missing operand fails the whole chain, just as an untranslatable one does.
      std::optional<Comparison> part = operand ? comparisonOf(*operand) : std::nullopt;
      if (!part) return std::nullopt;
      condition.parts_.push_back(*part);
    }
  } else {
    std::optional<Comparison> part = comparisonOf(where);
    if (!part) return std::nullopt;
    condition.parts_.push_back(*part);
  }
  return condition;
}

}  // namespace mxesql
