// Numeric and date function nodes: TRUNC, ROUND, ABS and the float
// functions, ROUNDDEC and TRUNCDEC, the date parts YEAR to MSEC, and NOW.
#pragma once

#include "expression.h"
#include "number_range.h"

namespace mxesql {

enum TMathKind : uint8_t {
  mkTrunc, mkRound, mkAbs, mkArcTan, mkCos, mkExp, mkFrac, mkInt, mkLn, mkPi, mkSin, mkSqr, mkSqrt, mkPower,
};

class TMathExpression : public TFunction {
 public:
  TMathExpression(std::unique_ptr<TParameterList> args, TMathKind kind) : TFunction(std::move(args)), Kind(kind) {}
  TExprType GetExprType() override;
  bool GetIsNull() override { return false; }
  int32_t GetMaxLen() override { return 0; }
  std::string GetAsString() override;
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  int64_t GetAsLargeInt() override;
  int64_t GetAsCurrency() override;

  TMathKind Kind;

 private:
  void checkArguments();
  const char* name() const;
  double argument();
};

class TRoundDecExpr : public TFunction {
 public:
  TRoundDecExpr(std::unique_ptr<TParameterList> args, bool round) : TFunction(std::move(args)), Round(round) {}
  TExprType GetExprType() override { return ttFloat; }
  bool GetIsNull() override { return false; }
  int32_t GetMaxLen() override { return 0; }
  double GetAsFloat() override;
  bool Round;
};

enum TDatePart : uint8_t { dpYear, dpMonth, dpDay, dpHour, dpMin, dpSec, dpMSec };

class TDecodeDateTimeExpr : public TFunction {
 public:
  TDecodeDateTimeExpr(std::unique_ptr<TParameterList> args, TDatePart part) : TFunction(std::move(args)), Part(part) {}
  TExprType GetExprType() override { return ttInteger; }
  bool GetIsNull() override { return false; }
  int32_t GetMaxLen() override { return 0; }
  int32_t GetAsInteger() override;
  TDatePart Part;
};

class TNowExpr : public TFunction {
 public:
  TNowExpr() : TFunction(nullptr) {}
  TExprType GetExprType() override { return ttDateTime; }
  bool GetIsNull() override { return false; }
  int32_t GetMaxLen() override { return 0; }
  // The local date and time of the process clock, read at every evaluation.
  double GetAsFloat() override;
};

// Truncates toward zero into a 64-bit integer; raises the invalid-operation
// error for a value outside its range.
int64_t TruncToInt64(double value);
// Rounds to the nearest 64-bit integer, ties to even; raises the
// invalid-operation error for a value outside its range or not a number.
int64_t RoundToInt64(double value);
// A 32-bit read of a float: rounded as above; a value beyond 32 bits raises
// the overflow error.
inline int32_t RoundToInt32(double value) { return CheckedInt32(RoundToInt64(value)); }

}  // namespace mxesql
