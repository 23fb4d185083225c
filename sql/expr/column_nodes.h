// Nodes that read the statement's data: a table column, a result-set column,
// a parameter, a user function and LASTIDENTITY. A table column reads as
// null while its table supplies a null row.
#pragma once

#include "expr_scope.h"
#include "expression.h"

namespace mxesql {

class TSQLBaseTable;
class TqvField;
class TKdbParam;

class TFieldExpr final : public TFunction {
 public:
  // `qualifier` and `name`: the reference as written, upper-cased. They are
  // kept as texts, not as argument nodes: a column reference is the most
  // frequent node, and its names are only ever read back as texts.
  TFieldExpr(std::string qualifier, std::string name, TSQLBaseTable* table, int32_t fieldIndex, ExprScope* scope,
             bool sizing);
  TExprType GetExprType() override;
  bool GetIsNull() override;
  int32_t GetMaxLen() override;
  std::string GetAsString() override;
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  int64_t GetAsCurrency() override;
  int64_t GetAsLargeInt() override;
  bool GetAsBoolean() override;
  TGuid GetAsGuid() override;
  bool IsMemoField() override;

  // True while the column's table supplies a null row (an outer join
  // without a match): the column then reads as null, 0 and empty.
  bool NullRow() const { return Scope != nullptr && !Scope->NoNullRows && Scope->IsTableListed(Table); }

  TSQLBaseTable* Table;
  int32_t FieldIndex;
  ExprScope* Scope;
  bool Sizing;

 private:
  bool nullRow() const { return NullRow(); }
  uint8_t fieldType() const;

 public:
  std::string Qualifier, Name;
};

class TResultSetFieldExpr : public TFunction {
 public:
  explicit TResultSetFieldExpr(TqvField* field) : TFunction(nullptr), Field(field) {}
  TExprType GetExprType() override;
  bool GetIsNull() override;
  int32_t GetMaxLen() override;
  std::string GetAsString() override;
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  int64_t GetAsCurrency() override;
  int64_t GetAsLargeInt() override;
  bool GetAsBoolean() override;
  TGuid GetAsGuid() override;
  TqvField* Field;
};

class TExplicitParamExpr final : public TExpression {
 public:
  TExplicitParamExpr(ExprScope* scope, TKdbParam* param) : Scope(scope), Param(param) {}
  TExprType GetExprType() override;
  bool GetIsNull() override;
  int32_t GetMaxLen() override { return 0; }
  std::string GetAsString() override;
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  int64_t GetAsCurrency() override;
  int64_t GetAsLargeInt() override;
  bool GetAsBoolean() override;

  ExprScope* Scope;
  TKdbParam* Param;
};

class TExfunctionsExpr : public TFunction {
 public:
  TExfunctionsExpr(std::unique_ptr<TParameterList> args, ExprScope* scope, std::string name, TExprType resultType,
                   int32_t maxLen, bool sizing)
      : TFunction(std::move(args)), Scope(scope), Name(std::move(name)), ResultType(resultType), MaxLen(maxLen),
        Sizing(sizing) {}
  TExprType GetExprType() override { return ResultType; }
  int32_t GetMaxLen() override { return MaxLen; }
  std::string GetAsString() override;
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  bool GetAsBoolean() override;

  ExprScope* Scope;
  std::string Name;
  TExprType ResultType;
  int32_t MaxLen;
  bool Sizing;
};

class TLastIdentityExpr : public TFunction {
 public:
  // Raises "Parameter(s) invalid for function" (519) unless the one argument is a column.
  explicit TLastIdentityExpr(std::unique_ptr<TParameterList> args);
  TExprType GetExprType() override { return Type; }
  int32_t GetMaxLen() override { return 0; }
  std::string GetAsString() override;
  int32_t GetAsInteger() override;
  int64_t GetAsLargeInt() override;

  TExprType Type = ttString;
  TSQLBaseTable* Table = nullptr;
  int32_t FieldIndex = -1;
};

// The expression type of a parameter's data type code.
TExprType ParamExprType(uint8_t dataType);

}  // namespace mxesql
