#include "statement_copy.h"

#include <vector>

namespace mxesql {
namespace {

// A sub-statement is a model of its own with its own parent links; CREATE
// and ALTER TABLE items are not run often enough to be worth copying.
bool copyable(const SqlStatement& s) {
  if (!s.Subqueries.empty() || s.UnionAnalyser || s.CreateTableList.Count() > 0 || s.AlterTableList.Count() > 0)
    return false;
  for (const auto* columns : {&s.Columns, &s.TransformColumns})
    for (const auto& column : *columns)
      if (!column->Subqueries.empty()) return false;
  return true;
}

void copyColumns(const TColumnList& from, TColumnList& to) {
  to.Reserve(to.Count() + from.Count());
  for (const auto& source : from) {
    TColumnItem* column = to.Add();
    column->ColumnExpr = source->ColumnExpr;
    column->AsAlias = source->AsAlias;
    column->IsAsExplicit = source->IsAsExplicit;
    column->OwnsExprParser = source->OwnsExprParser;
    column->IsHavingColumn = source->IsHavingColumn;
    column->CastType = source->CastType;
    column->CastSize = source->CastSize;
    column->IsLastIdentity = source->IsLastIdentity;
    column->Hidden = source->Hidden;
    for (const auto& aggregate : source->Aggregates) {
      TAggregateItem* item = column->Aggregates.Add();
      item->AggregateStr = aggregate->AggregateStr;
      item->Aggregate = aggregate->Aggregate;
      item->IsDistinct = aggregate->IsDistinct;
      item->ResultColumn = aggregate->ResultColumn;
    }
  }
}

// Items of plain values; their references to tables and compiled
// expressions are null right after a parse.
template <typename Item>
void copyItems(const OwningList<Item>& from, OwningList<Item>& to) {
  for (const auto& source : from) *to.Add() = *source;
}

// Most of a model's lists are empty, and assigning an empty vector to an
// empty one still runs its whole assignment.
template <typename T>
void copyList(const std::vector<T>& from, std::vector<T>& to) {
  if (!from.empty() || !to.empty()) to = from;
}

// The same for a text.
void copyText(const std::string& from, std::string& to) {
  if (!from.empty() || !to.empty()) to = from;
}

// A SET RANGE clause, which most statements do not have.
void copyRange(const TUserDefinedRange& from, TUserDefinedRange& to) {
  copyList(from.ForFields, to.ForFields);
  copyList(from.StartValues, to.StartValues);
  copyList(from.StopValues, to.StopValues);
  copyText(from.UsingIndex, to.UsingIndex);
  copyList(from.StartExprs, to.StartExprs);
  copyList(from.StopExprs, to.StopExprs);
}

}  // namespace

bool ParsedStatementCache::sameKey(const std::string& text, const FormatSettings& format,
                                   const std::string& dateFormat, bool booleanMarkers) const {
  return seen_ && text == text_ && booleanMarkers == booleanMarkers_ && dateFormat == dateFormat_ && format == format_;
}

const SqlStatement* ParsedStatementCache::Find(const std::string& text, const FormatSettings& format,
                                               const std::string& dateFormat, bool booleanMarkers) const {
  return model_ && sameKey(text, format, dateFormat, booleanMarkers) ? model_.get() : nullptr;
}

void ParsedStatementCache::Parsed(const std::string& text, const FormatSettings& format, const std::string& dateFormat,
                                  bool booleanMarkers, const SqlStatement& parsed, uint64_t chargedBytes) {
  // A date literal (#...#) may be read with the current year, which the
  // copy would keep past the year's end: a text with one is parsed each time.
  if (text.size() > kLongestText || text.find('#') != std::string::npos) {
    Forget();
    return;
  }
  if (!sameKey(text, format, dateFormat, booleanMarkers)) {
    // The first parse of this text: remembered, not yet copied.
    model_.reset();
    resolved_.reset();
    uncopyable_ = false;
    seen_ = true;
    text_ = text;
    format_ = format;
    dateFormat_ = dateFormat;
    booleanMarkers_ = booleanMarkers;
    return;
  }
  if (model_ || uncopyable_) return;
  auto model = std::make_unique<SqlStatement>(nullptr, parsed.Query);
  if (!CopyParsedStatement(parsed, *model)) {
    uncopyable_ = true;
    return;
  }
  model_ = std::move(model);
  resolved_.reset();
  chargedBytes_ = chargedBytes;
}

void ParsedStatementCache::Forget() {
  seen_ = false;
  text_.clear();
  model_.reset();
  resolved_.reset();
}

// Every field of the model is either copied below or refused by copyable():
// a field added to the model has to be added there too.
static_assert(sizeof(SqlStatement) == 1224, "copy the new field of SqlStatement in CopyParsedStatement");
static_assert(sizeof(TUserDefinedRange) == 152, "copy the new field of TUserDefinedRange in copyRange");

bool CopyParsedStatement(const SqlStatement& from, SqlStatement& to) {
  if (!copyable(from)) return false;
  to.StatementKind = from.StatementKind;
  copyColumns(from.Columns, to.Columns);
  to.Distinct = from.Distinct;
  for (const auto& source : from.Tables) {
    TTableItem* table = to.Tables.Add();
    *table = *source;
    table->Owner = &to.Tables;
  }
  for (const auto& source : from.JoinOnList) to.JoinOnList.Add()->Assign(*source);
  copyList(from.WhereEqualLeft, to.WhereEqualLeft);
  copyList(from.WhereEqualRight, to.WhereEqualRight);
  to.WhereExpr = from.WhereExpr;
  copyItems(from.WhereOptimizeList, to.WhereOptimizeList);
  copyItems(from.OrderBy, to.OrderBy);
  copyItems(from.GroupBy, to.GroupBy);
  to.HavingColumn = from.HavingColumn;
  copyList(from.SubqueryKinds, to.SubqueryKinds);
  copyList(from.SubqueryLeftExprs, to.SubqueryLeftExprs);
  to.SelectAll = from.SelectAll;
  copyList(from.StarTables, to.StarTables);
  copyItems(from.UpdateList, to.UpdateList);
  copyItems(from.InsertList, to.InsertList);
  to.IndexUnique = from.IndexUnique;
  to.IndexDescending = from.IndexDescending;
  to.IndexCaseSensitive = from.IndexCaseSensitive;
  copyList(from.IndexColumns, to.IndexColumns);
  copyText(from.IndexName, to.IndexName);
  copyText(from.IndexTable, to.IndexTable);
  copyText(from.PivotExpr, to.PivotExpr);
  copyList(from.PivotValues, to.PivotValues);
  copyColumns(from.TransformColumns, to.TransformColumns);
  to.PivotFromSubquery = from.PivotFromSubquery;
  copyItems(from.JoinWhereList, to.JoinWhereList);
  to.JoinWhereList.AllAnd = from.JoinWhereList.AllAnd;
  copyText(from.IntoTable, to.IntoTable);
  to.FromSubquery = from.FromSubquery;
  copyText(from.FromSubqueryAlias, to.FromSubqueryAlias);
  copyRange(from.UserRange, to.UserRange);
  to.Trigger = from.Trigger;
  copyText(from.DatabaseName, to.DatabaseName);
  copyText(from.DatabaseCollation, to.DatabaseCollation);
  copyText(from.DatabasePassword, to.DatabasePassword);
  copyText(from.DatabaseCypher, to.DatabaseCypher);
  to.DatabaseCaseSensitive = from.DatabaseCaseSensitive;
  to.TopFirst = from.TopFirst;
  to.TopPercent = from.TopPercent;
  to.TopSecond = from.TopSecond;
  to.TopKind = from.TopKind;
  return true;
}

}  // namespace mxesql
