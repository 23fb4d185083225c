// TOP n with ORDER BY, selected during the scan: a row is checked against the
// keys of the n-th row kept so far before the rest of it is produced, and
// whenever the rows kept grow well past n, all but the first n in key order
// are dropped. The rows kept stay in scan order, so that the final stable
// sort breaks ties as a sort of every row would.
#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "expression.h"
#include "sql_analyser.h"

namespace mxesql {
namespace {

// Rows held beyond n before a cut; a cut sorts the rows held.
constexpr int64_t kCutSlack = 1024;

// The expression whose number the key of `column` holds unchanged, when the
// column stores it as it is: a float column gets a float or integer value as
// a double, an integer column an integer value. Null for every other column
// (texts have no number, currencies are scaled, memo columns hold a record).
TExpression* numberOfKey(const TColumnItem& column, const TqvField& field) {
  if (column.Aggregates.Count() > 0 || ColumnKeepsRecordNumber(field)) return nullptr;
  TExpression* value = column.ExprParser->Result();
  if (value == nullptr) return nullptr;
  const TExprType type = value->GetExprType();
  if (typeid(field) == typeid(TqvFloatField) || typeid(field) == typeid(TqvDateTimeField))
    return type == ttFloat || type == ttDateTime || type == ttInteger ? value : nullptr;
  if (typeid(field) == typeid(TqvIntegerField)) return type == ttInteger ? value : nullptr;
  return nullptr;
}

}  // namespace

void TSqlAnalizer::startTopSelection() {
  top_.reset();
  if (SqlStatement::StatementKind != 0 || (TopKind != 1 && TopKind != 3) || OrderBy.Count() == 0) return;
  // Anything that merges, groups or removes rows after the scan, or a value
  // that depends on the row's position, needs every row.
  if (GroupBy.Count() > 0 || Distinct || hasAggregates() || !PivotExpr.empty() || isUnion_ || UnionAnalyser) return;
  for (const auto& column : Columns)
    if (!column->Subqueries.empty()) return;
  const int64_t limit = TopKind == 1 ? int64_t{TopFirst} : int64_t{TopFirst} + TopSecond - 1;
  if (limit < 1 || limit > INT32_MAX / 4) return;
  auto top = std::make_unique<TopSelection>();
  top->Limit = static_cast<int32_t>(limit);
  for (const auto& item : OrderBy) {
    if (item->ColIndex < 0 || item->ColIndex >= ResultSet->Fields.Count()) continue;
    TqvField* column = ResultSet->Fields.Items(item->ColIndex);
    top->KeyColumns.push_back(item->ColIndex);
    top->ProbeKeys.emplace_back(AddColumnKey(top->Probe, *column, item->Desc), column);
  }
  if (top->KeyColumns.empty()) return;
  AddColumnKey(top->FirstKey, *top->ProbeKeys.front().second, top->ProbeKeys.front().first->Desc);
  top->Probe.AppendRow();
  top->FirstKeyValue = numberOfKey(*Columns.Items(top->KeyColumns.front()), *top->ProbeKeys.front().second);
  top_ = std::move(top);
}

bool TSqlAnalizer::topDropsEarly() {
  TExpression* value = top_->FirstKeyValue;
  if (value == nullptr || top_->Worst.empty()) return false;
  // The key as the kept row would hold it: a null value leaves it zero.
  const TSrtField& key = *top_->FirstKey.Fields.front();
  const uint8_t* worst = top_->Worst.data() + key.Offset;
  int order = 0;
  if (key.DataType == dtInteger) {
    const int32_t mine = value->GetIsNull() ? 0 : value->GetAsInteger();
    int32_t theirs = 0;
    std::memcpy(&theirs, worst, sizeof theirs);
    order = mine < theirs ? -1 : (mine > theirs ? 1 : 0);
  } else {
    // An integer reaches a float column through its integer value.
    const double mine = value->GetIsNull()                     ? 0
                        : value->GetExprType() == ttInteger ? static_cast<double>(value->GetAsInteger())
                                                            : value->GetAsFloat();
    double theirs = 0;
    std::memcpy(&theirs, worst, sizeof theirs);
    order = mine < theirs ? -1 : (mine > theirs ? 1 : 0);
  }
  // A tie or a row before the n-th is decided by the whole row.
  return (key.Desc ? -order : order) > 0;
}

bool TSqlAnalizer::topMayKeep() {
  if (top_->Worst.empty()) return true;
  uint8_t* probe = top_->Probe.GetActiveRow();
  std::memset(probe, 0, static_cast<size_t>(top_->Probe.RowSize));
  // The first key alone decides unless it ties: the other key columns are
  // produced for a tie only (a kept row gets every column afterwards).
  fillColumn(top_->KeyColumns.front());
  StoreColumnKey(*top_->ProbeKeys.front().first, *top_->ProbeKeys.front().second);
  const int first = top_->FirstKey.CompareRows(probe, top_->Worst.data());
  if (first != 0 || top_->KeyColumns.size() == 1) return first < 0;
  for (size_t k = 1; k < top_->KeyColumns.size(); ++k) {
    fillColumn(top_->KeyColumns[k]);
    StoreColumnKey(*top_->ProbeKeys[k].first, *top_->ProbeKeys[k].second);
  }
  return top_->Probe.CompareRows(probe, top_->Worst.data()) < 0;
}

void TSqlAnalizer::cutTopRows() {
  const int32_t rows = ResultSet->GetRecordCount();
  if (rows < std::max<int64_t>(int64_t{2} * top_->Limit, top_->Limit + kCutSlack)) return;
  TMemSortList keys;
  ColumnKeys keyColumns;
  for (const auto& [key, column] : top_->ProbeKeys)
    keyColumns.emplace_back(AddColumnKey(keys, *column, key->Desc), column);
  AppendRowKeys(keys, *ResultSet, keyColumns);
  keys.Sort();
  std::vector<int32_t> kept;
  kept.reserve(static_cast<size_t>(top_->Limit));
  for (int32_t s = 1; s <= top_->Limit; ++s) {
    keys.SetRecNo(s);
    kept.push_back(keys.GetSourceRecNo());
  }
  const uint8_t* worst = keys.GetActiveRow();
  top_->Worst.assign(worst, worst + keys.RowSize);
  std::sort(kept.begin(), kept.end());
  ResultSet->KeepRows(kept);
}

}  // namespace mxesql
