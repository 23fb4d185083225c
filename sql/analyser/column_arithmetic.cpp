#include "column_arithmetic.h"

#include "literals.h"
#include "operators.h"

namespace mxesql {

bool ColumnArithmetic::addStep(TExpression& node) {
  if (auto* column = dynamic_cast<TFieldExpr*>(&node)) {
    if (column->Table == nullptr) return false;
    type_ = column->GetExprType();
    if (type_ != ttInteger && type_ != ttFloat) return false;
    column_ = column;
    table_ = column->Table;
    engineTable_ = dynamic_cast<TMxeTable*>(column->Table);
    field_ = column->FieldIndex;
    return true;
  }
  auto* operation = dynamic_cast<TBinaryOp*>(&node);
  if (operation == nullptr || operation->Operands.size() != 2 || !addStep(*operation->Left()) || count_ == kMostSteps)
    return false;
  const TExprType left = type_, type = operation->GetExprType();
  const auto* whole = dynamic_cast<const TIntegerLiteral*>(operation->Right());
  const auto* fraction = dynamic_cast<const TFloatLiteral*>(operation->Right());
  Step step;
  step.op = operation->Operator;
  if (type == ttInteger) {
    // Sums, differences and products; quotients and remainders by a
    // divisor other than 0 (which raises) and -1 (which wraps apart).
    if (left != ttInteger || whole == nullptr) return false;
    step.integer = static_cast<int32_t>(whole->Value);
    const bool division = step.op == opDiv || step.op == opMod;
    if (!(step.op == opPlus || step.op == opMinus || step.op == opMult || division) ||
        (division && (step.integer == 0 || step.integer == -1)))
      return false;
    ++wholeCount_;
  } else if (type == ttFloat) {
    // The operands read as floats: sums, differences, products and
    // quotients by a divisor other than 0 (which raises).
    if (whole != nullptr) step.number = static_cast<double>(whole->Value);
    else if (fraction != nullptr) step.number = fraction->Value;
    else return false;
    if (!(step.op == opPlus || step.op == opMinus || step.op == opMult || (step.op == opDivide && step.number != 0)))
      return false;
  } else {
    return false;
  }
  steps_[count_++] = step;
  type_ = type;
  return true;
}

std::optional<ColumnArithmetic> ColumnArithmetic::Of(TExpression& node) {
  ColumnArithmetic value;
  if (!value.addStep(node)) return std::nullopt;
  return value;
}

}  // namespace mxesql
