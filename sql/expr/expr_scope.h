// What the expression parser and its column, parameter and user-function
// nodes need of the statement they belong to. The statement layer above
// implements it; a parser without a scope resolves no name to a column,
// parameter or user function.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "expr_types.h"

namespace mxesql {

class TSQLBaseTable;
class TMemResultSet;
class TKdbParam;
class TParameterList;
class TExpression;

struct UserFunctionInfo {
  TExprType ResultType = ttString;
  int32_t MaxLen = 0;
};

// The value of a user function: null, a number or a text.
struct UserValue {
  enum Kind { Null, Number, Text } kind = Null;
  double number = 0;
  std::string text;
};

class ExprScope {
 public:
  virtual ~ExprScope() = default;
  // The FROM table whose name or alias is `name`; null when none.
  virtual TSQLBaseTable* FindTableByName(const std::string& name) = 0;
  // The result set whose columns a join statement's expressions read by
  // qualified name, or null when names resolve to table columns.
  virtual TMemResultSet* ColumnResultSet() = 0;
  // True while the table supplies a null row (an outer join without match).
  virtual bool IsTableListed(const TSQLBaseTable* table) = 0;
  // Set while the scope knows that no table supplies a null row, so that
  // the column reads of every row need not ask IsTableListed.
  bool NoNullRows = false;
  // The statement's parameter of that name; raises when there is none.
  virtual TKdbParam* ParamByName(const std::string& name) = 0;
  // The registered user function of that name (ignoring case).
  virtual bool FindUserFunction(const std::string& name, UserFunctionInfo& info) = 0;
  // Whether the function takes these arguments.
  virtual bool AcceptUserFunction(const std::string& name, TParameterList* args) = 0;
  virtual UserValue EvaluateUserFunction(const std::string& name, TParameterList* args) = 0;
  // The database's case setting, read by POS when it is built.
  virtual bool CaseSensitiveDatabase() = 0;
  // A node the statement binds to a qualified name of its own (a value it
  // computed once, such as a scalar subquery's); null for ordinary names.
  virtual std::unique_ptr<TExpression> BoundValue(const std::string& qualifier, const std::string& name) = 0;
};

}  // namespace mxesql
