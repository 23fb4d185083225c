// A column, or a column followed by a short chain of operations by
// constants or by other columns (QTY + 1, ID MOD 10, QTY * 2 + 1,
// PRICE * 1.5 - 3, QTY * PRICE), read per row from its tables as the
// expression nodes read it, without walking them: a scan's condition, its
// result columns and an UPDATE's values read it for every record, and the
// nodes make a virtual call per operand and per literal. Only operations
// that cannot raise are taken.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "column_nodes.h"
#include "constant_divisor.h"
#include "expr_types.h"
#include "mxe_table.h"

namespace mxesql {

class TExpression;

class ColumnArithmetic {
 public:
  // Nothing when `node` is not of that form. Its types must be settled (it
  // has been read once).
  static std::optional<ColumnArithmetic> Of(TExpression& node);

  // ttInteger or ttFloat, as the node reads.
  TExprType Type() const { return type_; }
  // The column alone, which reads null when the column is; an operation's
  // result never is.
  bool Bare() const { return count_ == 0; }
  bool IsNull() const { return column_.IsNull(); }
  // The value of a ttInteger node and, for the column alone, whether it is
  // null, read together: what IsNull and Integer give.
  int32_t Integer(bool& null) const {
    if (count_ != 0) {
      null = false;
      return Integer();
    }
    return column_.Integer(&null);
  }
  // The value of a ttInteger node, as the operator nodes compute it
  // (wrapping like the processor). Inline: a condition reads it per row.
  int32_t Integer() const { return wholeSteps(column_.Integer()); }
  // The value as the node reads it as a float, whatever its type: a whole
  // number node computes in whole numbers and converts its result, a float
  // operation reads its operands as floats (the column alone too).
  double Float() const {
    double value = wholeCount_ == 0 ? column_.Float() : static_cast<double>(wholeSteps(column_.Integer()));
    for (uint8_t i = wholeCount_; i < count_; ++i) {
      const Step& step = steps_[i];
      const double operand = step.op >= kByColumn ? floatOperand(i) : step.number;
      switch (step.op & ~kByColumn) {
        case opPlus: value += operand; break;
        case opMinus: value -= operand; break;
        case opMult: value *= operand; break;
        default: value /= operand; break;  // opDivide, by a constant other than 0
      }
    }
    return value;
  }

 private:
  // A table column as an operand node reads it: 0 in a null row.
  struct Column {
    TFieldExpr* node = nullptr;
    TSQLBaseTable* table = nullptr;
    TMxeTable* engineTable = nullptr;  // the same table when it is one: its reads are not virtual then
    int32_t field = 0;

    bool IsNull() const {
      if (node->NullRow()) return true;
      return engineTable != nullptr ? engineTable->GetIsNull(field) : table->GetIsNull(field);
    }
    // The whole number, and whether it is null when `null` is given (0 then).
    int32_t Integer(bool* null = nullptr) const {
      if (node->NullRow()) {
        if (null != nullptr) *null = true;
        return 0;
      }
      if (engineTable != nullptr) return engineTable->GetWholeNumber(field, null);
      if (null != nullptr && (*null = table->GetIsNull(field))) return 0;
      return table->GetAsInteger(field);
    }
    double Float() const {
      if (node->NullRow()) return 0;
      return engineTable != nullptr ? engineTable->GetAsFloat(field) : table->GetAsFloat(field);
    }
  };
  // One operation by a constant or a column; the whole-number ones come
  // first, as a float operation's result never goes into a whole-number one.
  struct Step {
    uint8_t op = opPlus;  // the operator, or kByColumn + it when the operand is a column
    int32_t integer = 0;    // the constant of a whole-number operation
    double number = 0;      // the constant of a float operation
    ConstantDivisor divisor;  // the constant of DIV and MOD
  };
  static constexpr size_t kMostSteps = 4;
  static constexpr uint8_t kByColumn = 0x40;  // above every operator code

  // The first step apart from the loop of the others: the usual chain has
  // one step, which then costs no loop.
  int32_t wholeSteps(int32_t value) const {
    if (wholeCount_ == 0) return value;
    value = wholeStep(value, steps_[0]);
    for (uint8_t i = 1; i < wholeCount_; ++i) value = wholeStep(value, steps_[i]);
    return value;
  }
  int32_t wholeStep(int32_t value, const Step& step) const {
    const auto a = static_cast<uint32_t>(value), b = static_cast<uint32_t>(step.integer);
    switch (step.op) {
      case opPlus: return static_cast<int32_t>(a + b);
      case opMinus: return static_cast<int32_t>(a - b);
      case opMult: return static_cast<int32_t>(a * b);
      case opDiv: return step.divisor.Quotient(value);
      case opMod: return step.divisor.Remainder(value);
      default: return byColumn(value, step);
    }
  }
  // A step by a column, apart: the usual operand is a constant, whose loop
  // stays small. Its op is kByColumn + the operator.
  [[gnu::noinline]] int32_t byColumn(int32_t value, const Step& step) const;
  // A float step's column operand, read apart likewise.
  [[gnu::noinline]] double floatOperand(uint8_t step) const { return columns_[step].Float(); }
  // The column `node` is, if it is one of a table with a number type.
  static std::optional<Column> columnOf(TExpression& node);
  // Adds the operation `node` to the chain (after those of its left operand).
  bool addStep(TExpression& node);

  Column column_;
  TExprType type_ = ttInteger;
  std::array<Step, kMostSteps> steps_{};
  std::array<Column, kMostSteps> columns_{};  // the column operands of steps_
  uint8_t count_ = 0;       // operations in steps_
  uint8_t wholeCount_ = 0;  // the whole-number ones among them, first
};

}  // namespace mxesql
