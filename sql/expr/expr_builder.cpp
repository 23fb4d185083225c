/*
 * Turns parsed SQL expression text into a tree of expression nodes. The grammar's actions pass
 * ExprSymbol values whose indexes point into the builder's node slots, argument lists and CASE
 * parts. keep stores a new node and take moves one out and frees its slot for reuse, so an action
 * takes its children before it keeps itself. Each slot also holds a depth: take records the
 * deepest child taken, and the next keep makes the new node one level deeper, raising an error
 * past kMaxExpressionDepth. buildQualifiedName and buildComparison handle a bare name and a name
 * compared with a literal without running the grammar, and call resolves every name.
 */
#include "expr_builder.h"

#include <algorithm>
#include <utility>

#include "column_nodes.h"
#include "conditionals.h"
#include "errors.h"
#include "expr_parser.h"
#include "format_functions.h"
#include "function_table.h"
#include "literals.h"
#include "tokens.h"
#include "node_cast.h"
#include "math_functions.h"
#include "number_text.h"
#include "operators.h"
#include "os/code_page.h"
#include "result_set.h"
#include "shared_column.h"
#include "sql_base_table.h"
#include "string_functions.h"
#include "value_set.h"

namespace mxesql {
namespace {

// Error codes passed to RaiseQueryError by the checks below; kErrExpressionSyntax also reports
// nesting past kMaxExpressionDepth.
constexpr int32_t kErrTrimLength = 510, kErrFunctionArguments = 519, kErrColumnNotFound = 536;
constexpr int32_t kErrTableNotFound = 537, kErrParamNotFound = 546, kErrUnknownIdentifier = 591;
constexpr int32_t kErrExpressionSyntax = 501;

}  // namespace

// Builds the tree for a text that is only QUALIFIER.NAME; returns false, with nothing built, when
// SplitQualifiedName does not split it that way.
bool ExprBuilder::buildQualifiedName() {
  std::string_view qualifier, name;
  if (!SplitQualifiedName(text_, qualifier, name)) return false;
  // The grammar's rules for IDENT DOT IDENT with no argument list; the
  // names upper-cased as qualifiedName keeps them.
  const std::string upperQualifier = os::toUpper(qualifier), upperName = os::toUpper(name);
  // With no arguments, call yields the column if the names denote one, otherwise a function of
  // that name.
  setRoot(call(&upperQualifier, upperName, none()));
  return true;
}

// Builds NAME relop literal or QUALIFIER.NAME relop literal without the grammar; any other token
// sequence returns false before a node is made.
bool ExprBuilder::buildComparison() {
  // The sentence is at most IDENT DOT IDENT relop literal END: all of it is
  // read before any action runs, so that a text of another form builds nothing.
  struct Token {
    int kind = exprtok::kEnd;
    std::string text;
  };
  // Six tokens fit the longest accepted form: IDENT DOT IDENT relop literal END.
  constexpr size_t kMostTokens = 6;
  Token tokens[kMostTokens];
  size_t count = 0;
  // A column compared with a whole number, the most common condition, is
  // read in one pass; the lexer reads every other text.
  ColumnComparisonTokens simple;
  if (ReadColumnComparison(text_, simple)) {
    const auto add = [&](int kind, std::string_view text) { tokens[count++] = Token{kind, std::string(text)}; };
    if (!simple.qualifier.empty()) {
      add(exprtok::kIdent, simple.qualifier);
      add(exprtok::kDot, {});
    }
    add(exprtok::kIdent, simple.name);
    add(simple.relation, {});
    add(simple.numberKind, simple.number);
    add(exprtok::kEnd, {});
  } else {
    TExprLexer lexer(text_);
    try {
      // Stops after six tokens even if kEnd was not reached; the end check below then rejects the
      // text.
      while (count < kMostTokens) {
        Token& token = tokens[count++];
        token.kind = lexer.yylex();
        if (token.kind >= exprtok::kIdent && token.kind <= exprtok::kHex) token.text = lexer.GetText();
        if (token.kind == exprtok::kEnd) break;
      }
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      return false;  // the grammar's run reads the text again and reports it
    }
  }
  // Six tokens with a dot second are the qualified form; otherwise exactly four are needed.
  // Example: a.b > 5 gives a . b > 5 END, so relation is tokens[3] and value is tokens[4]; b > 5
  // gives tokens[1] and tokens[2].
  const bool qualified = count == 6 && tokens[1].kind == exprtok::kDot;
  if (!qualified && count != 4) return false;
  const Token& first = tokens[0];
  const Token* name = qualified ? &tokens[2] : &tokens[0];
  const Token& relation = tokens[count - 3];
  const Token& value = tokens[count - 2];
  if (first.kind != exprtok::kIdent || name->kind != exprtok::kIdent || tokens[count - 1].kind != exprtok::kEnd)
    return false;
  TExprOperator op;
  switch (relation.kind) {
    case exprtok::kEq: op = opEq; break;
    case exprtok::kNe: op = opNEQ; break;
    case exprtok::kGt: op = opGT; break;
    case exprtok::kLt: op = opLT; break;
    case exprtok::kGe: op = opGTE; break;
    case exprtok::kLe: op = opLTE; break;
    default: return false;
  }
  // The value must be a literal kind, from kUInt to kHex; a name or an operator there rejects the
  // text.
  if (value.kind < exprtok::kUInt || value.kind > exprtok::kHex) return false;
  // qualname, an empty arglist and the call; then the literal; then the relation.
  const std::string upperQualifier = qualified ? os::toUpper(first.text) : std::string();
  const std::string upperName = os::toUpper(name->text);
  // For a column, the comparison is built outside the slots and held in direct_; Complex is set by
  // hand because keep, which would otherwise set it, is not used.
  if (parser_.namesColumn(upperQualifier, upperName)) {
    // A column and a literal: the nodes those actions keep, made here without
    // their slots (a literal is never a value set that forms the predicate).
    ExprPtr column = parser_.columnNode(upperQualifier, upperName);
    ExprPtr literal = literalNode(value.kind, value.text);
    parser_.Complex = true;
    direct_ = std::make_unique<TRelationalOp>(op, std::move(column), std::move(literal));
    return true;
  }
  // Otherwise the name goes through call, which may resolve it to a function or raise an
  // unknown-identifier error.
  const ExprSymbol left = call(qualified ? &upperQualifier : nullptr, upperName, none());
  setRoot(relational(op, left, keep(literalNode(value.kind, value.text), false)));
  return true;
}

// Maps a literal token kind to its node: whole numbers go through integerNode, kNumber becomes a
// float, and every other kind becomes a string literal, flagged as hex for kHex.
ExprPtr ExprBuilder::literalNode(int kind, const std::string& text) {
  switch (kind) {
    case exprtok::kUInt:
    case exprtok::kSInt: return integerNode(text);
    case exprtok::kNumber: return std::make_unique<TFloatLiteral>(text);
    default: return std::make_unique<TStringLiteral>(text, kind == exprtok::kHex);
  }
}

// Makes a 32-bit literal when tryStrToInt accepts the digits and reads them with strToInt64
// otherwise.
ExprPtr ExprBuilder::integerNode(const std::string& digits) {
  int32_t value = 0;
  if (tryStrToInt(digits, value)) return std::make_unique<TIntegerLiteral>(value);
  return std::make_unique<TInt64Literal>(strToInt64(digits));
}

// Supplies the grammar with its next token; the symbol is reset first, so no index from an earlier
// token carries over.
int ExprBuilder::lex(ExprSymbol* value) {
  const int token = lexer_.yylex();
  *value = none();
  // Only names and literals carry their text into an action.
  if (token >= exprtok::kIdent && token <= exprtok::kHex) value->text = keepText(lexer_.GetText());
  return token;
}

// Stores a token's text and returns a pointer to it. The first kTextSlots texts each get a new
// entry; after that, entries are reused in turn. A returned pointer therefore shows a later text
// once kTextSlots more texts have been kept, and an action must read its texts before then.
const std::string* ExprBuilder::keepText(std::string text) {
  if (!texts_) texts_.emplace();
  if (texts_->size() < kTextSlots) return &texts_->emplace_back(std::move(text));
  std::string& slot = (*texts_)[nextText_++ % kTextSlots];
  slot = std::move(text);
  return &slot;
}

// A new node is one level deeper than the deepest node taken since the last reset. Resetting here
// keeps those children from raising the depth of the next node. Example: taking children of depth
// 1 and 2 gives depth 3.
int32_t ExprBuilder::depthOfNewNode() {
  const int32_t depth = takenDepth_ + 1;
  takenDepth_ = 0;
  if (depth > kMaxExpressionDepth)
    RaiseQueryError(kErrExpressionSyntax,
                    "expression nested deeper than " + std::to_string(kMaxExpressionDepth) + " levels");
  return depth;
}

// Reuses the most recently freed slot if there is one and appends a slot otherwise; the returned
// symbol carries only the node index.
ExprSymbol ExprBuilder::keep(ExprPtr node, bool complex) {
  if (complex) parser_.Complex = true;
  const int32_t depth = depthOfNewNode();
  ExprSymbol symbol = none();
  if (!freeNodeSlots_.empty()) {
    symbol.node = freeNodeSlots_.back();
    freeNodeSlots_.pop_back();
    nodes_[static_cast<size_t>(symbol.node)] = NodeSlot{std::move(node), depth};
    return symbol;
  }
  nodes_.push_back(NodeSlot{std::move(node), depth});
  symbol.node = static_cast<int32_t>(nodes_.size()) - 1;
  return symbol;
}

// Moves a node out of its slot and folds its depth into takenDepth_ for the next new node. A
// symbol without a node gives nullptr, and a slot that is already empty is not put on the free
// list again, so it cannot be handed out twice.
ExprPtr ExprBuilder::take(ExprSymbol symbol) {
  if (symbol.node < 0) return nullptr;
  const size_t slot = static_cast<size_t>(symbol.node);
  takenDepth_ = std::max(takenDepth_, nodes_[slot].depth);
  if (nodes_[slot].node) freeNodeSlots_.push_back(symbol.node);
  return std::move(nodes_[slot].node);
}

// Lists are moved out, but their entries are not freed for reuse.
std::unique_ptr<TParameterList> ExprBuilder::takeList(ExprSymbol symbol) {
  if (symbol.list < 0) return nullptr;
  takenDepth_ = std::max(takenDepth_, listDepths_[static_cast<size_t>(symbol.list)]);
  return std::move(lists_[static_cast<size_t>(symbol.list)]);
}

ExprSymbol ExprBuilder::text(const std::string& t) {
  ExprSymbol symbol = none();
  symbol.text = keepText(t);
  return symbol;
}

ExprSymbol ExprBuilder::qualifiedName(const std::string* qualifier, const std::string& name) {
  ExprSymbol symbol = none();
  symbol.text = qualifier == nullptr ? nullptr : keepText(os::toUpper(*qualifier));
  symbol.name = keepText(os::toUpper(name));
  return symbol;
}

ExprSymbol ExprBuilder::integerLiteral(const std::string& digits) { return keep(integerNode(digits), false); }

ExprSymbol ExprBuilder::floatLiteral(const std::string& digits) {
  return keep(std::make_unique<TFloatLiteral>(digits), false);
}

ExprSymbol ExprBuilder::stringLiteral(const std::string& value, bool hex) {
  return keep(std::make_unique<TStringLiteral>(value, hex), false);
}

ExprSymbol ExprBuilder::booleanLiteral(bool value) { return keep(std::make_unique<TBooleanLiteral>(value), false); }

// A missing Analyser, a lookup that throws anything but bad_alloc, and a null result all raise the
// same not-found error with the name.
ExprSymbol ExprBuilder::parameter(const std::string& name) {
  if (parser_.Analyser == nullptr) RaiseQueryError(kErrParamNotFound, name);
  TKdbParam* param = nullptr;
  try {
    param = parser_.Analyser->ParamByName(name);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    param = nullptr;
  }
  if (param == nullptr) RaiseQueryError(kErrParamNotFound, name);
  return keep(std::make_unique<TExplicitParamExpr>(parser_.Analyser, param), false);
}

// Records the node as LastFunction before keep moves the pointer; the node itself stays owned by
// its slot.
ExprSymbol ExprBuilder::function(ExprPtr node) {
  node->SizingMode = parser_.Sizing;
  parser_.LastFunction = node.get();
  return keep(std::move(node), true);
}

// Resolves a name in this order: a value from BoundValue, then a non-internal field of the column
// result set found by QUALIFIER.NAME, then a field of the named table. An unqualified name is
// looked up as .NAME in the result set.
ExprPtr TExprParser::columnNode(const std::string& qualifier, const std::string& name) {
  ExprScope* scope = Analyser;
  if (ExprPtr bound = scope->BoundValue(qualifier, name)) return bound;
  const std::string dotted = qualifier + "." + name;
  if (TMemResultSet* resultSet = scope->ColumnResultSet()) {
    TqvField* field = resultSet->FindField(dotted);
    if (field != nullptr && !field->IsInternal) {
      noteReferencedName(dotted);
      return std::make_unique<TResultSetFieldExpr>(field);
    }
  }
  TSQLBaseTable* table = scope->FindTableByName(qualifier);
  if (table == nullptr) RaiseQueryError(kErrTableNotFound, qualifier);
  // SingleColumnTable and SingleColumnField are set only when this count is exactly 1, so they
  // hold the first field referenced from the default table.
  if (table == DefaultTable) ++DefaultTableRefs;
  // Each referenced table is listed once, and repeat references raise its count.
  if (ReferencedTables != nullptr) {
    const int32_t i = ReferencedTables->IndexOfTable(table);
    if (i < 0) ReferencedTables->Add(table);
    else ++ReferencedTables->GetItem(i).RefCount;
  }
  const int32_t field = table->IndexOfField(name);
  if (field < 0) RaiseQueryError(kErrColumnNotFound, name);
  auto node = std::make_unique<TFieldExpr>(qualifier, name, table, field, scope, Sizing);
  if (DefaultTableRefs == 1 && table == DefaultTable) {
    SingleColumnTable = table;
    SingleColumnField = field;
  }
  ++ColumnRefs;
  // Only the first ten column references keep their field index; ColumnRefs still counts all of
  // them.
  if (ColumnRefs <= 10) FieldIndexes.push_back(field);
  noteReferencedName(dotted);
  return node;
}

// Tries, in turn, a column (when there are no arguments), then NOW, SQLTRIM, SQLCAST, ROUNDDEC,
// TRUNCDEC and ISNULL, then a user function of the scope, and finally a built-in; a name none of
// these match raises an unknown-identifier error.
ExprSymbol ExprBuilder::call(const std::string* qualifierText, const std::string& name, ExprSymbol argsSymbol) {
  std::unique_ptr<TParameterList> args = takeList(argsSymbol);
  if (args && args->Count() == 0) args.reset();  // a name alone and a name with () are the same
  static const std::string kNoQualifier;
  const std::string& qualifier = qualifierText == nullptr ? kNoQualifier : *qualifierText;
  ExprScope* scope = parser_.Analyser;

  // A qualified name without arguments is a column.
  if (parser_.namesColumn(qualifier, name) && !args) return keep(parser_.columnNode(qualifier, name), false);

  // The special functions, then the statement's user functions.
  const int32_t count = args ? args->Count() : 0;
  ExprPtr node;
  if (name == "NOW") {
    if (count != 0) RaiseQueryError(kErrFunctionArguments, name);
    node = std::make_unique<TNowExpr>();
  } else if (name == "SQLTRIM") {
    if (count != 3) RaiseQueryError(kErrFunctionArguments, name);
    TExpression* character = args->GetParam(0);
    // The trim character is read at build time and must be a string of exactly one character: ' '
    // passes, while 'ab' raises the trim-length error.
    if (character->GetExprType() != ttString || character->GetAsString().size() != 1)
      RaiseQueryError(kErrTrimLength, std::string());
    node = std::make_unique<TSQLTrimExpr>(std::move(args));
  } else if (name == "SQLCAST") {
    if (count != 3) RaiseQueryError(kErrFunctionArguments, name);
    // The second argument is a token code that picks the target type; DATE keeps whole days, and
    // VARCHAR or CHARACTER take their length limit from the third argument.
    const int32_t token = args->GetParam(1)->GetAsInteger();
    auto cast = std::make_unique<TTypeCast>(std::move(args), SqlCastTarget(token), SqlCastDeclared(token));
    cast->WholeDays = token == tok::kDate;
    if (token == tok::kVarchar || token == tok::kCharacter) cast->TextLimit = cast->GetParam(2)->GetAsInteger();
    node = std::move(cast);
  } else if (name == "ROUNDDEC" || name == "TRUNCDEC") {
    // The first argument must be a float, a date-time or an integer, and the second an integer, as
    // in ROUNDDEC(price, 2).
    const bool ok = count == 2 &&
                    (args->GetExprType(0) == ttFloat || args->GetExprType(0) == ttDateTime ||
                     args->GetExprType(0) == ttInteger) &&
                    args->GetExprType(1) == ttInteger;
    if (!ok) RaiseQueryError(kErrFunctionArguments, name);
    node = std::make_unique<TRoundDecExpr>(std::move(args), name == "ROUNDDEC");
  } else if (name == "ISNULL") {
    if (count != 2) RaiseQueryError(kErrFunctionArguments, name);
    node = std::make_unique<TISNULLExpr>(std::move(args));
  } else if (scope != nullptr) {
    UserFunctionInfo info;
    if (scope->FindUserFunction(name, info)) {
      if (!scope->AcceptUserFunction(name, args.get())) RaiseQueryError(kErrFunctionArguments, name);
      node = std::make_unique<TExfunctionsExpr>(std::move(args), scope, name, info.ResultType, info.MaxLen, parser_.Sizing);
    }
  }
  // Special and user functions set UsesFunctions. With a qualifier the node is kept without
  // setting Complex or its SizingMode; without one it gets both.
  if (node) {
    parser_.UsesFunctions = true;
    if (!qualifier.empty()) return keep(std::move(node), false);
    node->SizingMode = parser_.Sizing;
    return keep(std::move(node), true);
  }

  // The built-in functions; the qualifier does not matter for them.
  const bool caseSensitive = scope != nullptr && scope->CaseSensitiveDatabase();
  // A missing scope counts as case-insensitive, and a null result means no built-in has this name.
  node = CreateBuiltInFunction(name, std::move(args), caseSensitive);
  if (!node) RaiseQueryError(kErrUnknownIdentifier, name);
  return function(std::move(node));
}

ExprSymbol ExprBuilder::cast(ExprSymbol args, TExprType target) {
  return keep(std::make_unique<TTypeCast>(takeList(args), target), true);
}

ExprSymbol ExprBuilder::castOf(ExprSymbol operand, TExprType target) {
  auto args = std::make_unique<TParameterList>();
  args->Add(take(operand));
  return keep(std::make_unique<TTypeCast>(std::move(args), target), true);
}

ExprSymbol ExprBuilder::conditional(ExprSymbol args) {
  return keep(std::make_unique<TConditional>(takeList(args)), true);
}

// The arguments are kept in the order value, low, high.
ExprSymbol ExprBuilder::between(ExprSymbol value, ExprSymbol low, ExprSymbol high, bool negated) {
  auto args = std::make_unique<TParameterList>();
  args->Add(take(value));
  args->Add(take(low));
  args->Add(take(high));
  return keep(std::make_unique<TBetweenExpr>(std::move(args), negated), true);
}

// The item list is flattened after the tested value: x IN (1, 2, 3) gives the arguments x, 1, 2,
// 3.
ExprSymbol ExprBuilder::in(ExprSymbol value, ExprSymbol items, bool negated) {
  auto args = std::make_unique<TParameterList>();
  args->Add(take(value));
  if (std::unique_ptr<TParameterList> list = takeList(items))
    for (auto& item : list->Items()) args->Add(std::move(item));
  return keep(std::make_unique<TSQLInPredicateExpr>(std::move(args), negated), true);
}

// The order is value, pattern, escape; if the escape symbol has no node, take gives nullptr and
// that is added as the third argument.
ExprSymbol ExprBuilder::like(ExprSymbol value, ExprSymbol pattern, ExprSymbol escape, bool negated) {
  auto args = std::make_unique<TParameterList>();
  args->Add(take(value));
  args->Add(take(pattern));
  args->Add(take(escape));
  return keep(std::make_unique<TSQLLikeExpr>(std::move(args), negated), true);
}

ExprSymbol ExprBuilder::unary(TExprOperator op, ExprSymbol operand) {
  return keep(std::make_unique<TUnaryOp>(op, take(operand)), true);
}

// A chain of the same logical operator stays one node: a AND b AND c appends c to the node of a
// AND b.
ExprSymbol ExprBuilder::binary(TExprOperator op, ExprSymbol left, ExprSymbol right) {
  parser_.Complex = true;
  if (left.node >= 0) {
    // A chain of one logical operator grows one node.
    if (auto* chain = NodeAs<TBinaryOp>(nodes_[static_cast<size_t>(left.node)].node.get());
        chain && chain->IsChainOf(op)) {
      ExprPtr operand = take(right);
      if (operand) ShareChainColumn(*chain, *operand);
      chain->AppendOperand(std::move(operand));
      int32_t& depth = nodes_[static_cast<size_t>(left.node)].depth;
      // The chain grows deeper only if the new operand is deeper. With leaves a, b and c, a AND b
      // has depth 2, and appending c (depth 1) keeps it at 2, so long chains do not approach
      // kMaxExpressionDepth.
      depth = std::max(depth, depthOfNewNode());
      return left;
    }
  }
  // Left is taken in its own statement so that it is always taken before right; the language
  // leaves the order of a call's arguments unspecified.
  ExprPtr l = take(left);
  auto node = std::make_unique<TBinaryOp>(op, std::move(l), take(right));
  if (node->Operands[1]) ShareChainColumn(*node, *node->Operands[1]);
  return keep(std::move(node), true);
}

// When the right side is a value set, the set builds the predicate around the left operand; a null
// result means the operator cannot be used with a set.
ExprSymbol ExprBuilder::relational(TExprOperator op, ExprSymbol left, ExprSymbol right) {
  if (right.node >= 0) {
    if (auto* set = dynamic_cast<TValueSetExpr*>(nodes_[static_cast<size_t>(right.node)].node.get())) {
      ExprPtr predicate = set->MakePredicate(take(left), op);
      if (!predicate) throw EExpression(std::string("a subquery cannot be compared with ") + OperatorName(op));
      // The set's slot is released only after MakePredicate has used the set; taking it also folds
      // in its depth.
      take(right);
      return keep(std::move(predicate), true);
    }
  }
  ExprPtr l = take(left);
  return keep(std::make_unique<TRelationalOp>(op, std::move(l), take(right)), true);
}

// Parentheses add no node and no depth; they only set Complex.
ExprSymbol ExprBuilder::parenthesized(ExprSymbol inner) {
  parser_.Complex = true;
  return inner;
}

// Every list gets a new entry with depth 0, and list entries are never reused.
ExprSymbol ExprBuilder::emptyArgs() {
  lists_.push_back(std::make_unique<TParameterList>());
  listDepths_.push_back(0);
  ExprSymbol symbol = none();
  symbol.list = static_cast<int32_t>(lists_.size()) - 1;
  return symbol;
}

ExprSymbol ExprBuilder::firstArg(ExprSymbol arg) {
  ExprSymbol list = emptyArgs();
  return nextArg(list, arg);
}

ExprSymbol ExprBuilder::nextArg(ExprSymbol list, ExprSymbol arg) {
  lists_[static_cast<size_t>(list.list)]->Add(take(arg));
  int32_t& depth = listDepths_[static_cast<size_t>(list.list)];
  // The argument's depth moves into the list and takenDepth_ is reset, so the next argument's node
  // is not charged for it; takeList adds it back when the list is used.
  depth = std::max(depth, std::exchange(takenDepth_, 0));
  return list;
}

// Each WHEN starts its own CaseParts with one condition and one result, and its depth is the
// deeper of the two.
ExprSymbol ExprBuilder::whenClause(ExprSymbol condition, ExprSymbol result) {
  cases_.push_back(std::make_unique<CaseParts>());
  cases_.back()->conditions->Add(take(condition));
  cases_.back()->results->Add(take(result));
  caseDepths_.push_back(std::exchange(takenDepth_, 0));
  ExprSymbol symbol = none();
  symbol.cases = static_cast<int32_t>(cases_.size()) - 1;
  return symbol;
}

// Moves the clause's single condition and result onto the accumulated CASE; the clause's emptied
// CaseParts stay in cases_.
ExprSymbol ExprBuilder::nextWhen(ExprSymbol cases, ExprSymbol clause) {
  CaseParts& into = *cases_[static_cast<size_t>(cases.cases)];
  CaseParts& from = *cases_[static_cast<size_t>(clause.cases)];
  into.conditions->Add(std::move(from.conditions->Items().front()));
  into.results->Add(std::move(from.results->Items().front()));
  int32_t& depth = caseDepths_[static_cast<size_t>(cases.cases)];
  depth = std::max(depth, caseDepths_[static_cast<size_t>(clause.cases)]);
  return cases;
}

// The CASE node is one level deeper than its deepest condition, result or ELSE: WHEN a = 1 THEN b,
// at depths 2 and 1, gives the CASE depth 3.
ExprSymbol ExprBuilder::caseExpr(ExprSymbol cases, ExprSymbol elseValue) {
  CaseParts& parts = *cases_[static_cast<size_t>(cases.cases)];
  takenDepth_ = std::max(takenDepth_, caseDepths_[static_cast<size_t>(cases.cases)]);
  return keep(std::make_unique<TCaseWhenElseExpr>(std::move(parts.conditions), std::move(parts.results), take(elseValue)),
              true);
}

}  // namespace mxesql
