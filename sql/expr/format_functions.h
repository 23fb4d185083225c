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

// A cast reads as its target type. SQLCAST's CURRENCY, DATE and DATETIME are
// values of their type (an amount, a day, a moment): they compare, compute
// and aggregate by their value, and are written as the text of it. Its GUID
// reads as the text of its value, its declared type the one a result column
// takes.
class TTypeCast final : public TFunction {
 public:
  TTypeCast(std::unique_ptr<TParameterList> args, TExprType target)
      : TFunction(std::move(args)), Target(target), Declared(target) {}
  TTypeCast(std::unique_ptr<TParameterList> args, TExprType target, TExprType declared)
      : TFunction(std::move(args)), Target(target), Declared(declared) {}
  TExprType GetExprType() override { return Target; }
  int32_t GetMaxLen() override { return source()->GetMaxLen(); }
  std::string GetAsString() override;
  bool GetAsBoolean() override { return source()->GetAsBoolean(); }
  // A value read in another type than the target is the target's value read
  // so (a DOUBLE read as an amount keeps its decimals to the fourth place).
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  int64_t GetAsLargeInt() override;
  int64_t GetAsCurrency() override;

  // The declared type when the value already has it, else Target: a cast to
  // the type of its own value (a GUID AS GUID) passes the value on.
  TExprType ValueType();

  TExprType Target, Declared;
  // A DATE: the value is its day, the time of day dropped.
  bool WholeDays = false;
  // A CHARACTER(n) or VARCHAR(n): the text is cut to its first n characters.
  int32_t TextLimit = 0;

 private:
  TExpression* source() const { return Param(0, "CAST"); }
  // The moment of a DATE or DATETIME cast; refuses one outside the calendar
  // of years 1 to 9999, which no date column holds.
  double moment();
};

// The target type of SQLCAST's type token, and the type the token declares.
TExprType SqlCastTarget(int32_t token);
TExprType SqlCastDeclared(int32_t token);

// The type in which an expression's value is read to be kept: a cast's
// ValueType, any other node's own type.
TExprType ValueTypeOf(TExpression& expression);

}  // namespace mxesql
