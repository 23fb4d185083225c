// Preparing a statement before any row is read: opening and activating its
// tables, rewriting every text of the statement model into the form the
// expression parser compiles, taking joins from the WHERE clause, binding
// the JOIN items to their tables, and binding ORDER BY and GROUP BY items to
// result columns.
#include <algorithm>
#include <optional>

#include "column_nodes.h"
#include "column_refs.h"
#include "condition_parts.h"
#include "errors.h"
#include "os/code_page.h"
#include "sql_analyser.h"
#include "sql_base_table.h"
#include "subquery_value.h"

namespace mxesql {
namespace {

constexpr int32_t kErrInsertColumn = 502, kErrGroupByColumn = 503, kErrTableNotOpened = 515;
constexpr int32_t kErrJoinDefinition = 518, kErrGroupByIndex = 525, kErrColumnIndex = 527, kErrColumnNotFound = 528;
constexpr int32_t kErrSubqueryColumns = 533, kErrNoTables = 535, kErrUpdateColumn = 536, kErrTableNotFound = 537;
constexpr int32_t kErrMoreThanOneTable = 578, kErrAnyAndAll = 579, kErrJoinTables = 584;

std::string withoutExtension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

bool namesItem(const TTableItem& item, const std::string& name) {
  const std::string bare = StripBrackets(name);
  return os::equalsIgnoringCase(StripBrackets(item.TableName), bare) ||
         os::equalsIgnoringCase(StripBrackets(item.TableAlias), bare);
}

}  // namespace

void TSqlAnalizer::prepareTables() {
  OriginalWhereExpr = WhereExpr;
  const bool insert = SqlStatement::StatementKind == 3;
  if (insert) query_.OpenInsertTables(InsertList);
  else if (FromSubquery) openFromSubquery();
  else query_.OpenTables(Tables);
  if (!insert && Tables.Count() == 0) RaiseQueryErrorCode(kErrNoTables);
  activateTables();
  MainTable = insert ? InsertList.Items(0)->DataSet : Tables.Items(0)->DataSet;
  // A statement copied from the query's kept model resolves its texts as the
  // model's last copy did while the fields those looked for are all still in
  // its one table: those texts are taken over.
  ParsedStatementCache& kept = query_.ParsedStatements;
  const bool likeItsModel = resolvesLikeItsModel();
  const ParsedStatementCache::ResolvedTexts* resolved = likeItsModel ? kept.ResolvedFrom(copiedFrom_) : nullptr;
  if (resolved != nullptr && resolved->Columns.size() != static_cast<size_t>(Columns.Count())) resolved = nullptr;
  if (resolved != nullptr) {
    TSQLBaseTable* table = Tables.Items(0)->DataSet;
    for (const std::string& field : resolved->Fields)
      if (table == nullptr || table->IndexOfField(field) < 0) {
        resolved = nullptr;
        break;
      }
  }
  std::optional<ParsedStatementCache::ResolvedTexts> resolving;
  if (resolved != nullptr) {
    size_t i = 0;
    for (const auto& column : Columns) {
      if (column->IsHavingColumn) column->Hidden = true;
      if (column->AsAlias.empty()) column->AsAlias = column->ColumnExpr;
      column->ColumnExpr = resolved->Columns[i++];
    }
  } else {
    if (likeItsModel) resolving.emplace();
    resolveColumnTexts(resolving ? &resolving->Fields : nullptr);
    if (resolving)
      for (const auto& column : Columns) resolving->Columns.push_back(column->ColumnExpr);
  }
  bindUpdateItems();
  if (insert) checkInsertItems();
  if (SelectAll)
    for (const auto& item : Tables) expandStar(*item);
  for (const std::string& name : StarTables) {
    for (const auto& item : Tables) {
      if (!namesItem(*item, name)) continue;
      expandStar(*item);
      break;
    }
  }
  checkSubqueries();
  if (resolved != nullptr) {
    WhereExpr = resolved->Where;
  } else {
    WhereExpr = WithoutValueMarkers(ResolveColumnRefs(*this, WhereExpr, true, resolving ? &resolving->Fields : nullptr));
    if (resolving) {
      resolving->Where = WhereExpr;
      kept.KeepResolved(copiedFrom_, std::move(*resolving));
    }
  }
  takeJoinsFromWhere();
  resolveJoinSides();
  bindJoinItems();
  if (JoinOnList.Count() == 0 && Tables.Count() > 1) RaiseQueryErrorCode(kErrMoreThanOneTable);
  addOrderByColumns();
  resolveGroupBy();
  resolveOrderBy();
  if (!PivotExpr.empty()) prepareCrosstab();
}

void TSqlAnalizer::openFromSubquery() {
  // The subquery has run: its rows become a table of their own, read like any
  // other, under the alias the statement gives it.
  // The table belongs to the query's table links, not to this statement:
  // the result columns read it for as long as the query holds its result.
  auto* subquery = static_cast<TSqlAnalizer*>(Subqueries.front().get());
  std::string alias = StripBrackets(FromSubqueryAlias);
  TSQLBaseTable* table = query_.AddSubqueryTable(subquery->TakeResultSet(), alias);
  Tables.Clear();
  TTableItem* item = Tables.Add();
  item->TableName = alias;
  item->TableAlias = alias;
  item->DataSet = table;
}

void TSqlAnalizer::activateTables() {
  auto activate = [](TSQLBaseTable* table, const std::string& name) {
    if (table == nullptr) RaiseQueryError(kErrTableNotFound, StripBrackets(name));
    try {
      table->SetActive(true);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      RaiseQueryError(kErrTableNotOpened, StripBrackets(name));
    }
  };
  for (const auto& item : Tables) activate(item->DataSet, item->TableName);
  if (SqlStatement::StatementKind == 3)
    for (const auto& item : InsertList) activate(item->DataSet, item->TableName);
}

bool TSqlAnalizer::resolvesLikeItsModel() const {
  // One table, no star, no aggregate, no other list a resolution rewrites:
  // then the texts depend on the model and on the fields of that table alone.
  if (copiedFrom_ == nullptr || SqlStatement::StatementKind != 0 || Tables.Count() != 1 || FromSubquery ||
      SelectAll || !StarTables.empty() || UpdateList.Count() != 0 || InsertList.Count() != 0 ||
      JoinOnList.Count() != 0 || !PivotExpr.empty() || TransformColumns.Count() != 0 || !Subqueries.empty())
    return false;
  for (const auto& column : Columns)
    if (column->Aggregates.Count() != 0 || !column->Subqueries.empty()) return false;
  return true;
}

void TSqlAnalizer::resolveColumnTexts(std::vector<std::string>* fieldsLookedUp) {
  for (const auto& column : Columns) {
    if (column->IsHavingColumn) column->Hidden = true;
    if (column->AsAlias.empty()) column->AsAlias = column->ColumnExpr;
    column->ColumnExpr = WithoutValueMarkers(ResolveColumnRefs(*this, column->ColumnExpr, true, fieldsLookedUp));
    for (const auto& aggregate : column->Aggregates)
      aggregate->AggregateStr = WithoutValueMarkers(ResolveColumnRefs(*this, aggregate->AggregateStr, true));
  }
}

void TSqlAnalizer::bindUpdateItems() {
  for (const auto& item : UpdateList) {
    if (!item->ColExpr.empty()) item->ColExpr = WithoutValueMarkers(ResolveColumnRefs(*this, item->ColExpr, true));
    const std::string name = StripBrackets(item->ColName);
    item->Table = nullptr;
    for (const auto& table : Tables) {
      const int32_t field = table->DataSet->IndexOfField(name);
      if (field < 0) continue;
      item->Table = table->DataSet;
      item->FieldIndex = field;
      break;
    }
    if (item->Table == nullptr) RaiseQueryError(kErrUpdateColumn, name);
  }
}

void TSqlAnalizer::checkInsertItems() {
  for (const auto& item : InsertList) {
    for (std::string& value : item->ExprList)
      value = WithoutValueMarkers(ResolveColumnRefs(*this, value, true));
    for (const std::string& name : item->FieldNames)
      if (item->DataSet->IndexOfField(StripBrackets(name)) < 0) RaiseQueryError(kErrInsertColumn, StripBrackets(name));
  }
}

void TSqlAnalizer::expandStar(TTableItem& item) {
  TSQLBaseTable* table = item.DataSet;
  for (int32_t i = 0; i < table->FieldCount(); ++i) {
    if (!table->IsFieldVisible(i)) continue;
    const std::string& field = table->GetFieldName(i);
    TColumnItem* column = Columns.Add();
    column->ColumnExpr = QuoteIdentifier(StripBrackets(item.TableAlias)) + "." + QuoteIdentifier(field);
    column->AsAlias = withoutExtension(item.TableName) + "." + field;
  }
}

void TSqlAnalizer::checkSubqueries() {
  if (SqlStatement::StatementKind != 3) {
    // The FROM subquery is a table and the crosstab's IN subquery gives
    // column names: only the others stand for single values.
    const size_t first = firstPredicateSubquery();
    const size_t last = PivotFromSubquery ? Subqueries.size() - 1 : Subqueries.size();
    for (size_t i = first; i < last; ++i) {
      const auto* subquery = static_cast<const TSqlAnalizer*>(Subqueries[i].get());
      if (subquery->ResultSet && subquery->ResultSet->Fields.Count() != 1) RaiseQueryErrorCode(kErrSubqueryColumns);
    }
  }
  for (int32_t kind : SubqueryKinds)
    if (kind != SubqueryKinds.front()) RaiseQueryErrorCode(kErrAnyAndAll);
}

void TSqlAnalizer::takeJoinsFromWhere() {
  // Only a SELECT over a table list joins through its WHERE clause, and only
  // through equalities that every accepted row must meet: terms of the
  // top-level AND chain. An equality under OR or NOT is a plain condition.
  if (SqlStatement::StatementKind != 0 || JoinOnList.Count() > 0 || Tables.Count() < 2) return;
  if (isBlank(WhereExpr)) return;
  TExprParser where(this, MainTable);
  where.ParseExpression(whereText());
  for (TExpression* term : Conjuncts(where.Result())) {
    ColumnEquality equality;
    if (!AsColumnEquality(term, equality)) continue;
    auto sideText = [](TFieldExpr* field) {
      return QuoteIdentifier(field->Qualifier) + "." + QuoteIdentifier(field->Name);
    };
    TJoinOnItem* join = JoinOnList.Add();
    join->JoinKind = 0;
    join->JoinExpr = sideText(equality.Left) + " = " + sideText(equality.Right);
    join->LeftTableNames = {equality.Left->Qualifier};
    join->LeftFieldNames = {equality.Left->Name};
    join->RightTableNames = {equality.Right->Qualifier};
    join->RightFieldNames = {equality.Right->Name};
    join->RelOperator = 0;
    JoinsFromWhere = true;
  }
  // The equalities stay in the WHERE clause: they hold for every joined row.
}

void TSqlAnalizer::resolveJoinSides() {
  // An unqualified column of a JOIN condition belongs to the first FROM table
  // that has it.
  for (const auto& join : JoinOnList) {
    auto resolveSide = [&](std::vector<std::string>& tables, const std::vector<std::string>& fields) {
      for (size_t i = 0; i < tables.size() && i < fields.size(); ++i) {
        if (!tables[i].empty()) continue;
        const std::string field = StripBrackets(fields[i]);
        for (const auto& item : Tables) {
          if (item->DataSet->IndexOfField(field) < 0) continue;
          tables[i] = item->TableAlias;
          join->JoinExpr = ReplaceAll(join->JoinExpr, "[dummy]." + fields[i],
                                      QuoteIdentifier(StripBrackets(item->TableAlias)) + "." + QuoteIdentifier(field));
          break;
        }
        if (tables[i].empty()) RaiseQueryError(kErrColumnNotFound, field);
      }
    };
    resolveSide(join->LeftTableNames, join->LeftFieldNames);
    resolveSide(join->RightTableNames, join->RightFieldNames);
  }
}

void TSqlAnalizer::bindJoinItems() {
  auto itemIndex = [&](const std::vector<std::string>& names) {
    if (names.empty()) RaiseQueryErrorCode(kErrJoinTables);
    for (int32_t i = 0; i < Tables.Count(); ++i)
      if (namesItem(*Tables.Items(i), names.front())) return i;
    RaiseQueryErrorCode(kErrJoinTables);
  };
  for (const auto& join : JoinOnList) {
    if (join->JoinKind == 4) RaiseQueryError(kErrJoinDefinition, "FULL OUTER JOIN is not supported");
    const int32_t left = itemIndex(join->LeftTableNames);
    const int32_t right = itemIndex(join->RightTableNames);
    join->LeftTable = Tables.Items(left)->DataSet;
    join->RightTable = Tables.Items(right)->DataSet;
    // LEFT and RIGHT name the tables in FROM order, whichever side of the
    // condition they stand on.
    if (right < left) {
      if (join->JoinKind == 2) join->JoinKind = 3;
      else if (join->JoinKind == 3) join->JoinKind = 2;
    }
    if (join->JoinKind == 1 || join->JoinKind == 3) {
      join->SwapSides();
      if (join->JoinKind == 1) join->JoinKind = 0;
    }
    TReferencedDatasetList referenced;
    auto parser = std::make_shared<TExprParser>(this, join->LeftTable);
    parser->ReferencedTables = &referenced;
    parser->ParseExpression(WithoutValueMarkers(join->JoinExpr));
    parser->ReferencedTables = nullptr;
    if (referenced.GetCount() != 2 || parser->Result() == nullptr || parser->Result()->GetExprType() != ttBoolean)
      RaiseQueryErrorCode(kErrJoinDefinition);
    join->JoinExprParser = std::move(parser);
  }
}

void TSqlAnalizer::addOrderByColumns() {
  for (const auto& item : OrderBy) {
    if (item->ColIndex >= 0) {
      if (item->ColIndex >= Columns.Count()) RaiseQueryErrorCode(kErrColumnIndex);
      continue;
    }
    // ORDER BY the title of a column (also of an aggregate) sorts by it.
    item->ColIndex = columnOfTitle(item->ColName);
    if (item->ColIndex >= 0) continue;
    item->ColName = WithoutValueMarkers(ResolveColumnRefs(*this, item->ColName, true));
    if (columnOfText(item->ColName) >= 0) continue;
    TColumnItem* column = Columns.Add();
    column->ColumnExpr = item->ColName;
    column->AsAlias = item->ColName;
    column->Hidden = true;
  }
}

int32_t TSqlAnalizer::columnOfTitle(const std::string& text) {
  // A single unqualified reference, as the grammar marks it: \f"NAME".
  if (text.size() < 5 || text.compare(0, 3, "\\f\"") != 0 || text.back() != '"') return -1;
  const std::string name = text.substr(3, text.size() - 4);
  if (name.find('"') != std::string::npos || name.find('.') != std::string::npos) return -1;
  for (int32_t c = 0; c < Columns.Count(); ++c) {
    const TColumnItem& column = *Columns.Items(c);
    if (column.IsAsExplicit && !column.Hidden && os::equalsIgnoringCase(column.AsAlias, StripBrackets(name))) return c;
  }
  return -1;
}

int32_t TSqlAnalizer::columnOfText(const std::string& text) {
  const std::string byName = WithoutValueMarkers(ResolveColumnRefs(*this, text, false));
  for (int32_t c = 0; c < Columns.Count(); ++c) {
    const std::string& expression = Columns.Items(c)->ColumnExpr;
    if (os::equalsIgnoringCase(expression, text) || os::equalsIgnoringCase(expression, byName)) return c;
  }
  return -1;
}

void TSqlAnalizer::resolveGroupBy() {
  for (const auto& item : GroupBy) {
    if (item->ColIndex >= 0) {
      if (item->ColIndex >= Columns.Count()) RaiseQueryErrorCode(kErrGroupByIndex);
      continue;
    }
    item->ColName = WithoutValueMarkers(ResolveColumnRefs(*this, item->ColName, true));
    item->ColIndex = columnOfText(item->ColName);
    if (item->ColIndex < 0) RaiseQueryErrorCode(kErrGroupByColumn);
  }
}

void TSqlAnalizer::resolveOrderBy() {
  for (const auto& item : OrderBy) {
    if (item->ColIndex >= 0) continue;
    item->ColIndex = columnOfText(item->ColName);
    if (item->ColIndex < 0) RaiseQueryError(kErrColumnNotFound, item->ColName);
  }
}

}  // namespace mxesql
