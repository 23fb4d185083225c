// The working state of one expression parse: the lexer, and the nodes,
// argument lists and CASE parts that the grammar's values refer to by slot.
// Whatever the grammar has not attached to the result when a parse fails is
// freed with the builder.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "expr_lexer.h"
#include "expression.h"

namespace mxesql {

class TExprParser;

// A value of the expression grammar: slots in the builder, or a token text.
struct ExprSymbol {
  int32_t node;
  int32_t list;
  int32_t cases;
  const std::string* text;  // a token's text, or a qualifier (null: none)
  const std::string* name;  // the name of a qualified name
};

class ExprBuilder {
 public:
  ExprBuilder(TExprParser& parser, std::string_view text) : parser_(parser), lexer_(text) {}

  // The grammar's driver: 0 accepted, 1 failed with ErrorText set.
  int run();
  int lex(ExprSymbol* value);
  void error(const char* message) { ErrorText = message; }

  // Actions; each returns the symbol value of the reduced rule.
  ExprSymbol text(const std::string& t);
  ExprSymbol integerLiteral(const std::string& digits);
  ExprSymbol floatLiteral(const std::string& digits);
  ExprSymbol stringLiteral(const std::string& value, bool hex);
  ExprSymbol booleanLiteral(bool value);
  ExprSymbol parameter(const std::string& name);
  ExprSymbol call(const std::string* qualifier, const std::string& name, ExprSymbol args);
  ExprSymbol cast(ExprSymbol args, TExprType target);
  ExprSymbol castOf(ExprSymbol operand, TExprType target);
  ExprSymbol conditional(ExprSymbol args);
  ExprSymbol between(ExprSymbol value, ExprSymbol low, ExprSymbol high, bool negated);
  ExprSymbol in(ExprSymbol value, ExprSymbol args, bool negated);
  ExprSymbol like(ExprSymbol value, ExprSymbol pattern, ExprSymbol escape, bool negated);
  ExprSymbol unary(TExprOperator op, ExprSymbol operand);
  ExprSymbol binary(TExprOperator op, ExprSymbol left, ExprSymbol right);
  ExprSymbol relational(TExprOperator op, ExprSymbol left, ExprSymbol right);
  ExprSymbol parenthesized(ExprSymbol inner);
  ExprSymbol emptyArgs();
  ExprSymbol firstArg(ExprSymbol arg);
  ExprSymbol nextArg(ExprSymbol list, ExprSymbol arg);
  ExprSymbol whenClause(ExprSymbol condition, ExprSymbol result);
  ExprSymbol nextWhen(ExprSymbol cases, ExprSymbol clause);
  ExprSymbol caseExpr(ExprSymbol cases, ExprSymbol elseValue);
  ExprSymbol none() const { return ExprSymbol{-1, -1, -1, nullptr, nullptr}; }
  ExprSymbol qualifiedName(const std::string* qualifier, const std::string& name);
  void setRoot(ExprSymbol root) { root_ = root; }

  // The node of the accepted text, taken out of its slot.
  ExprPtr takeResult() { return take(root_); }

  std::string ErrorText;
  TExprLexer& Lexer() { return lexer_; }

 private:
  struct CaseParts {
    std::unique_ptr<TParameterList> conditions = std::make_unique<TParameterList>();
    std::unique_ptr<TParameterList> results = std::make_unique<TParameterList>();
  };

  ExprSymbol keep(ExprPtr node, bool complex);
  ExprPtr take(ExprSymbol symbol);
  std::unique_ptr<TParameterList> takeList(ExprSymbol symbol);
  ExprSymbol function(ExprPtr node);

  TExprParser& parser_;
  TExprLexer lexer_;
  std::vector<ExprPtr> nodes_;
  std::vector<std::unique_ptr<TParameterList>> lists_;
  std::vector<std::unique_ptr<CaseParts>> cases_;
  std::deque<std::string> texts_;
  ExprSymbol root_{-1, -1, -1, nullptr, nullptr};
};

}  // namespace mxesql
