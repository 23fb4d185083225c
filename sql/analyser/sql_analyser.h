// The statement object: holds one parsed statement (its model, lexer and
// parser) and runs it. A SELECT leaves its rows in an in-memory result set
// that the query takes over; other statements are dispatched to the query's
// and the database's operations. Subqueries and the second SELECT of a UNION
// are statements of their own, owned by the enclosing one.
//
// The road of a SELECT is a sequence of steps (tables, columns, WHERE, scan,
// result shape). This build runs single-table SELECTs; the steps of joins,
// aggregates, ordering, DISTINCT, TOP, UNION, INTO, crosstabs and the
// data-changing statements report that they are not available.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "expr_parser.h"
#include "expr_scope.h"
#include "lexer.h"
#include "parser.h"
#include "query.h"
#include "result_set.h"
#include "statement.h"
#include "statement_model.h"

namespace mxesql {

class TSqlAnalizer : public SqlStatement, public TStatement, public ExprScope {
 public:
  // `parent`: the enclosing statement, null for a statement of the query.
  TSqlAnalizer(TSqlAnalizer* parent, TQuery& query);
  ~TSqlAnalizer() override;

  std::unique_ptr<SqlStatement> CreateSubStatement(SqlStatement* parent) override;

  // TStatement.
  int Parse() override;
  std::string SyntaxErrorDetail() const override;
  uint8_t StatementKind() const override { return SqlStatement::StatementKind; }
  // Raises 505 unless the statement is a SELECT.
  void Open() override;
  void ExecNonQuery() override;
  std::unique_ptr<TMemResultSet> TakeResultSet() override { return std::move(ResultSet); }
  int32_t RowsAffected() const override { return rowsAffected_; }

  // ExprScope.
  TSQLBaseTable* FindTableByName(const std::string& name) override;
  TMemResultSet* ColumnResultSet() override;
  bool IsTableListed(const TSQLBaseTable* table) override;
  TKdbParam* ParamByName(const std::string& name) override { return query_.ParamByName(name); }
  bool FindUserFunction(const std::string& name, UserFunctionInfo& info) override;
  bool AcceptUserFunction(const std::string& name, TParameterList* args) override;
  UserValue EvaluateUserFunction(const std::string& name, TParameterList* args) override {
    return query_.EvaluateUserFunction(name, args);
  }
  bool CaseSensitiveDatabase() override { return query_.CaseSensitive; }
  std::unique_ptr<TExpression> BoundValue(const std::string& qualifier, const std::string& name) override;

  // The road of a statement; fills ResultSet for a SELECT.
  void DoExecute();
  void CreateResultSet(std::vector<TSQLBaseTable*> tables);

  TQuery& GetQuery() const { return query_; }
  TSqlAnalizer* Parent() const { return parent_; }

  std::vector<TSQLBaseTable*> NullRowTables;
  std::unique_ptr<TMemResultSet> ResultSet;
  TSQLBaseTable* MainTable = nullptr;
  TSQLBaseTable* DrivingTable = nullptr;
  std::string OriginalWhereExpr;
  std::unique_ptr<TExprParser> WhereParser;
  std::string EngineFilter;

 private:
  // Steps of the SELECT road (select_road.cpp).
  void checkSingleTableRoad();
  void prepareTables();
  void expandStar(TTableItem& item);
  void compileColumns();
  void addResultColumns();
  void applyEngineFilter(bool& whereReplaced, bool& filterApplied);
  void scan(bool evaluateWhere);
  void addResultRow(int32_t recNo);
  void shapeResultColumns();
  // Step helpers.
  std::string resolveText(const std::string& text, bool aliasQualifiers);
  std::string withoutMarkers(const std::string& text) const;

  TSqlAnalizer* parent_;
  TQuery& query_;
  std::unique_ptr<TqvLexer> lexer_;
  std::unique_ptr<TqvParser> parser_;
  int32_t rowsAffected_ = 0;
  // The subqueries of the column being compiled, which its text names by number.
  const std::vector<std::unique_ptr<SqlStatement>>* compilingSubqueries_ = nullptr;
};

// The factory that lets a query run its statements through TSqlAnalizer.
StatementFactory AnalyserStatementFactory();

}  // namespace mxesql
