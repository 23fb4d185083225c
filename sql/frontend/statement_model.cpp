/*
 * Implements the operations of the statement model's lists. Aggregates can be copied and can have
 * their per-group accumulators renumbered after a sort. Tables carry join levels, which the join
 * links spread from table to table and by which the table list is ordered. Joins can be turned
 * around, ordered by where the FROM tables link them, and asked whether a WHERE condition may be
 * applied to one table before the joins. A statement records the columns and tables it references
 * in its query's shared lists, once per name regardless of case.
 */
#include "statement_model.h"

#include <algorithm>

#include "os/code_page.h"
#include "sort_list.h"

namespace mxesql {
namespace {

// Strips every byte at or below the space code from both ends, control characters included; an
// all-blank text gives an empty one.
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

TColumnItem::TColumnItem() = default;
TColumnItem::~TColumnItem() = default;

void TColumnList::DeleteAggregateGroup(int32_t group) {
  for (const auto& column : *this)
    for (const auto& aggregate : column->Aggregates) aggregate->SparseList->DeleteGroup(group);
}

// The sort list moves group accumulators into sorted order. Each aggregate gets a new list filled
// from the old one, and the new one replaces the old only after every row is read. Writing in
// place would overwrite groups that later rows still have to read.
void TColumnList::ReorderAggregates(TqvSortList& sortList) {
  const int32_t count = sortList.GetCount();
  for (const auto& column : *this) {
    for (const auto& aggregate : column->Aggregates) {
      auto fresh = std::make_unique<TAggSparseList>(1000);
      TAggSparseList& old = *aggregate->SparseList;
      // Row numbers are 1-based. If sorted row 1 has source 3, group 1 takes group 3's integer
      // value, count, sum and sum of squares.
      for (int32_t n = 1; n <= count; ++n) {
        sortList.SetRecNo(n);
        const int32_t source = sortList.GetSourceRecNo();
        fresh->SetInt64Value(n, old.GetInt64Value(source));
        fresh->SetCount(n, old.GetCount(source));
        // The floating accumulators travel with their group as well.
        fresh->SetSum(n, old.GetSum(source));
        fresh->SetSumOfSquares(n, old.GetSumOfSquares(source));
      }
      aggregate->SparseList = std::move(fresh);
    }
  }
}

TTableItem* TTableList::Add() {
  TTableItem* item = OwningList<TTableItem>::Add();
  item->Owner = this;
  // Count() already includes the new item, so the first table gets level 1, the second level 2.
  item->JoinLevel = static_cast<int16_t>(Count());
  return item;
}

// Unlike Add, the item keeps whatever JoinLevel it had.
void TTableList::Insert(int32_t i, std::unique_ptr<TTableItem> item) {
  item->Owner = this;
  items_.insert(items_.begin() + i, std::move(item));
}

void TTableList::Sort() {
  // Being stable, tables of equal level stay in the order they were in.
  std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) { return a->JoinLevel < b->JoinLevel; });
}

bool TTableList::AnyTableEmpty(const TableRecordCountOf& recordCount) const {
  return std::any_of(begin(), end(), [&](const auto& t) { return t->DataSet != nullptr && recordCount(t->DataSet) == 0; });
}

TTableItem* TTableItem::OtherTable(const TJoinOnItem* link) const {
  TTableItem* found = nullptr;
  if (Owner == nullptr || link == nullptr) return nullptr;
  for (const auto& item : *Owner)
    if (item->DataSet == link->RightTable) found = item.get();
  return found;
}

bool TTableItem::IsJoinedTo(const TTableItem* other) const {
  return std::any_of(JoinLinks.begin(), JoinLinks.end(), [&](const TJoinOnItem* l) { return OtherTable(l) == other; });
}

void TTableItem::PropagateJoinLevel() {
  // Links must not form a cycle; should they, the walk stops after as many
  // steps as there are tables instead of running for ever.
  const int32_t limit = Owner ? Owner->Count() : 0;
  // The depth starts at 1 and stops past the table count. Example: with A linked to B and B linked
  // to C, B gets A's level + 1 and C gets B's level + 1. A link from a table to itself is skipped.
  std::function<void(TTableItem*, int32_t)> walk = [&](TTableItem* from, int32_t depth) {
    if (depth > limit) return;
    for (const TJoinOnItem* link : from->JoinLinks) {
      TTableItem* other = from->OtherTable(link);
      if (other == nullptr || other == from) continue;
      other->JoinLevel = static_cast<int16_t>(from->JoinLevel + 1);
      walk(other, depth + 1);
    }
  };
  walk(this, 1);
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
  // Mirrors the operator: ">" and "<" swap, as do ">=" and "<="; "=" and "<>" keep their code, and
  // codes from 6 up are left as they are.
  static const uint8_t kMirror[] = {0, 3, 4, 1, 2, 5};
  if (RelOperator < 6) RelOperator = kMirror[RelOperator];
  // Left outer and right outer trade places; every other kind is the same either way.
  if (JoinKind == 2) JoinKind = 3;
  else if (JoinKind == 3) JoinKind = 2;
  // A condition of several comparisons means the same either way round;
  // only a single comparison is written the other way round.
  if (!Connectives.empty()) return;
  // Parentheses are dropped and the text is split at its first "=", so "(A.x = B.y)" becomes "B.y
  // = A.x".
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

bool TJoinOnList::AllowsWherePushDown(const std::string& tableName, const std::string& condText,
                                      const TableNameOf& nameOf) const {
  auto named = [&](const TSQLBaseTable* t) { return t != nullptr && nameOf(t) == tableName; };
  // An empty list counts as all inner. The checks run in order. A condition without "ISNULL" may
  // be pushed to the right table of a left outer join or the left table of a right outer join. A
  // single join's left table may take it. When every join is left outer, any join's left table may
  // take it. Otherwise the answer is false.
  if (std::all_of(begin(), end(), [](const auto& j) { return j->JoinKind == 0; })) return true;
  const bool hasIsNull = condText.find("ISNULL") != std::string::npos;
  for (const auto& j : *this) {
    if (!hasIsNull && ((named(j->RightTable) && j->JoinKind == 2) || (named(j->LeftTable) && j->JoinKind == 3)))
      return true;
  }
  if (Count() == 1 && named(Items(0)->LeftTable)) return true;
  if (!std::all_of(begin(), end(), [](const auto& j) { return j->JoinKind == 2; })) return false;
  return std::any_of(begin(), end(), [&](const auto& j) { return named(j->LeftTable); });
}

void TJoinOnList::Sort() {
  // Counts tables and their links in FROM order. With T1 linking L1 and T2 linking L2, L1 is place
  // 2 and L2 place 4. A join no table links, or any join when there is no table list, gets 0 and
  // goes first.
  auto placeOf = [&](const TJoinOnItem* join) {
    if (TableList == nullptr) return 0;
    int32_t count = 0;
    for (const auto& table : *TableList) {
      ++count;
      for (const TJoinOnItem* link : table->JoinLinks) {
        ++count;
        if (link == join) return count;
      }
    }
    return 0;
  };
  std::vector<int32_t> place;
  for (const auto& j : items_) place.push_back(placeOf(j.get()));
  std::vector<size_t> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return place[a] < place[b]; });
  std::vector<std::unique_ptr<TJoinOnItem>> sorted;
  for (size_t i : order) sorted.push_back(std::move(items_[i]));
  items_ = std::move(sorted);
}

TCreateField* TCreateFields::AddField(const TCreateField& field) {
  TCreateField* item = Add();
  *item = field;
  return item;
}

void TJoinWhereList::Sort() {
  // Items are grouped by the address of their table, so the groups' order follows memory, not FROM
  // order. Being stable, one table's conditions keep their own order.
  std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
    return reinterpret_cast<uintptr_t>(a->Table) < reinterpret_cast<uintptr_t>(b->Table);
  });
}

SqlStatement::SqlStatement(SqlStatement* parent, SqlQueryContext* query) : Query(query), ParentAnalyser(parent) {
  // Ties the joins to this statement's own tables, which JoinOnList::Sort walks.
  JoinOnList.SetTableList(&Tables);
}

SqlStatement::~SqlStatement() = default;

std::unique_ptr<SqlStatement> SqlStatement::CreateSubStatement(SqlStatement* parent) {
  return std::make_unique<SqlStatement>(parent, Query);
}

void SqlStatement::AddReferencedColumn(const std::string& text) {
  if (Query == nullptr) return;
  auto& list = Query->ReferencedColumns;
  // Compared case-insensitively; the first spelling stays. Without a query nothing is recorded.
  if (std::none_of(list.begin(), list.end(), [&](const std::string& s) { return os::equalsIgnoringCase(s, text); }))
    list.push_back(text);
}

void SqlStatement::AddReferencedTable(const std::string& name) {
  if (Query == nullptr) return;
  auto& list = Query->ReferencedTables;
  if (std::none_of(list.begin(), list.end(), [&](const std::string& s) { return os::equalsIgnoringCase(s, name); }))
    list.push_back(name);
}

}  // namespace mxesql
