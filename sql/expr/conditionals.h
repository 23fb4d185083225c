// Nodes that choose between values or test them: IF, CASE, DECODE, MINOF and
// MAXOF, ISNULL, and the predicates LIKE, BETWEEN, IN and CONTAINS with their
// negated forms. None of them but ISNULL looks at nulls: a null value takes
// part with the value its node reads for it.
#pragma once

#include "expression.h"

namespace mxesql {

class TConditional : public TFunction {
 public:
  using TFunction::TFunction;
  // The type both values fit, whichever one the condition chooses on a
  // record: their common type, so that an amount with decimals stays one
  // beside a whole number, and a column takes its type from the expression
  // alone. The chosen value is read in it.
  TExprType GetExprType() override;
  bool GetIsNull() override { return chosen()->GetIsNull(); }
  int32_t GetMaxLen() override;
  std::string GetAsString() override;
  double GetAsFloat() override { return ValueAsFloat(*chosen()); }
  int32_t GetAsInteger() override { return ValueAsInteger(*chosen()); }
  int64_t GetAsCurrency() override { return ValueAsCurrency(*chosen()); }
  int64_t GetAsLargeInt() override { return ValueAsLargeInt(*chosen()); }
  bool GetAsBoolean() override { return chosen()->GetAsBoolean(); }
  TGuid GetAsGuid() override;

 private:
  void check();
  TExpression* chosen();
};

class TCaseWhenElseExpr : public TFunction {
 public:
  TCaseWhenElseExpr(std::unique_ptr<TParameterList> conditions, std::unique_ptr<TParameterList> results, ExprPtr elseValue)
      : TFunction(std::move(conditions)), Results(std::move(results)), Else(std::move(elseValue)) {}
  TExprType GetExprType() override;
  int32_t GetMaxLen() override;
  std::string GetAsString() override;
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  int64_t GetAsLargeInt() override;
  bool GetAsBoolean() override;

  std::unique_ptr<TParameterList> Results;
  ExprPtr Else;

 private:
  void check();
  // The result of the first true condition, the ELSE node, or null for none.
  TExpression* chosen();
};

class TDecodeExpr : public TFunction {
 public:
  // Raises "DECODE: Incorrect number of arguments" for none or an odd count.
  explicit TDecodeExpr(std::unique_ptr<TParameterList> args);
  // The type every result and the default fit (see IF).
  TExprType GetExprType() override;
  bool GetIsNull() override { return chosen()->GetIsNull(); }
  int32_t GetMaxLen() override;
  std::string GetAsString() override;
  double GetAsFloat() override { return ValueAsFloat(*chosen()); }
  int32_t GetAsInteger() override { return ValueAsInteger(*chosen()); }
  int64_t GetAsCurrency() override { return ValueAsCurrency(*chosen()); }
  int64_t GetAsLargeInt() override { return ValueAsLargeInt(*chosen()); }
  bool GetAsBoolean() override { return chosen()->GetAsBoolean(); }

 private:
  TExpression* chosen();
};

class TMinMaxOfExpr : public TFunction {
 public:
  // Raises "MINOF, MAXOF: Incorrect number of arguments" without arguments.
  TMinMaxOfExpr(std::unique_ptr<TParameterList> args, bool isMin);
  // The type all the arguments fit (see IF): MINOF(3, 1.5) is 1.5.
  TExprType GetExprType() override;
  int32_t GetMaxLen() override { return 0; }
  // Texts are ordered as the comparisons order them; other types give the
  // text of their extreme value.
  std::string GetAsString() override;
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  int64_t GetAsLargeInt() override;
  int64_t GetAsCurrency() override;
  TGuid GetAsGuid() override;
  bool IsMin;

 private:
  // The first (MINOF) or last (MAXOF) of the arguments' `read` values in the
  // order `compare` gives (below, equal to or above 0).
  template <typename Read, typename Compare>
  auto extreme(Read read, Compare compare);
};

class TISNULLExpr : public TFunction {
 public:
  using TFunction::TFunction;
  TExprType GetExprType() override { return ttBoolean; }
  bool GetIsNull() override { return false; }
  int32_t GetMaxLen() override { return 0; }
  bool GetAsBoolean() override { return GetParam(0)->GetIsNull() == GetParam(1)->GetAsBoolean(); }
};

// The base of the predicates: a boolean node with a negation flag.
class TPredicate : public TFunction {
 public:
  TPredicate(std::unique_ptr<TParameterList> args, bool negated) : TFunction(std::move(args)), Negated(negated) {}
  TExprType GetExprType() override { return ttBoolean; }
  bool GetIsNull() override { return false; }
  int32_t GetMaxLen() override { return 0; }
  bool GetAsBoolean() override { return Test() != Negated; }
  virtual bool Test() = 0;
  bool Negated;
};

class TSQLLikeExpr : public TPredicate {
 public:
  // Compiles the pattern of the second argument, read once now.
  TSQLLikeExpr(std::unique_ptr<TParameterList> args, bool negated);
  bool Test() override;

  struct TLikeItem {
    std::string Text;
    std::string UpperText;
    std::vector<bool> AnyChar;  // '_' at this position
  };
  std::vector<TLikeItem> Pieces;  // the text between unescaped '%'
};

class TBetweenExpr : public TPredicate {
 public:
  using TPredicate::TPredicate;
  bool Test() override;
};

class TSQLInPredicateExpr : public TPredicate {
 public:
  using TPredicate::TPredicate;
  bool Test() override;
};

class TContainsExpr : public TPredicate {
 public:
  using TPredicate::TPredicate;
  bool Test() override;
};

}  // namespace mxesql
