// The working state of one expression parse: the lexer, and the nodes,
// argument lists and CASE parts that the grammar's values refer to by slot.
// Whatever the grammar has not attached to the result when a parse fails is
// freed with the builder. The builder also bounds how deep a tree may nest:
// every read, sizing and freeing of a tree descends it recursively, and a
// chain such as a + b + c ... nests one level per operator.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expr_lexer.h"
#include "expression.h"

namespace mxesql {

class TExprParser;

// The deepest tree a text may build; deeper texts are refused with error 501.
// A read takes up to two frames per level: 8000 levels keep within a
// thread's usual 8 MB stack with room to spare, in a sanitizer build too
// (a chain of 30,000 concatenations overflowed it there).
constexpr int32_t kMaxExpressionDepth = 8000;
// The symbols the grammar's stack holds at most.
constexpr int32_t kExprParserStackDepth = 1048;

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
  ExprBuilder(TExprParser& parser, std::string_view text) : parser_(parser), text_(text), lexer_(text) {}

  // The grammar's driver: 0 accepted, 1 failed with ErrorText set.
  int run();
  // When the whole text is one qualified name (most select columns are one
  // field), builds it through the same actions the grammar takes for it,
  // without lexing and parsing it, and returns true; false with nothing
  // built for any other text.
  bool buildQualifiedName();
  // When the whole text is a column compared with one literal (a name or
  // qualified name, = <> < > <= >=, a number or string), builds it through
  // the actions the grammar takes for it, in the grammar's order, without
  // running the parser, and returns true; false with nothing built for any
  // other text.
  bool buildComparison();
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

  // The node of the accepted text, taken out of its slot; the builder is
  // done, so the slot is not kept for another node.
  ExprPtr takeResult() {
    if (direct_) return std::move(direct_);
    return root_.node < 0 ? nullptr : std::move(nodes_[static_cast<size_t>(root_.node)].node);
  }

  std::string ErrorText;
  TExprLexer& Lexer() { return lexer_; }

 private:
  struct CaseParts {
    std::unique_ptr<TParameterList> conditions = std::make_unique<TParameterList>();
    std::unique_ptr<TParameterList> results = std::make_unique<TParameterList>();
  };

  // A node built from the parts taken since the last node: one level deeper
  // than the deepest of them.
  ExprSymbol keep(ExprPtr node, bool complex);
  ExprPtr take(ExprSymbol symbol);
  // The depth a new node over the parts taken so far has; raises 501 past the bound.
  int32_t depthOfNewNode();
  std::unique_ptr<TParameterList> takeList(ExprSymbol symbol);
  ExprSymbol function(ExprPtr node);
  const std::string* keepText(std::string text);
  // The node of a literal token (kUInt ... kHex) as its action makes it.
  static ExprPtr literalNode(int kind, const std::string& text);
  static ExprPtr integerNode(const std::string& digits);

  TExprParser& parser_;
  std::string_view text_;
  TExprLexer lexer_;
  // A node with the depth of its tree.
  struct NodeSlot {
    ExprPtr node;
    int32_t depth;
  };
  std::vector<NodeSlot> nodes_;
  std::vector<int32_t> freeNodeSlots_;  // slots whose node was taken, for the next ones
  std::vector<std::unique_ptr<TParameterList>> lists_;
  std::vector<std::unique_ptr<CaseParts>> cases_;
  // Depths of the trees in the slots above (a list or CASE: its deepest item).
  std::vector<int32_t> listDepths_, caseDepths_;
  int32_t takenDepth_ = 0;  // the deepest part taken since the last node was kept
  // Texts of tokens and names. Only symbols on the grammar's stack refer to
  // them, two at most each, so the slots are reused in turn once there are
  // enough for a full stack: a long text costs no memory per token. Made on
  // the first text: a text built without the grammar keeps none.
  static constexpr size_t kTextSlots = 2 * kExprParserStackDepth + 16;
  std::optional<std::deque<std::string>> texts_;
  size_t nextText_ = 0;
  ExprSymbol root_{-1, -1, -1, nullptr, nullptr};
  // The result of a text built without the grammar's slots.
  ExprPtr direct_;
};

}  // namespace mxesql
