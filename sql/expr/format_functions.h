// Formatting and conversion function nodes: FORMATDATETIME, FORMATFLOAT,
// FORMAT and the type casts (CAST ... AS, FLOAT(), INTEGER(), BOOLEAN(),
// SQLCAST). Patterns are interpreted by the engine's own pattern languages.
// A width is where a text column starts; the texts written into it widen it.
#pragma once

#include "expression.h"

namespace mxesql {

class TFormatDateTimeExpr : public TFunction {
 public:
  using TFunction::TFunction;
  TExprType GetExprType() override { return ttString; }
  // The pattern applied to the day number 0.93, not to the row's value.
  int32_t GetMaxLen() override;
  std::string GetAsString() override;
};

class TFormatFloatExpr : public TFunction {
 public:
  using TFunction::TFunction;
  TExprType GetExprType() override { return ttString; }
  int32_t GetMaxLen() override { return 25; }
  std::string GetAsString() override;
};

class TFormatExpr : public TFunction {
 public:
  static constexpr int32_t kFormatValues = 20;
  using TFunction::TFunction;
  TExprType GetExprType() override { return ttString; }
  // The length of its current value.
  int32_t GetMaxLen() override;
  // The pattern and at most kFormatValues values after it.
  std::string GetAsString() override;
};

// A cast reads as its target type. SQLCAST's DATE, DATETIME, CURRENCY and
// GUID read as the text of their value: their declared type is the one a
// result column takes.
class TTypeCast final : public TFunction {
 public:
  TTypeCast(std::unique_ptr<TParameterList> args, TExprType target)
      : TFunction(std::move(args)), Target(target), Declared(target) {}
  TTypeCast(std::unique_ptr<TParameterList> args, TExprType target, TExprType declared)
      : TFunction(std::move(args)), Target(target), Declared(declared) {}
  TExprType GetExprType() override { return Target; }
  int32_t GetMaxLen() override { return source()->GetMaxLen(); }
  std::string GetAsString() override { return source()->GetAsString(); }
  bool GetAsBoolean() override { return source()->GetAsBoolean(); }
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  int64_t GetAsLargeInt() override;
  int64_t GetAsCurrency() override;

  // The declared type when the value already has it, else Target: a cast to
  // the type of its own value (a date AS DATE) passes the value on, where its
  // text would not read back (a date's text is its "yyyymmdd").
  TExprType ValueType();

  TExprType Target, Declared;

 private:
  TExpression* source() const { return Param(0, "CAST"); }
};

// The target type of SQLCAST's type token, and the type the token declares.
TExprType SqlCastTarget(int32_t token);
TExprType SqlCastDeclared(int32_t token);

// The type in which an expression's value is read to be kept: a cast's
// ValueType, any other node's own type.
TExprType ValueTypeOf(TExpression& expression);

}  // namespace mxesql
