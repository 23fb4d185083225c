// A column, or a column followed by a short chain of operations by
// constants (QTY + 1, ID MOD 10, QTY * 2 + 1, PRICE * 1.5 - 3), read per row
// from its table as the expression nodes read it, without walking them: a
// scan's condition and an UPDATE's values read it for every record, and the
// nodes make a virtual call per operand and per literal. Only operations
// that cannot raise are taken.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "column_nodes.h"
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
  bool IsNull() const {
    if (column_->NullRow()) return true;
    return engineTable_ != nullptr ? engineTable_->GetIsNull(field_) : table_->GetIsNull(field_);
  }
  // The value of a ttInteger node and, for the column alone, whether it is
  // null, read together: what IsNull and Integer give.
  int32_t Integer(bool& null) const {
    if (count_ != 0) {
      null = false;
      return Integer();
    }
    return columnInteger(&null);
  }
  // The value of a ttInteger node, as the operator nodes compute it
  // (wrapping like the processor). Inline: a condition reads it per row.
  int32_t Integer() const { return wholeSteps(columnInteger()); }
  // The value as the node reads it as a float, whatever its type: a whole
  // number node computes in whole numbers and converts its result, a float
  // operation reads its operands as floats (the column alone too).
  double Float() const {
    double value = wholeCount_ == 0 ? columnFloat() : static_cast<double>(wholeSteps(columnInteger()));
    for (uint8_t i = wholeCount_; i < count_; ++i) {
      const Step& step = steps_[i];
      switch (step.op) {
        case opPlus: value += step.number; break;
        case opMinus: value -= step.number; break;
        case opMult: value *= step.number; break;
        default: value /= step.number; break;  // opDivide, by a constant other than 0
      }
    }
    return value;
  }

 private:
  // One operation by a constant; the whole-number ones come first, as
  // a float operation's result never goes into a whole-number one.
  struct Step {
    TExprOperator op = opPlus;
    int32_t integer = 0;  // the constant of a whole-number operation
    double number = 0;    // the constant of a float operation
  };
  static constexpr size_t kMostSteps = 4;

  int32_t wholeSteps(int32_t value) const {
    for (uint8_t i = 0; i < wholeCount_; ++i) {
      const Step& step = steps_[i];
      const auto a = static_cast<uint32_t>(value), b = static_cast<uint32_t>(step.integer);
      switch (step.op) {
        case opPlus: value = static_cast<int32_t>(a + b); break;
        case opMinus: value = static_cast<int32_t>(a - b); break;
        case opMult: value = static_cast<int32_t>(a * b); break;
        case opDiv: value /= step.integer; break;  // divisors other than 0 and -1
        default: value %= step.integer; break;     // opMod, likewise
      }
    }
    return value;
  }
  // The column's whole number, and whether it is null when `null` is given
  // (0 then).
  int32_t columnInteger(bool* null = nullptr) const {
    if (column_->NullRow()) {
      if (null != nullptr) *null = true;
      return 0;
    }
    if (engineTable_ != nullptr) return engineTable_->GetWholeNumber(field_, null);
    if (null != nullptr && (*null = table_->GetIsNull(field_))) return 0;
    return table_->GetAsInteger(field_);
  }
  double columnFloat() const {
    if (column_->NullRow()) return 0;
    return engineTable_ != nullptr ? engineTable_->GetAsFloat(field_) : table_->GetAsFloat(field_);
  }
  // Adds the operation `node` to the chain (after those of its left operand).
  bool addStep(TExpression& node);

  TFieldExpr* column_ = nullptr;
  TSQLBaseTable* table_ = nullptr;
  TMxeTable* engineTable_ = nullptr;  // the same table when it is one: its reads are not virtual then
  int32_t field_ = 0;
  TExprType type_ = ttInteger;
  std::array<Step, kMostSteps> steps_{};
  uint8_t count_ = 0;       // operations in steps_
  uint8_t wholeCount_ = 0;  // the whole-number ones among them, first
};

}  // namespace mxesql
