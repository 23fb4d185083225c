// TOP n with ORDER BY, selected during the scan: a row is checked against the
// keys of the n-th row kept so far before the rest of it is produced, and
// whenever the rows kept grow well past n, all but the first n in key order
// are dropped. The rows kept stay in scan order, so that the final stable
// sort breaks ties as a sort of every row would.
#include <algorithm>
#include <cstring>

#include "sql_analyser.h"

namespace mxesql {
namespace {

// Rows held beyond n before a cut; a cut sorts the rows held.
constexpr int64_t kCutSlack = 1024;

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
  top_ = std::move(top);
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
