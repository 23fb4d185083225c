// The SQL parser: an LALR(1) parser generated from sql_grammar.y, driven by
// tokens of TqvLexer. Its actions fill the statement model of the statement
// that owns the parser and write the canonical expression texts that the
// expression parser reads. One parser parses one statement once.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lexer.h"
#include "statement_model.h"

namespace mxesql {

class TqvParser {
 public:
  TqvParser(SqlStatement* owner, TqvLexer* lexer);

  // Parses the whole input: 0 when the statement was accepted, 1 when it
  // failed, with ErrorText "syntax error" or "yyparse stack overflow". Errors
  // raised by actions (EKDExpt) and by the lexer leave it unchanged.
  int yyparse();
  void yyerror(const std::string& message) { ErrorText = message; }

  std::string ErrorText;
  int32_t yynerrs = 0;
  TqvLexer* Lexer;
  SqlStatement* Owner;
  SqlStatement* CurrentStatement;

  // Working state of the grammar actions. What a select column collects
  // (alias, aggregates, declared type) belongs to the select list being
  // parsed: a subquery inside a column starts its own and gives the outer
  // one back at its end (beginSubStatement, endSubStatement).
  std::string PendingAlias;
  TAggregateList PendingAggregates;
  std::vector<std::unique_ptr<SqlStatement>> PendingSubqueries;
  int16_t CastType = 0;
  int32_t CastSize = 0;
  std::vector<std::string> InValues;
  TJoinOnItem JoinScratch;
  int32_t InsertIndex = 0;
  bool InsertTargetIsFile = false;
  int32_t TableDefIndex = 0;
  TCreateField FieldDef;
  struct {
    std::string Name, ReferencedTable;
    std::vector<std::string> KeyColumns, ReferencedColumns;
    bool CascadeOnDelete = false, CascadeOnUpdate = false;
  } ForeignKey;
  struct {
    uint8_t Kind = 0;
    int32_t First = 0, Second = 0, Percent = 0;
  } SubTop;
  bool LastIdentity = false;

  // Semantic values live in an arena owned by the parser for one parse. Their
  // bytes stay in proportion to the text read: rules that repeat an operand
  // (BETWEEN writes its left side twice) would otherwise let a chain of them
  // double its text at every step. Past the bound the parse ends with 573.
  std::string* val(std::string text) {
    chargeValue(text.size());
    return &values_.emplace_back(std::move(text));
  }
  // The value of a token the lexer read.
  std::string* tokenValue(std::string text) {
    lexedBytes_ += text.size() + 1;
    return val(std::move(text));
  }
  // Appends `separator` and `right` to `left` in place and returns it: a long
  // chain of operators grows one text instead of copying it at every step.
  std::string* append(std::string* left, const std::string& separator, const std::string& right) {
    chargeValue(separator.size() + right.size());
    left->append(separator).append(right);
    return left;
  }
  void resetValues() {
    // The values of a short statement are cleared, which keeps the deque's
    // first block for the next parse instead of allocating it again; those
    // of a long one are freed with all of the deque's blocks.
    constexpr size_t kClearedValues = 256;
    if (values_.size() <= kClearedValues) values_.clear();
    else std::deque<std::string>().swap(values_);
    valueBytes_ = lexedBytes_ = 0;
  }

  // Action helpers (bodies in grammar_actions.cpp).
  void addColumn(TColumnList& list, const std::string& text);
  // Hands the aggregates met since the last column to `item`.
  void takePendingAggregates(TColumnItem& item);
  std::string aggregate(uint8_t kind, const std::string& argument, bool distinct);
  std::string subqueryPlaceholder();
  void recordComparison(const std::string& column, const std::string& low, const std::string& high, uint8_t op);
  void recordAnd(const std::string& left, const std::string& right);
  void addTable(const std::string& name, const std::string* alias, bool isFile);
  void joinSide(bool left, const std::string* table, const std::string& field);
  void addOrderItem(TOrderByList& list, const std::string& text, bool desc);
  void beginSubStatement();
  void beginUnionStatement();
  void endSubStatement();
  TInsertItem& insertItem();
  TCreateTableItem& createItem();
  TCreateTableItem& alterItem();
  void startFieldDef(int32_t typeToken, int32_t size);
  void addCreateColumn(const std::string& name);
  void addAlterColumn(const std::string& name, uint8_t action);
  void addPrimaryKeyColumn(const std::string& name);
  void finishForeignKey(const std::string& name, const std::string& referencedTable);
  // An IN list's values, one at a time, and the list as the chain of
  // equalities it is evaluated as. Each value is charged to the statement's
  // memory as it is read, for all the list will cost once parsed, so that a
  // list too long for the statement's bound ends it before it is built.
  void addInValue(const std::string& value);
  std::string inListText(const std::string& tested, bool notIn);
  // Records `left = right` for the planner (WhereEqualLeft, WhereEqualRight
  // and the comparison candidates).
  void recordEquality(const std::string& left, const std::string& right);

 private:
  void chargeValue(size_t bytes);

  // The column state of the select lists around the sub-statement being parsed.
  struct ColumnState {
    std::string PendingAlias;
    TAggregateList PendingAggregates;
    int16_t CastType = 0;
    int32_t CastSize = 0;
  };
  ColumnState takeColumnState();
  std::vector<ColumnState> outerColumns_;

  std::deque<std::string> values_;
  size_t valueBytes_ = 0, lexedBytes_ = 0;
};

// Runs the generated parser over the parser's lexer (sql_grammar.y).
int mxesqlRunParser(TqvParser& parser);

// The detail of error 573 for a failed parse: " <ErrorText> at line : <line>,
// Column: <column>, token: <token>", the column being the lexer's column minus
// the token length minus 1.
std::string syntaxErrorDetail(const TqvParser& parser);

}  // namespace mxesql
