#include "integer_condition.h"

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
  return Comparison{*value, relation->Operator, static_cast<int32_t>(literal->Value)};
}

std::optional<IntegerCondition> IntegerCondition::Of(TExpression& where) {
  IntegerCondition condition;
  auto* chain = dynamic_cast<TBinaryOp*>(&where);
  if (chain != nullptr && chain->Operator == opAnd) {
    for (const auto& operand : chain->Operands) {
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

bool IntegerCondition::Comparison::Holds() const {
  if (value.Bare() && value.IsNull()) return false;
  const int32_t number = value.Integer();
  switch (relation) {
    case opEq: return number == constant;
    case opNEQ: return number != constant;
    case opLT: return number < constant;
    case opGT: return number > constant;
    case opLTE: return number <= constant;
    default: return number >= constant;
  }
}

}  // namespace mxesql
