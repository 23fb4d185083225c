// String function nodes: UPPER, LOWER, COPY (SUBSTR, SUBSTRING), POS
// (CHARINDEX), LENGTH, LTRIM, RTRIM, TRIM, LEFT, RIGHT, ASCII and the SQL TRIM
// (SQLTRIM). Argument counts and types of the kind-based functions are
// checked at every read; a failed check raises "Invalid parameter to <NAME>".
#pragma once

#include "expression.h"

namespace mxesql {

enum TStringKind : uint8_t { skUpper, skLower, skCopy, skPos, skLength, skLTrim, skRTrim, skTrim };

class TStringExpression final : public TFunction {
 public:
  // `caseSensitive`: POS compares exactly (the database's setting).
  TStringExpression(std::unique_ptr<TParameterList> args, TStringKind kind, bool caseSensitive)
      : TFunction(std::move(args)), Kind(kind), CaseSensitive(caseSensitive) {}
  TExprType GetExprType() override;
  bool GetIsNull() override;
  int32_t GetMaxLen() override;
  std::string GetAsString() override;
  int32_t GetAsInteger() override;

  TStringKind Kind;
  bool CaseSensitive;

 private:
  void checkArguments();
  const char* name() const;
};

class TLeftExpr : public TFunction {
 public:
  using TFunction::TFunction;
  TExprType GetExprType() override { return ttString; }
  // The value of n (CopyWidth).
  int32_t GetMaxLen() override;
  std::string GetAsString() override;
};

class TRightExpr : public TFunction {
 public:
  using TFunction::TFunction;
  TExprType GetExprType() override { return ttString; }
  // The value of n (CopyWidth).
  int32_t GetMaxLen() override;
  std::string GetAsString() override;
};

class TASCIIExpr : public TFunction {
 public:
  // Raises "ASCII: Incorrect argument" unless there is one string argument.
  explicit TASCIIExpr(std::unique_ptr<TParameterList> args);
  TExprType GetExprType() override { return ttInteger; }
  bool GetIsNull() override { return false; }
  int32_t GetMaxLen() override { return 0; }
  int32_t GetAsInteger() override;
};

class TSQLTrimExpr : public TFunction {
 public:
  using TFunction::TFunction;
  TExprType GetExprType() override { return ttString; }
  int32_t GetMaxLen() override;
  std::string GetAsString() override;
};

// The width of COPY, LEFT and RIGHT: the value of `count` (CurrentValueWidth),
// or the width of the text a LENGTH count measures.
int32_t CopyWidth(TExpression& count);

// COPY's rule: the characters from position `from` (1-based, below 1 counts
// as 1), at most `count` of them.
std::string CopyText(const std::string& text, int32_t from, int32_t count);

}  // namespace mxesql
