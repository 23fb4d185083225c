#include "integer_condition.h"

#include "column_nodes.h"
#include "literals.h"
#include "mxe_table.h"
#include "operators.h"
#include "sql_base_table.h"

namespace mxesql {

namespace {

// The value of an integer literal node, read as the comparison reads it.
std::optional<int32_t> literalValue(TExpression* node) {
  const auto* literal = dynamic_cast<const TIntegerLiteral*>(node);
  if (literal == nullptr) return std::nullopt;
  return static_cast<int32_t>(literal->Value);
}

// A column the nodes read as a whole number.
TFieldExpr* integerColumn(TExpression* node) {
  auto* column = dynamic_cast<TFieldExpr*>(node);
  return column != nullptr && column->Table != nullptr && column->GetExprType() == ttInteger ? column : nullptr;
}

}  // namespace

std::optional<IntegerCondition::Comparison> IntegerCondition::comparisonOf(TExpression& node) {
  auto* relation = dynamic_cast<TRelationalOp*>(&node);
  if (relation == nullptr || !relation->Left || !relation->Right) return std::nullopt;
  const std::optional<int32_t> constant = literalValue(relation->Right.get());
  if (!constant || CommonExprType(relation->Left->GetExprType(), ttInteger) != ttInteger) return std::nullopt;
  Comparison part;
  part.relation = relation->Operator;
  part.constant = *constant;
  if (TFieldExpr* column = integerColumn(relation->Left.get())) {
    part.column = column;
    part.nullIsFalse = true;
  } else {
    // Arithmetic with a constant on the right that cannot raise: sums,
    // differences, products, and quotients and remainders by a divisor
    // other than 0 and -1.
    auto* arithmetic = dynamic_cast<TBinaryOp*>(relation->Left.get());
    if (arithmetic == nullptr || arithmetic->Operands.size() != 2 || arithmetic->GetExprType() != ttInteger)
      return std::nullopt;
    const TExprOperator op = arithmetic->Operator;
    const std::optional<int32_t> operand = literalValue(arithmetic->Right());
    TFieldExpr* operandColumn = integerColumn(arithmetic->Left());
    if (!operand || operandColumn == nullptr) return std::nullopt;
    const bool division = op == opDiv || op == opMod;
    if (!(op == opPlus || op == opMinus || op == opMult || division) || (division && (*operand == 0 || *operand == -1)))
      return std::nullopt;
    part.column = operandColumn;
    part.arithmetic = true;
    part.arithmeticOperator = op;
    part.operand = *operand;
  }
  part.table = part.column->Table;
  part.engineTable = dynamic_cast<TMxeTable*>(part.table);
  part.field = part.column->FieldIndex;
  return part;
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
  int32_t value = 0;
  if (!column->NullRow()) {
    if (engineTable != nullptr) {
      if (nullIsFalse && engineTable->GetIsNull(field)) return false;
      value = engineTable->GetAsInteger(field);
    } else {
      if (nullIsFalse && table->GetIsNull(field)) return false;
      value = table->GetAsInteger(field);
    }
  } else if (nullIsFalse) {
    return false;
  }
  if (arithmetic) {
    // As the operator node computes, wrapping like the processor.
    const auto a = static_cast<uint32_t>(value), b = static_cast<uint32_t>(operand);
    switch (arithmeticOperator) {
      case opPlus: value = static_cast<int32_t>(a + b); break;
      case opMinus: value = static_cast<int32_t>(a - b); break;
      case opMult: value = static_cast<int32_t>(a * b); break;
      case opDiv: value /= operand; break;
      default: value %= operand; break;
    }
  }
  switch (relation) {
    case opEq: return value == constant;
    case opNEQ: return value != constant;
    case opLT: return value < constant;
    case opGT: return value > constant;
    case opLTE: return value <= constant;
    default: return value >= constant;
  }
}

}  // namespace mxesql
