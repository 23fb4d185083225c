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

class TTypeCast : public TFunction {
 public:
  TTypeCast(std::unique_ptr<TParameterList> args, TExprType target) : TFunction(std::move(args)), Target(target) {}
  TExprType GetExprType() override { return Target; }
  int32_t GetMaxLen() override { return source()->GetMaxLen(); }
  std::string GetAsString() override { return source()->GetAsString(); }
  bool GetAsBoolean() override { return source()->GetAsBoolean(); }
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  int64_t GetAsLargeInt() override;
  int64_t GetAsCurrency() override;

  TExprType Target;

 private:
  TExpression* source() const { return Param(0, "CAST"); }
};

// The target type of SQLCAST's type token.
TExprType SqlCastTarget(int32_t token);

}  // namespace mxesql
