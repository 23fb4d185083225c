#include "statement_model.h"

#include <algorithm>

#include "ansi_text.h"

namespace mxesql {
namespace {

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

void TAggregateList::Assign(const TAggregateList& other) {
  Clear();
  for (const auto& src : other) {
    TAggregateItem* item = Add();
    item->AggregateStr = src->AggregateStr;
    item->AggregateExpr = src->AggregateExpr;
    item->Aggregate = src->Aggregate;
    item->IsDistinct = src->IsDistinct;
  }
}

TColumnItem::TColumnItem() : Aggregates(std::make_unique<TAggregateList>()) {}
TColumnItem::~TColumnItem() = default;

void TColumnList::DeleteAggregateGroup(int32_t group) {
  for (const auto& column : *this)
    for (const auto& aggregate : *column->Aggregates) aggregate->SparseList->DeleteGroup(group);
}

TTableItem* TTableList::Add() {
  TTableItem* item = OwningList<TTableItem>::Add();
  item->JoinLevel = static_cast<int16_t>(Count());
  return item;
}

int32_t TTableList::IndexOfTable(const TSQLBaseTable* table) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->DataSet == table) return i;
  return -1;
}

void TJoinOnItem::Assign(const TJoinOnItem& other) {
  JoinKind = other.JoinKind;
  JoinExpr = other.JoinExpr;
  LeftTableNames = other.LeftTableNames;
  LeftFieldNames = other.LeftFieldNames;
  RightTableNames = other.RightTableNames;
  RightFieldNames = other.RightFieldNames;
  RelOperator = other.RelOperator;
  Connectives.insert(Connectives.end(), other.Connectives.begin(), other.Connectives.end());
}

void TJoinOnItem::SwapSides() {
  std::swap(LeftTable, RightTable);
  std::swap(LeftTableNames, RightTableNames);
  std::swap(LeftFieldNames, RightFieldNames);
  static const uint8_t kMirror[] = {0, 3, 4, 1, 2, 5};
  if (RelOperator < 6) RelOperator = kMirror[RelOperator];
  if (JoinKind == 2) JoinKind = 3;
  else if (JoinKind == 3) JoinKind = 2;
  std::string text;
  for (char c : JoinExpr)
    if (c != '(' && c != ')') text += c;
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return;  // only "=" conditions are turned around
  JoinExpr = trimmed(text.substr(eq + 1)) + " = " + trimmed(text.substr(0, eq));
}

bool TJoinOnList::AllJoinsInner() const {
  return std::none_of(begin(), end(), [](const auto& j) { return j->JoinKind > 1; });
}

TCreateField* TCreateFields::AddField(const TCreateField& field) {
  TCreateField* item = Add();
  *item = field;
  return item;
}

void TJoinWhereList::Sort() {
  std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
    return reinterpret_cast<uintptr_t>(a->Table) < reinterpret_cast<uintptr_t>(b->Table);
  });
}

SqlStatement::SqlStatement(SqlStatement* parent, SqlQueryContext* query) : Query(query), ParentAnalyser(parent) {
  JoinOnList.SetTableList(&Tables);
}

SqlStatement::~SqlStatement() = default;

std::unique_ptr<SqlStatement> SqlStatement::CreateSubStatement(SqlStatement* parent) {
  return std::make_unique<SqlStatement>(parent, Query);
}

void SqlStatement::AddReferencedColumn(const std::string& text) {
  if (Query == nullptr) return;
  auto& list = Query->ReferencedColumns;
  if (std::none_of(list.begin(), list.end(), [&](const std::string& s) { return sameTextIgnoringCase(s, text); }))
    list.push_back(text);
}

void SqlStatement::AddReferencedTable(const std::string& name) {
  if (Query == nullptr) return;
  auto& list = Query->ReferencedTables;
  if (std::none_of(list.begin(), list.end(), [&](const std::string& s) { return sameTextIgnoringCase(s, name); }))
    list.push_back(name);
}

}  // namespace mxesql
