// Compiling and reading expressions in the tests: a statement scope with
// parameters and the database case setting, and one call that compiles a
// text and reads its type and text (or the error it raised).
#pragma once

#include <memory>
#include <string>

#include "errors.h"
#include "expr_parser.h"
#include "os/code_page.h"
#include "params.h"
#include "sort_list.h"

namespace mxesql::testing {

class TestScope : public ExprScope {
 public:
  TSQLBaseTable* FindTableByName(const std::string& name) override {
    return table != nullptr && os::equalsIgnoringCase(name, tableName) ? table : nullptr;
  }
  TMemResultSet* ColumnResultSet() override { return nullptr; }
  bool IsTableListed(const TSQLBaseTable*) override { return false; }
  TKdbParam* ParamByName(const std::string& name) override { return params.ParamByName(name); }
  bool FindUserFunction(const std::string&, UserFunctionInfo&) override { return false; }
  bool AcceptUserFunction(const std::string&, TParameterList*) override { return false; }
  UserValue EvaluateUserFunction(const std::string&, TParameterList*) override { return {}; }
  bool CaseSensitiveDatabase() override { return caseSensitive; }
  std::unique_ptr<TExpression> BoundValue(const std::string&, const std::string&) override { return nullptr; }

  TKdbParams params;
  bool caseSensitive = false;
  TSQLBaseTable* table = nullptr;
  std::string tableName = "T";
};

struct Evaluated {
  bool compiled = false;
  std::string type;   // the type's name in messages
  std::string text;   // the value's text, or the error of a read
  std::string error;  // the error of the compilation or the read
};

// Compiles `text` (with `scope`, which may be null) and reads its type and text.
inline Evaluated evaluate(const std::string& text, ExprScope* scope = nullptr) {
  Evaluated out;
  TExprParser parser(scope, nullptr);
  try {
    parser.ParseExpression(text);
    out.compiled = true;
  } catch (const std::exception& e) {
    out.error = e.what();
    return out;
  }
  try {
    TExpression* node = parser.Result();
    out.type = ExprTypeName(node->GetExprType());
    out.text = node->GetAsString();
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

// Keeps the errors the engine reports from reaching a message box.
inline void quietErrors() {
  TErrList::instance().Reset();
  TErrList::instance().Callback = [](int32_t, const char*, const char*, int32_t) -> int32_t { return 0; };
}

}  // namespace mxesql::testing
