// Shaping the rows of a SELECT after the scan and the aggregation: ORDER BY,
// DISTINCT, TOP, the rows of the second SELECT of a UNION, the row limit of
// the query, and the final set and names of the result columns.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "column_nodes.h"
#include "column_values.h"
#include "number_range.h"
#include "row_order.h"
#include "sql_analyser.h"

namespace mxesql {

void TSqlAnalizer::doOrderBy(const TOrderByList& list, bool groupKeys) {
  const int32_t rows = ResultSet->GetRecordCount();
  if (rows == 0 || list.Count() == 0) return;
  std::vector<RowKey> keys;
  for (const auto& item : list) {
    if (item->ColIndex < 0 || item->ColIndex >= ResultSet->Fields.Count()) continue;
    keys.push_back({ResultSet->Fields.Items(item->ColIndex), !groupKeys && item->Desc, groupKeys});
  }
  if (keys.empty()) return;
  SortRows(*ResultSet, keys);
}

std::vector<RowKey> TSqlAnalizer::distinctKeys() {
  std::vector<RowKey> keys;
  for (int32_t c = 0; c < ResultSet->Fields.Count(); ++c) {
    if (c < Columns.Count() && Columns.Items(c)->Hidden) continue;
    keys.push_back({ResultSet->Fields.Items(c), false, true});
  }
  return keys;
}

void TSqlAnalizer::removeDuplicateRows() {
  if (ResultSet->GetRecordCount() < 2) return;
  // Of equal rows the first one stays; the rows keep their order.
  ResultSet->KeepRows(FirstOfEqualRows(*ResultSet, distinctKeys()));
}

void TSqlAnalizer::startDistinctStream() {
  distinct_.reset();
  distinctStreamed_ = false;
  if (SqlStatement::StatementKind != 0 || !Distinct || !PivotExpr.empty()) return;
  if (GroupBy.Count() > 0 || hasAggregates()) return;
  // The row kept of equal rows is the first one the scan makes, as it is of
  // the rows after the scan, unless a column not shown (an ORDER BY one)
  // sorts them first; a scalar subquery's value is that of the row's position.
  for (const auto& column : Columns)
    if (column->Hidden || !column->Subqueries.empty()) return;
  distinct_ = std::make_unique<DistinctRows>(distinctKeys());
}

int64_t TSqlAnalizer::earlyStopRows() {
  // The scan may stop early only where the rows it has are the first rows of
  // the result: nothing after the scan groups, merges, reorders or removes
  // them (TOP counts the rows of the result, not the records read).
  if (SqlStatement::StatementKind != 0 || (TopKind != 1 && TopKind != 3)) return -1;
  if (OrderBy.Count() > 0 || GroupBy.Count() > 0 || Distinct || hasAggregates() || !PivotExpr.empty()) return -1;
  return std::max<int64_t>(TopKind == 1 ? TopFirst : int64_t{TopFirst} + TopSecond - 1, 0);
}

void TSqlAnalizer::applyTop() {
  const int32_t rows = ResultSet->GetRecordCount();
  int32_t first = 1, last = rows;
  switch (TopKind) {
    case 1: last = std::min(rows, TopFirst); break;
    case 2: {
      // A half rounds to the even neighbour; a share beyond 32 bits (past
      // 100 percent) is every row.
      last = WholeAs<int32_t>(std::nearbyint(static_cast<double>(rows) * TopPercent / 100.0)).value_or(rows);
      last = std::clamp(last, 0, rows);
      break;
    }
    case 3:
      first = TopFirst;
      last = rows < TopFirst ? 0 : static_cast<int32_t>(std::min<int64_t>(rows, int64_t{TopFirst} + TopSecond - 1));
      break;
    default: return;
  }
  if (first <= 1 && last >= rows) return;
  std::vector<int32_t> kept;
  for (int32_t r = std::max(first, 1); r <= last; ++r) kept.push_back(r);
  ResultSet->KeepRows(kept);
}

void TSqlAnalizer::appendUnionRows() {
  auto* second = static_cast<TSqlAnalizer*>(UnionAnalyser.get());
  TMemResultSet& other = *second->ResultSet;
  const int32_t columns = std::min(ResultSet->Fields.Count(), other.Fields.Count());
  std::vector<std::unique_ptr<TResultSetFieldExpr>> values;
  for (int32_t c = 0; c < columns; ++c) values.push_back(std::make_unique<TResultSetFieldExpr>(other.Fields.Items(c)));
  for (int32_t r = 1; r <= other.GetRecordCount(); ++r) {
    other.SetRecNo(r);
    ResultSet->AppendRow();
    ResultSet->SetRowRecNo(other.GetRowRecNo());
    for (int32_t c = 0; c < columns; ++c) {
      TqvField& field = *ResultSet->Fields.Items(c);
      // Each value takes the type of the first SELECT's column.
      StoreAsColumnType(field, *values[static_cast<size_t>(c)]);
    }
  }
}

void TSqlAnalizer::removeHiddenColumns() {
  for (int32_t c = std::min(Columns.Count(), ResultSet->Fields.Count()); c-- > 0;) {
    if (!Columns.Items(c)->Hidden) continue;
    ResultSet->Fields.Delete(c);
    Columns.Items(c)->ExprParser.reset();
    Columns.Delete(c);
  }
}

void TSqlAnalizer::shapeResultColumns() {
  const int32_t count = ResultSet->Fields.Count();
  // The names are compared where they stand; a column's text is made only
  // when it changes. A few columns' names and numbers are held in place.
  constexpr int32_t kComparedPairwise = 32;
  std::array<std::string_view, kComparedPairwise> fewNames;
  std::array<int32_t, kComparedPairwise> fewNumbers{};
  std::vector<std::string_view> manyNames;
  std::vector<int32_t> manyNumbers;
  if (count > kComparedPairwise) {
    manyNames.resize(static_cast<size_t>(count));
    manyNumbers.resize(static_cast<size_t>(count));
  }
  const std::span<std::string_view> names =
      count > kComparedPairwise ? std::span<std::string_view>(manyNames) : std::span<std::string_view>(fewNames);
  // The suffix's number of each column; 0: none.
  const std::span<int32_t> number =
      count > kComparedPairwise ? std::span<int32_t>(manyNumbers) : std::span<int32_t>(fewNumbers);
  for (int32_t c = 0; c < count; ++c) {
    std::string_view name = ResultSet->Fields.Items(c)->FieldName;
    const size_t dot = name.find('.');
    if (dot != std::string_view::npos) name = name.substr(dot + 1);
    names[static_cast<size_t>(c)] = name;
  }
  // The second and later columns of one name, in column order, get "_2",
  // "_3" ... A few columns are compared pair by pair; many are sorted.
  if (count <= kComparedPairwise) {
    for (int32_t c = 1; c < count; ++c) {
      int32_t sameBefore = 0;
      for (int32_t k = 0; k < c; ++k)
        if (names[static_cast<size_t>(k)] == names[static_cast<size_t>(c)]) ++sameBefore;
      if (sameBefore > 0) number[static_cast<size_t>(c)] = sameBefore + 1;
    }
  } else {
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t c = 0; c < count; ++c) order[static_cast<size_t>(c)] = c;
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return names[static_cast<size_t>(a)] < names[static_cast<size_t>(b)]; });
    for (size_t k = 0; k < order.size();) {
      size_t run = k + 1;
      while (run < order.size() && names[static_cast<size_t>(order[run])] == names[static_cast<size_t>(order[k])]) ++run;
      for (size_t r = k + 1; r < run; ++r) number[static_cast<size_t>(order[r])] = static_cast<int32_t>(r - k + 1);
      k = run;
    }
  }
  for (int32_t c = 0; c < count; ++c) {
    TqvField* field = ResultSet->Fields.Items(c);
    const int32_t suffix = number[static_cast<size_t>(c)];
    const std::string_view name = names[static_cast<size_t>(c)];
    if (suffix == 0 && name.size() == field->FieldName.size() && field->OrigFieldName == field->FieldName) continue;
    std::string shaped(name);
    if (suffix > 0) shaped += "_" + std::to_string(suffix);
    field->SetFieldName(shaped);
  }
}

void TSqlAnalizer::applyRowLimit() {
  if (!ResultSet || query_.RowLimit <= 0 || ResultSet->GetRecordCount() <= query_.RowLimit) return;
  std::vector<int32_t> kept;
  for (int32_t r = 1; r <= query_.RowLimit; ++r) kept.push_back(r);
  ResultSet->KeepRows(kept);
}

}  // namespace mxesql
