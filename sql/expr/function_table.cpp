/*
 * Maps built-in function names to node factories. Each table entry pairs a name with a Factory
 * that takes ownership of the argument list and builds the node. node<> captures fixed constructor
 * extras such as the math kind or date part, while stringKind also passes on the case-sensitivity
 * flag, which only TStringExpression nodes receive. CreateBuiltInFunction scans the table in order
 * and builds with the first name that matches, ignoring case.
 */
#include "function_table.h"

#include <functional>

#include "column_nodes.h"
#include "conditionals.h"
#include "format_functions.h"
#include "math_functions.h"
#include "os/code_page.h"
#include "string_functions.h"

namespace mxesql {
namespace {

using Args = std::unique_ptr<TParameterList>;
using Factory = std::function<ExprPtr(Args, bool)>;

// Several names may share one kind: SUBSTR and SUBSTRING build the same node as COPY, and
// CHARINDEX the same as POS.
struct BuiltIn {
  const char* name;
  Factory make;
};

template <typename Node, typename... Extra>
Factory node(Extra... extra) {
  // The extras are copied into the lambda once, when the table is built, and passed after the
  // arguments on every call; the case flag is ignored.
  return [=](Args args, bool) -> ExprPtr { return std::make_unique<Node>(std::move(args), extra...); };
}

Factory stringKind(TStringKind kind) {
  // Only string kinds forward the caller's case-sensitivity flag to the node.
  return [=](Args args, bool caseSensitive) -> ExprPtr {
    return std::make_unique<TStringExpression>(std::move(args), kind, caseSensitive);
  };
}

// Built on the first call and kept for every later lookup; the order of entries is the order of
// the search.
const std::vector<BuiltIn>& builtIns() {
  static const std::vector<BuiltIn> table = {
      {"LTRIM", stringKind(skLTrim)},
      {"RTRIM", stringKind(skRTrim)},
      {"TRIM", stringKind(skTrim)},
      {"TRUNC", node<TMathExpression>(mkTrunc)},
      {"ROUND", node<TMathExpression>(mkRound)},
      {"ABS", node<TMathExpression>(mkAbs)},
      {"ARCTAN", node<TMathExpression>(mkArcTan)},
      {"COS", node<TMathExpression>(mkCos)},
      {"SIN", node<TMathExpression>(mkSin)},
      {"EXP", node<TMathExpression>(mkExp)},
      {"FRAC", node<TMathExpression>(mkFrac)},
      {"INT", node<TMathExpression>(mkInt)},
      {"LN", node<TMathExpression>(mkLn)},
      {"PI", node<TMathExpression>(mkPi)},
      {"SQR", node<TMathExpression>(mkSqr)},
      {"SQRT", node<TMathExpression>(mkSqrt)},
      {"POWER", node<TMathExpression>(mkPower)},
      {"UPPER", stringKind(skUpper)},
      {"LOWER", stringKind(skLower)},
      {"COPY", stringKind(skCopy)},
      {"SUBSTR", stringKind(skCopy)},
      {"SUBSTRING", stringKind(skCopy)},
      {"POS", stringKind(skPos)},
      {"CHARINDEX", stringKind(skPos)},
      {"LENGTH", stringKind(skLength)},
      {"LEFT", node<TLeftExpr>()},
      {"RIGHT", node<TRightExpr>()},
      {"YEAR", node<TDecodeDateTimeExpr>(dpYear)},
      {"MONTH", node<TDecodeDateTimeExpr>(dpMonth)},
      {"DAY", node<TDecodeDateTimeExpr>(dpDay)},
      {"HOUR", node<TDecodeDateTimeExpr>(dpHour)},
      {"MIN", node<TDecodeDateTimeExpr>(dpMin)},
      {"SEC", node<TDecodeDateTimeExpr>(dpSec)},
      {"MSEC", node<TDecodeDateTimeExpr>(dpMSec)},
      {"FORMATDATETIME", node<TFormatDateTimeExpr>()},
      {"FORMATFLOAT", node<TFormatFloatExpr>()},
      {"FORMAT", node<TFormatExpr>()},
      {"DECODE", node<TDecodeExpr>()},
      {"MINOF", node<TMinMaxOfExpr>(true)},
      {"MAXOF", node<TMinMaxOfExpr>(false)},
      {"SQLLIKE", node<TSQLLikeExpr>(false)},
      {"SQLNOTLIKE", node<TSQLLikeExpr>(true)},
      {"CONTAINS", node<TContainsExpr>(false)},
      {"NOT CONTAINS", node<TContainsExpr>(true)},
      {"LASTIDENTITY", node<TLastIdentityExpr>()},
      {"ASCII", node<TASCIIExpr>()},
  };
  return table;
}

}  // namespace

ExprPtr CreateBuiltInFunction(const std::string& name, std::unique_ptr<TParameterList> args, bool caseSensitive) {
  for (const BuiltIn& entry : builtIns())
    if (os::equalsIgnoringCase(entry.name, name)) return entry.make(std::move(args), caseSensitive);
  return nullptr;
}

}  // namespace mxesql
