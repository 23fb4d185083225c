// A column, or a column with one operation by a constant (QTY + 1,
// ID MOD 10, PRICE * 2), read per row from its table as the expression
// nodes read it, without walking them: a scan's condition and an UPDATE's
// values read it for every record, and the nodes make a virtual call per
// operand and per literal. Only operations that cannot raise are taken.
#pragma once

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
  bool Bare() const { return !operation_; }
  bool IsNull() const {
    if (column_->NullRow()) return true;
    return engineTable_ != nullptr ? engineTable_->GetIsNull(field_) : table_->GetIsNull(field_);
  }
  // The value of a ttInteger node and, for the column alone, whether it is
  // null, read together: what IsNull and Integer give.
  int32_t Integer(bool& null) const {
    if (operation_) {
      null = false;
      return Integer();
    }
    return columnInteger(&null);
  }
  // The value of a ttInteger node, as the operator node computes it
  // (wrapping like the processor). Inline: a condition reads it per row.
  int32_t Integer() const {
    const int32_t value = columnInteger();
    if (!operation_) return value;
    const auto a = static_cast<uint32_t>(value), b = static_cast<uint32_t>(integerOperand_);
    switch (operator_) {
      case opPlus: return static_cast<int32_t>(a + b);
      case opMinus: return static_cast<int32_t>(a - b);
      case opMult: return static_cast<int32_t>(a * b);
      case opDiv: return value / integerOperand_;
      default: return value % integerOperand_;
    }
  }
  // The value of a ttFloat node.
  double Float() const {
    const double value = columnFloat();
    if (!operation_) return value;
    switch (operator_) {
      case opPlus: return value + floatOperand_;
      case opMinus: return value - floatOperand_;
      default: return value * floatOperand_;
    }
  }

 private:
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

  TFieldExpr* column_ = nullptr;
  TSQLBaseTable* table_ = nullptr;
  TMxeTable* engineTable_ = nullptr;  // the same table when it is one: its reads are not virtual then
  int32_t field_ = 0;
  TExprType type_ = ttInteger;
  bool operation_ = false;
  TExprOperator operator_ = opPlus;
  int32_t integerOperand_ = 0;
  double floatOperand_ = 0;
};

}  // namespace mxesql
