// Constant nodes: texts (also hexadecimal binary literals), floats, 32- and
// 64-bit integers, booleans, and a bound value of any type (the value of a
// scalar subquery, evaluated once and bound as a node).
#pragma once

#include "expression.h"
#include "number_range.h"

namespace mxesql {

class TStringLiteral final : public TExpression {
 public:
  TStringLiteral(std::string text, bool isHex) : Value(std::move(text)) { IsHexLiteral = isHex; }
  TExprType GetExprType() override { return ttString; }
  int32_t GetMaxLen() override { return static_cast<int32_t>(Value.size()); }
  std::string GetAsString() override { return Value; }
  bool GetIsNull() override { return Value.empty(); }
  std::string Value;
};

class TFloatLiteral final : public TExpression {
 public:
  // The first '.' of the text stands for the decimal separator.
  explicit TFloatLiteral(const std::string& text);
  explicit TFloatLiteral(double value) : Value(value) {}
  TExprType GetExprType() override { return ttFloat; }
  int32_t GetMaxLen() override { return static_cast<int32_t>(GetAsString().size()); }
  std::string GetAsString() override { return FloatText(Value); }
  bool GetIsNull() override { return false; }
  bool MayBeNull() override { return false; }
  double GetAsFloat() override { return Value; }
  int32_t GetAsInteger() override;
  int64_t GetAsLargeInt() override;
  int64_t GetAsCurrency() override;
  double Value;
};

class TIntegerLiteral final : public TExpression {
 public:
  explicit TIntegerLiteral(int32_t value) : Value(value) {}
  TExprType GetExprType() override { return ttInteger; }
  int32_t GetMaxLen() override { return static_cast<int32_t>(GetAsString().size()); }
  std::string GetAsString() override { return std::to_string(Value); }
  bool GetIsNull() override { return false; }
  bool MayBeNull() override { return false; }
  double GetAsFloat() override { return static_cast<double>(Value); }
  int32_t GetAsInteger() override { return static_cast<int32_t>(Value); }
  int64_t GetAsLargeInt() override { return Value; }
  int64_t GetAsCurrency() override { return Value * 10000; }
  int64_t Value;  // kept sign-extended
};

class TInt64Literal final : public TExpression {
 public:
  explicit TInt64Literal(int64_t value) : Value(value) {}
  TExprType GetExprType() override { return ttLargeInt; }
  int32_t GetMaxLen() override { return static_cast<int32_t>(GetAsString().size()); }
  std::string GetAsString() override { return std::to_string(Value); }
  bool GetIsNull() override { return false; }
  bool MayBeNull() override { return false; }
  double GetAsFloat() override { return static_cast<double>(Value); }
  // A value beyond 32 bits, or beyond currency's range, raises the overflow error.
  int32_t GetAsInteger() override { return CheckedInt32(Value); }
  int64_t GetAsLargeInt() override { return Value; }
  int64_t GetAsCurrency() override { return UnitsAsCurrency(Value); }
  int64_t Value;
};

class TBooleanLiteral final : public TExpression {
 public:
  explicit TBooleanLiteral(bool value) : Value(value) {}
  TExprType GetExprType() override { return ttBoolean; }
  int32_t GetMaxLen() override { return static_cast<int32_t>(GetAsString().size()); }
  std::string GetAsString() override { return BooleanText(Value); }
  bool GetIsNull() override { return false; }
  bool MayBeNull() override { return false; }
  double GetAsFloat() override { return Value ? 1 : 0; }
  int32_t GetAsInteger() override { return Value ? 1 : 0; }
  int64_t GetAsLargeInt() override { return Value ? 1 : 0; }
  int64_t GetAsCurrency() override { return Value ? 10000 : 0; }
  bool GetAsBoolean() override { return Value; }
  bool Value;
};

// A value of any type fixed once, with its null state; reads of other types
// follow the node model's conversions.
class TBoundValue : public TExpression {
 public:
  TBoundValue(TExprType type, bool isNull, std::string text, double number, int64_t integer, bool flag, TGuid guid)
      : Type(type), Null(isNull), Text(std::move(text)), Number(number), Integer(integer), Flag(flag), Guid(guid) {}
  TExprType GetExprType() override { return Type; }
  bool GetIsNull() override { return Null; }
  int32_t GetMaxLen() override { return static_cast<int32_t>(Text.size()); }
  std::string GetAsString() override;
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  int64_t GetAsCurrency() override;
  int64_t GetAsLargeInt() override;
  bool GetAsBoolean() override;
  TGuid GetAsGuid() override;

  TExprType Type;
  bool Null;
  std::string Text;  // string values, and the text form of every other type
  double Number;     // float, date-time
  int64_t Integer;   // integer, large integer, currency (scaled)
  bool Flag;
  TGuid Guid;
};

}  // namespace mxesql
