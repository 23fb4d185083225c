// The road of a statement, the same for SELECT, INSERT, UPDATE and DELETE,
// the kind deciding where it branches off: subqueries first, then the
// tables and texts, the compiled columns and values, the WHERE condition and
// its engine filters, the join plan, the scan, and for a SELECT the shaping
// of its rows.
#include <optional>

#include "column_refs.h"
#include "errors.h"
#include "mxe_table.h"
#include "sql_analyser.h"
#include "sql_base_table.h"

namespace mxesql {

void TSqlAnalizer::DoExecute() {
  for (auto& subquery : Subqueries) static_cast<TSqlAnalizer*>(subquery.get())->DoExecute();
  isUnion_ = SqlStatement::StatementKind == 4;
  if (isUnion_) SqlStatement::StatementKind = 0;
  const uint8_t kind = SqlStatement::StatementKind;

  prepareTables();
  compileColumns();
  // The values of a SET RANGE clause, compiled once.
  UserRange.ClearExprs();
  for (const auto* values : {&UserRange.StartValues, &UserRange.StopValues}) {
    for (const std::string& value : *values) {
      auto parser = std::make_shared<TExprParser>(this, MainTable);
      parser->ParseExpression(WithoutValueMarkers(value));
      (values == &UserRange.StartValues ? UserRange.StartExprs : UserRange.StopExprs).push_back(std::move(parser));
    }
  }
  if (kind == 1 && !isUpdateFromSubquery()) compileUpdateValues();
  if (kind == 3) compileInsertValues();

  std::vector<TSQLBaseTable*> tables;
  for (const auto& item : Tables) tables.push_back(item->DataSet);
  CreateResultSet(std::move(tables));
  ResultSet->MainTable = MainTable;
  ResultSet->BookmarkTable = nullptr;
  addResultColumns();

  if (kind == 3) {
    executeInsert();
    return;
  }
  if (isUpdateFromSubquery()) {
    updateFromSubquery();
    return;
  }

  compileWhere();
  ResultSet->HasSourceRecords = kind == 0;
  struct CancelAtEnd {
    TSqlAnalizer* analyser;
    ~CancelAtEnd() { analyser->cancelFilters(); }
  } cancelAtEnd{this};
  // A SELECT only reads: its tables' records come in runs (turbo read). The
  // tables an UPDATE or DELETE changes are read record by record.
  // The result's source tables are the statement's tables, in their order.
  std::optional<TTurboReadScope> turboRead;
  if (kind == 0) turboRead.emplace(ResultSet->SourceTables);
  pushDownWhere();
  DrivingTable = MainTable;
  if (kind == 0) {
    planJoins();
    // An inner join with an empty table (after its filter) has no rows.
    skipScan_ = !levels_.empty() && JoinOnList.AllJoinsInner() &&
                JoinOnList.TableList->AnyTableEmpty([](const TSQLBaseTable* t) { return t->RecordCount; });
  }
  scan();
  turboRead.reset();
  cancelFilters();
  if (kind != 0) return;

  if (!PivotExpr.empty()) crosstabAggregation();
  else doAggregates();
  const bool unionFollows = isUnion_ && UnionAnalyser;
  if (!unionFollows) doOrderBy(OrderBy);
  if (Distinct && !distinctStreamed_) removeDuplicateRows();
  applyTop();
  removeHiddenColumns();
  shapeResultColumns();
  doCrosstab();
  levels_.clear();
  JoinOnList.Clear();
  WhereParser.reset();

  if (unionFollows) {
    auto* second = static_cast<TSqlAnalizer*>(UnionAnalyser.get());
    second->SetStatementKind(0);
    second->DoExecute();
    appendUnionRows();
    removeDuplicateRows();
    doOrderBy(OrderBy);
  }
}

}  // namespace mxesql
