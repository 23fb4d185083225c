// The subquery predicates of a WHERE clause: x IN (subquery), x NOT IN
// (subquery), x = ANY (subquery) and x = ALL (subquery). The subquery runs
// once, before the scan; its values are never statement text. They are
// gathered once, as the expression model's equality of x with them reads
// them (the type both sides compare in, texts folded as their comparison
// folds them), so that each row of the scan looks x up once instead of
// comparing it with every value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "value_set.h"

namespace mxesql {

class TMemResultSet;
class StatementMemory;

enum class SubqueryKind : int32_t { In = 0, NotIn = 1, Any = 2, All = 3 };

// The rows of one subquery as the WHERE text names them, until the builder
// makes the predicate of the comparison it stands in.
class TSubqueryRowsExpr : public TValueSetExpr {
 public:
  TSubqueryRowsExpr(TMemResultSet* rows, SubqueryKind kind) : rows_(rows), kind_(kind) {}
  bool GetAsBoolean() override;
  // Only "=" takes a subquery; null for every other operator.
  ExprPtr MakePredicate(ExprPtr left, TExprOperator op) override;

 private:
  TMemResultSet* rows_;
  SubqueryKind kind_;
};

class TSubqueryPredicateExpr : public TExpression {
 public:
  // `rows`: the subquery's result (not owned); `left`: the tested value.
  TSubqueryPredicateExpr(TMemResultSet* rows, SubqueryKind kind, ExprPtr left);
  ~TSubqueryPredicateExpr() override;
  TExprType GetExprType() override { return ttBoolean; }
  bool GetIsNull() override { return false; }
  int32_t GetMaxLen() override { return 0; }
  std::string GetAsString() override { return BooleanText(GetAsBoolean()); }
  double GetAsFloat() override { return GetAsBoolean() ? 1 : 0; }
  int32_t GetAsInteger() override { return GetAsBoolean() ? 1 : 0; }
  // IN and = ANY: some row equals; NOT IN: no row equals (also without
  // rows); = ALL: every row equals (also without rows). A null x equals no
  // row, nor does a null row any x.
  bool GetAsBoolean() override;

 private:
  bool numbers() const { return domain_ != ttString && domain_ != ttGuid; }
  // The key under which `node`'s value is gathered and looked up: its
  // reading in the type both sides compare in, a number by its 64 bits (a
  // float's -0 as 0), a text folded to its upper case unless texts compare
  // with case, a GUID by its bytes. False for a value that equals nothing (a
  // float that is no number).
  bool numberKeyOf(TExpression& node, uint64_t& key) const;
  void textKeyOf(TExpression& node, std::string& key) const;
  // Counts the rows of each value, once.
  void gatherValues();
  // The rows of a number, found in a flat table (a slot per value, at most
  // half of them taken): a look-up per record costs one or two slots.
  struct NumberSlot {
    uint64_t Key = 0;
    int32_t Rows = 0;  // 0: empty
  };
  int32_t& rowsOfNumber(uint64_t key);
  int32_t rowsWithNumber(uint64_t key) const;
  void charge(size_t bytes);

  TMemResultSet* rows_;
  SubqueryKind kind_;
  ExprPtr left_;
  ExprPtr value_;  // the subquery's value in its current row
  TExprType domain_ = ttString;
  bool gathered_ = false;
  bool foldCase_ = false;
  std::vector<NumberSlot> numberRows_;
  size_t numberCount_ = 0;
  std::unordered_map<std::string, int32_t> textRows_;
  int32_t rowCount_ = 0;
  // The statement's memory the values take, given back with them.
  std::shared_ptr<StatementMemory> budget_;
  size_t charged_ = 0;
};

}  // namespace mxesql
