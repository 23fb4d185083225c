// The statement object: holds one parsed statement (its model, lexer and
// parser) and runs it. A SELECT leaves its rows in an in-memory result set
// that the query takes over; INSERT, UPDATE and DELETE leave the number of
// rows they changed; the other statements are handed to the query's and the
// database's operations. Subqueries, the second SELECT of a UNION and a FROM
// subquery are statements of their own, owned by the enclosing one.
//
// The road of a statement is a sequence of steps, each in a file of its own:
// table preparation (tables, texts, joins), column compilation and result
// rows, join planning, the row scan, aggregation, the shaping of the result
// (ORDER BY, DISTINCT, TOP, UNION, final column names), SELECT ... INTO,
// the data-changing statements and crosstabs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aggregate_value.h"
#include "expr_parser.h"
#include "expr_scope.h"
#include "field_value.h"
#include "format_functions.h"
#include "group_stream.h"
#include "column_arithmetic.h"
#include "column_condition.h"
#include "column_values.h"
#include "lexer.h"
#include "parser.h"
#include "query.h"
#include "result_set.h"
#include "row_order.h"
#include "statement.h"
#include "sql_utils.h"
#include "statement_model.h"
#include "top_selection.h"

namespace mxesql {


// One step of the nested-loop join: the inner table scanned for the current
// records of the tables bound before it.
struct JoinLevel {
  TSQLBaseTable* Inner = nullptr;
  bool Outer = false;                       // a left outer join: a null row when nothing matches
  std::vector<TExpression*> Conditions;     // all must hold (not owned)
  // The equality that lets the level seek: a field of Inner and the field of
  // a table bound before it. Without one the level scans Inner.
  TSQLBaseTable* KeySource = nullptr;
  std::vector<std::string> KeyFields;       // of Inner: the one field
  std::vector<std::string> SourceFields;    // of KeySource: the one field
  // The same fields as each table numbers them, named once for the scan.
  std::vector<IndexKeyField> InnerKey, SourceKey;
  // The key sought and the key of the record found, their storage kept from
  // one record of the outer table to the next.
  std::string SoughtKey, FoundKey;
};

// One TRANSFORM column of a crosstab as its cells need it.
struct CrosstabColumn {
  uint8_t Kind = 0;             // the kind of its first aggregate
  TqvField* Argument = nullptr;  // the detail rows' argument column
  uint8_t DataType = 0;         // of its output columns
  int16_t CastSize = 1, CastType = 0;
  int32_t Size = 0;
};

class TSqlAnalizer : public SqlStatement, public TStatement, public ExprScope {
 public:
  // `parent`: the enclosing statement, null for a statement of the query.
  TSqlAnalizer(TSqlAnalizer* parent, TQuery& query);
  ~TSqlAnalizer() override;

  // The statement object is made and freed once per statement and is larger
  // than the allocator's small-chunk bins, where every fresh one made glibc
  // merge its fast bins first: a few freed blocks are kept for the next
  // statements instead.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  std::unique_ptr<SqlStatement> CreateSubStatement(SqlStatement* parent) override;

  // TStatement.
  int Parse() override;
  std::string SyntaxErrorDetail() const override;
  uint8_t StatementKind() const override { return SqlStatement::StatementKind; }
  // Raises 505 unless the statement is a SELECT; runs it with INTO and the
  // query's row limit.
  void Open() override;
  void ExecNonQuery() override;
  std::unique_ptr<TMemResultSet> TakeResultSet() override { return std::move(ResultSet); }
  int32_t RowsAffected() const override { return rowsAffected_; }

  // ExprScope.
  TSQLBaseTable* FindTableByName(const std::string& name) override;
  TMemResultSet* ColumnResultSet() override { return nullptr; }
  bool IsTableListed(const TSQLBaseTable* table) override;
  TKdbParam* ParamByName(const std::string& name) override { return query_.ParamByName(name); }
  bool FindUserFunction(const std::string& name, UserFunctionInfo& info) override;
  bool AcceptUserFunction(const std::string& name, TParameterList* args) override;
  UserValue EvaluateUserFunction(const std::string& name, TParameterList* args) override {
    return query_.EvaluateUserFunction(name, args);
  }
  bool CaseSensitiveDatabase() override { return query_.CaseSensitive; }
  // Binds the statement's own names: the values of scalar subqueries, the
  // rows of subquery predicates and the values of aggregates.
  std::unique_ptr<TExpression> BoundValue(const std::string& qualifier, const std::string& name) override;

  // The road of a statement; fills ResultSet for a SELECT.
  void DoExecute();
  void CreateResultSet(std::vector<TSQLBaseTable*> tables);

  TQuery& GetQuery() const { return query_; }
  TSqlAnalizer* Parent() const { return parent_; }

  // The tables that supply a null row now; NoNullRows says when there are none.
  std::vector<TSQLBaseTable*> NullRowTables;
  void clearNullRows() {
    NullRowTables.clear();
    NoNullRows = true;
  }
  std::unique_ptr<TMemResultSet> ResultSet;
  TSQLBaseTable* MainTable = nullptr;
  TSQLBaseTable* DrivingTable = nullptr;
  std::string OriginalWhereExpr;
  std::unique_ptr<TExprParser> WhereParser;
  bool JoinsFromWhere = false;
  std::unique_ptr<TMemResultSet> PivotSource;
  int32_t FixedColumnCount = 0, GroupColumnCount = 0;

 private:
  // table_preparation.cpp
  void prepareTables();
  void openFromSubquery();
  void activateTables();
  void resolveColumnTexts(std::vector<std::string>* fieldsLookedUp = nullptr);
  // True when the statement's texts resolve as those of the model it was
  // copied from did, given the same fields in its one table.
  bool resolvesLikeItsModel() const;
  void bindUpdateItems();
  void checkInsertItems();
  void expandStar(TTableItem& item);
  void checkSubqueries();
  void resolveJoinSides();
  void takeJoinsFromWhere();
  void bindJoinItems();
  void addOrderByColumns();
  void resolveGroupBy();
  void resolveOrderBy();
  int32_t columnOfText(const std::string& text);
  int32_t columnOfTitle(const std::string& markedText);
  // column_compilation.cpp
  void compileColumns();
  void compileColumn(TColumnItem& column);
  void addAggregateArgumentColumns(TColumnItem& column);
  void addResultColumns();
  void addResultRow();
  // Writes column c's value for the current records into the current row.
  void fillColumn(int32_t c);
  void storeValue(TqvField& field, TExpression& expression) { storeValue(field, expression, ValueTypeOf(expression)); }
  void storeValue(TqvField& field, TExpression& expression, TExprType type);
  // How each column is filled, settled for the rows of one scan (empty
  // outside it and before it is due: the columns are then filled as their
  // expressions say).
  void settleColumnFills();
  std::vector<ColumnFill> columnFills_;
  bool columnFillsDue_ = false;
  // join_plan.cpp
  void planJoins();
  void chooseDrivingTable();
  void addJoinLevel(TJoinOnItem& join, TSQLBaseTable* inner, std::vector<TSQLBaseTable*>& bound);
  void findSeekKey(JoinLevel& level, TExpression* condition, const std::vector<TSQLBaseTable*>& bound);
  // row_scan.cpp
  // The WHERE text as the expression parser takes it: markers removed and
  // each subquery predicate's subquery named as bound rows.
  std::string whereText() const;
  void compileWhere();
  void pushDownWhere();
  void pushDownJoinWhere();
  void cancelFilters() noexcept;
  void scan();
  void scanRecords();
  void scanJoinLevel(size_t level, int32_t& produced);
  bool levelMatches(const JoinLevel& level);
  // Inline: a scan asks it for every record, and the usual condition of
  // columns compared with constants is read here without a call.
  bool whereHolds() { return columnWhere_ ? columnWhere_->Holds() : whereHoldsByExpression(); }
  [[gnu::noinline]] bool whereHoldsByExpression();
  // aggregation.cpp
  bool hasAggregates() const;
  void doAggregates();
  void accumulateGroups(std::vector<int32_t>& heads);
  std::vector<AggregateSlot> aggregateSlots();
  // Adds the current result row's aggregate arguments to group `group`.
  void accumulateRow(const std::vector<AggregateSlot>& slots, int32_t group, DistinctValues& seen);
  void finishGroups(const std::vector<int32_t>& heads);
  // result_shaping.cpp
  // Sorts the result rows by the list's columns; `groupKeys` keeps a null
  // apart from zero and the empty value, as grouping does.
  void doOrderBy(const TOrderByList& list, bool groupKeys = false);
  void removeDuplicateRows();
  // The keys DISTINCT compares rows by: every column shown.
  std::vector<RowKey> distinctKeys();
  // Sets distinct_ when the scan may drop a row equal to one it produced
  // before: nothing after the scan merges rows, orders them by columns not
  // shown or reads a value by the row's position.
  void startDistinctStream();
  void applyTop();
  // The number of result rows after which the scan may stop; -1: none.
  int64_t earlyStopRows();
  void appendUnionRows();
  void removeHiddenColumns();
  void shapeResultColumns();
  void applyRowLimit();
  // group_stream.cpp
  // Sets groups_ when the statement's groups can be formed during the scan.
  void startGroupStream();
  // True when the current row, just appended, is the first of a group;
  // otherwise it has been added to its group's accumulators.
  bool startsGroup();
  // The groups' first rows in key order, the accumulators renumbered to match.
  std::vector<int32_t> finishGroupStream(GroupStream& stream);
  // top_selection.cpp
  // Sets top_ when the statement's TOP with ORDER BY lets the scan drop rows.
  void startTopSelection();
  // False when the current row, just appended, cannot be among the rows TOP keeps.
  bool topMayKeep();
  // True when the current records' row, not yet appended, sorts after the
  // rows TOP keeps already by its first key alone.
  bool topDropsEarly();
  // Drops the rows that can no longer be among them, once enough are held.
  void cutTopRows();
  // into_table.cpp
  void copyIntoTable();
  // data_changes.cpp
  void compileUpdateValues();
  void compileInsertValues();
  void executeInsert();
  void insertValues(TInsertItem& item);
  void insertRows(TInsertItem& item, TSqlAnalizer& source);
  // insertRows' rows, appended one by one.
  void appendRows(TInsertItem& item, TSqlAnalizer& source);
  // The scan of an UPDATE or DELETE: the records the WHERE condition
  // accepts are changed one by one. With the table held whole, each where
  // the walk stands (changeRecordsInWalk); else after the walk, each locked
  // and decided again on its current values first.
  void changeRecords();
  void changeRecordsInWalk();
  bool whereHoldsOnLockedRecord();
  // Updates or deletes the locked current record and counts it.
  void changeLockedRecord();
  // Change the locked current record (its new values, or its deletion) and release it.
  void updateCurrentRecord();
  void deleteCurrentRecord();
  void updateFromSubquery();
  // crosstab.cpp
  void prepareCrosstab();
  void crosstabAggregation();
  void doCrosstab();

  // The statement's subqueries that stand for WHERE predicates (not a FROM
  // subquery, not the crosstab's IN subquery).
  size_t firstPredicateSubquery() const;
  bool isUnion_ = false;
  bool isUpdateFromSubquery() const;

  TSqlAnalizer* parent_;
  TQuery& query_;
  std::unique_ptr<TqvLexer> lexer_;
  std::unique_ptr<TqvParser> parser_;
  // The query's kept model this statement was copied from; null when parsed.
  const SqlStatement* copiedFrom_ = nullptr;
  int32_t rowsAffected_ = 0;
  std::vector<FieldValue> setValues_;  // an UPDATE's values for the record it changes
  // An UPDATE's values read without their nodes where they are a column or
  // a column with a constant of the number form their field takes (true:
  // a whole number), settled with the first changed record.
  std::vector<std::optional<std::pair<ColumnArithmetic, bool>>> setReaders_;
  bool setReadersTried_ = false;
  void settleSetReaders();
  // The column being compiled: its subqueries and aggregates are named by number.
  TColumnItem* compiling_ = nullptr;
  // The values of the aggregates during aggregation, one per aggregate item.
  std::map<const TAggregateItem*, std::unique_ptr<AggregateValue>> aggregateValues_;
  // The extreme texts of MIN and MAX over texts while groups are accumulated, by group.
  std::map<const TAggregateItem*, std::vector<std::string>> textExtremes_;
  std::vector<JoinLevel> levels_;
  std::vector<TSQLBaseTable*> filteredTables_;  // tables with an engine filter of this statement
  std::vector<CrosstabColumn> crosstabColumns_;
  std::vector<TqvField*> crosstabGroupFields_;
  TqvField* crosstabPivotField_ = nullptr;
  std::unique_ptr<TopSelection> top_;
  std::unique_ptr<GroupStream> groups_;
  std::unique_ptr<DistinctRows> distinct_;
  bool distinctStreamed_ = false;  // the scan left no two rows equal
  bool whereInEngine_ = false;                 // the engine filter does the whole WHERE
  // The WHERE read as comparisons of columns with constants, once the first row
  // has settled its types; nothing when it is not of that form.
  std::optional<ColumnCondition> columnWhere_;
  bool columnWhereTried_ = false;
  bool skipScan_ = false;
};

// The factory that lets a query run its statements through TSqlAnalizer.
StatementFactory AnalyserStatementFactory();

// True when the result column shows a memo, blob or picture field of its
// source table: its rows keep the record number, and the bytes are read
// when they are asked for.
bool ColumnKeepsRecordNumber(const TqvField& field);

}  // namespace mxesql
