// The expression node. Every value a statement computes row by row is a tree
// of nodes that is read, never cached: each read walks the subtree again
// against the current row. A node answers eleven typed reads; what it does
// not define itself comes from the conversions of its type here. A node owns
// its operands and arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "expr_types.h"
#include "sql_utils.h"

namespace mxesql {

class TExpression {
 public:
  virtual ~TExpression() = default;

  virtual TExprType GetExprType() = 0;
  // True when the string form is empty, unless a node knows better.
  virtual bool GetIsNull();
  // False when GetIsNull is false for every row, so that a caller reading
  // the node row after row may leave the question out. Asked once the types
  // of the node's operands are settled (after its first read).
  virtual bool MayBeNull() { return true; }
  // Display or column width in characters.
  virtual int32_t GetMaxLen() = 0;
  virtual std::string GetAsString();
  virtual double GetAsFloat();
  virtual int32_t GetAsInteger();
  virtual int64_t GetAsCurrency();  // value times 10000
  virtual int64_t GetAsLargeInt();
  virtual bool GetAsBoolean();
  virtual TGuid GetAsGuid();
  virtual bool IsMemoField() { return false; }

  // Answer with the widest form instead of the row's value (sizes string columns).
  bool SizingMode = false;
  // The string value is a "<0x...>" binary literal.
  bool IsHexLiteral = false;
};

using ExprPtr = std::unique_ptr<TExpression>;

// A width a node reads from current values (a count, a pattern, its own
// text) on whatever record the tables stand on when it is asked: where a text
// column starts, which the texts written into it widen. At most a text
// column's size; 0 when the values cannot be read there.
int32_t CurrentValueWidth(const std::function<int64_t()>& read);

// The arguments of a function node, owned.
class TParameterList {
 public:
  TParameterList() = default;
  explicit TParameterList(std::vector<ExprPtr> items) : items_(std::move(items)) {}
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TExpression* GetParam(int32_t i) const { return items_.at(static_cast<size_t>(i)).get(); }
  TExprType GetExprType(int32_t i) const { return GetParam(i)->GetExprType(); }
  std::string AsString(int32_t i) const { return GetParam(i)->GetAsString(); }
  double AsFloat(int32_t i) const { return GetParam(i)->GetAsFloat(); }
  int32_t AsInteger(int32_t i) const { return GetParam(i)->GetAsInteger(); }
  int64_t AsLargeInt(int32_t i) const { return GetParam(i)->GetAsLargeInt(); }
  bool AsBoolean(int32_t i) const { return GetParam(i)->GetAsBoolean(); }
  void Add(ExprPtr item) { items_.push_back(std::move(item)); }
  std::vector<ExprPtr>& Items() { return items_; }

 private:
  std::vector<ExprPtr> items_;
};

// Base of every function node: an argument list, which may be absent.
class TFunction : public TExpression {
 public:
  explicit TFunction(std::unique_ptr<TParameterList> args) : Args(std::move(args)) {}
  int32_t ParamCount() const { return Args ? Args->Count() : 0; }
  // Argument i; a missing argument is reported as an error of `function`.
  TExpression* Param(int32_t i, const char* function) const;
  TExpression* GetParam(int32_t i) const { return Args->GetParam(i); }

  std::unique_ptr<TParameterList> Args;
};

// Texts of values as the expression model writes them.
std::string BooleanText(bool value);  // "TRUE" or "FALSE"
std::string FloatText(double value);
std::string DateTimeText(double value);
// Reads a text as a float; on failure as a date-time; else the conversion error.
double TextAsFloat(const std::string& text);

// A node's value read as a number of a given type, whatever the node's own
// type: a number by its value (a float rounded to the currency's four places
// or to a whole number; one the type cannot hold is refused), a truth value
// as 1 or 0, a text as the number it names. A node that chooses among values
// of several types (IF, DECODE, MINOF, MAXOF) reads the chosen one so in the
// type they all fit; a read of a node in its own type is that read itself.
double ValueAsFloat(TExpression& node);
int64_t ValueAsCurrency(TExpression& node);
int64_t ValueAsLargeInt(TExpression& node);
int32_t ValueAsInteger(TExpression& node);

}  // namespace mxesql
