/*
 * Builds a ColumnArithmetic by walking an expression's left operands down to a number column, then
 * turning each binary operation above it into one Step, innermost first. A step's right operand is
 * an integer literal, a float literal or another number column. Of starts the walk and gives
 * nothing if any node is refused. byColumn is the out-of-line evaluator for whole-number steps
 * whose operand is a column.
 */
#include "column_arithmetic.h"

#include "literals.h"
#include "operators.h"

namespace mxesql {

// Only a field bound to a table and typed integer or float is taken; engineTable stays null when
// the table is not a TMxeTable.
std::optional<ColumnArithmetic::Column> ColumnArithmetic::columnOf(TExpression& node) {
  auto* column = dynamic_cast<TFieldExpr*>(&node);
  if (column == nullptr || column->Table == nullptr) return std::nullopt;
  const TExprType type = column->GetExprType();
  if (type != ttInteger && type != ttFloat) return std::nullopt;
  return Column{column, column->Table, dynamic_cast<TMxeTable*>(column->Table), column->FieldIndex};
}

bool ColumnArithmetic::addStep(TExpression& node) {
  if (std::optional<Column> column = columnOf(node)) {
    column_ = *column;
    type_ = column->node->GetExprType();
    return true;
  }
  auto* operation = dynamic_cast<TBinaryOp*>(&node);
  // The left side is added first, so steps land in evaluation order; the count is checked after
  // that recursion, capping the chain at kMostSteps.
  if (operation == nullptr || operation->Operands.size() != 2 || !addStep(*operation->Left()) || count_ == kMostSteps)
    return false;
  const TExprType left = type_, type = operation->GetExprType();
  const auto* whole = dynamic_cast<const TIntegerLiteral*>(operation->Right());
  const auto* fraction = dynamic_cast<const TFloatLiteral*>(operation->Right());
  Step step;
  const TExprOperator op = operation->Operator;
  step.op = op;
  if (whole == nullptr && fraction == nullptr) {
    // A column operand: no quotient, which raises for a divisor of 0.
    std::optional<Column> column = columnOf(*operation->Right());
    if (!column || !(op == opPlus || op == opMinus || op == opMult)) return false;
    // A whole-number operation cannot take a float column, as it would read it as an integer.
    if (type == ttInteger && column->node->GetExprType() != ttInteger) return false;
    columns_[count_] = *column;
  }
  // Once a float step is taken, type_ is ttFloat, so a later whole-number step fails the left
  // check below; this keeps whole steps first, as Float and wholeSteps rely on.
  if (type == ttInteger) {
    // Sums, differences and products; quotients and remainders by a
    // constant divisor other than 0 (which raises), -1 (which wraps apart)
    // and the smallest number (whose magnitude has no 32-bit form).
    if (left != ttInteger || fraction != nullptr) return false;
    if (whole != nullptr) step.integer = static_cast<int32_t>(whole->Value);
    const bool division = op == opDiv || op == opMod;
    if (!(op == opPlus || op == opMinus || op == opMult || division) ||
        (division && !ConstantDivisor::Takes(step.integer)))
      return false;
    if (division) step.divisor = ConstantDivisor(step.integer);
    ++wholeCount_;
  } else if (type == ttFloat) {
    // The operands read as floats: sums, differences, products and
    // quotients by a divisor other than 0 (which raises).
    if (whole != nullptr) step.number = static_cast<double>(whole->Value);
    else if (fraction != nullptr) step.number = fraction->Value;
    // A quotient by a column is refused, since its divisor could be 0 in some row.
    if (!(op == opPlus || op == opMinus || op == opMult ||
          (op == opDivide && columns_[count_].node == nullptr && step.number != 0)))
      return false;
  } else {
    return false;
  }
  // Marking the op sends wholeStep to its default branch and Float to floatOperand.
  if (columns_[count_].node != nullptr) step.op = static_cast<uint8_t>(kByColumn + step.op);
  steps_[count_++] = step;
  type_ = type;
  return true;
}

int32_t ColumnArithmetic::byColumn(int32_t value, const Step& step) const {
  const auto a = static_cast<uint32_t>(value);
  // The step's index, taken from its place in steps_, finds its column operand.
  const auto b = static_cast<uint32_t>(columns_[static_cast<size_t>(&step - steps_.data())].Integer());
  switch (step.op & ~kByColumn) {
    // Unsigned sums wrap like the processor: 2147483647 + 1 gives -2147483648.
    case opPlus: return static_cast<int32_t>(a + b);
    case opMinus: return static_cast<int32_t>(a - b);
    default: return static_cast<int32_t>(a * b);  // opMult
  }
}

std::optional<ColumnArithmetic> ColumnArithmetic::Of(TExpression& node) {
  ColumnArithmetic value;
  if (!value.addStep(node)) return std::nullopt;
  return value;
}

}  // namespace mxesql
