// Crosstab queries: TRANSFORM aggregates SELECT ... GROUP BY ... PIVOT
// expression. The statement runs as a SELECT whose columns are the fixed
// columns, the pivot column and the TRANSFORM columns with their argument
// columns; its detail rows, sorted by the groups and the pivot value, are
// then folded into one row per group with one column per pivot value and
// TRANSFORM column, each cell the aggregate over the rows of its group and
// pivot value.
#include <algorithm>
#include <cmath>

#include "column_nodes.h"
#include "column_refs.h"
#include "column_values.h"
#include "errors.h"
#include "os/code_page.h"
#include "sort_keys.h"
#include "sql_analyser.h"

namespace mxesql {
namespace {

constexpr int32_t kErrGroupCount = 564, kErrOrderCount = 565, kErrGroupOrder = 566, kErrOrderOrder = 567;
constexpr uint8_t kSum = 0, kAvg = 1, kStdev = 2, kMin = 3, kMax = 4, kCount = 5;

// The accumulator of one TRANSFORM column for the cell being read.
struct Cell {
  double sum = 0, squares = 0, low = 0, high = 0;
  int32_t count = 0;
  bool hasNull = false;
};

void copyValue(TqvField& to, TqvField& from) {
  if (from.GetIsNull()) return;
  TResultSetFieldExpr value(&from);
  StoreAsColumnType(to, value);
}

TqvField* addFieldLike(TMemResultSet& target, const TqvField& column) {
  return target.AddField(column.FieldName, column.SearchName, column.IsInternal, column.CastSize, column.CastType,
                         column.IsHidden, column.SourceFieldIndex, column.SourceTable, nullptr, column.DataSize,
                         column.DataType);
}

}  // namespace

void TSqlAnalizer::prepareCrosstab() {
  // The hidden columns (HAVING) go behind the columns as written.
  std::vector<std::unique_ptr<TColumnItem>> hidden;
  for (int32_t c = Columns.Count(); c-- > 0;)
    if (Columns.Items(c)->Hidden) hidden.insert(hidden.begin(), Columns.Take(c));
  const int32_t selected = Columns.Count();
  for (auto& column : hidden) Columns.Append(std::move(column));
  if (GroupBy.Count() > selected) RaiseQueryErrorCode(kErrGroupCount);
  for (int32_t i = 0; i < GroupBy.Count(); ++i)
    if (GroupBy.Items(i)->ColIndex != i) RaiseQueryErrorCode(kErrGroupOrder);
  if (OrderBy.Count() > selected) RaiseQueryErrorCode(kErrOrderCount);
  for (int32_t j = 0; j < OrderBy.Count(); ++j)
    if (OrderBy.Items(j)->ColIndex != j) RaiseQueryErrorCode(kErrOrderOrder);
  FixedColumnCount = selected;
  GroupColumnCount = GroupBy.Count() + 1;

  const bool aggregated = hasAggregates();
  auto pivot = std::make_unique<TColumnItem>();
  pivot->ColumnExpr = WithoutValueMarkers(ResolveColumnRefs(*this, PivotExpr, true));
  pivot->AsAlias = pivot->ColumnExpr;
  pivot->CastType = 0;
  pivot->CastSize = 1;
  int32_t at = FixedColumnCount;
  Columns.Insert(at++, std::move(pivot));
  if (!aggregated) {
    TOrderByItem* group = GroupBy.Add();
    group->ColIndex = FixedColumnCount;
    if (OrderBy.Count() > 0) OrderBy.Add()->ColIndex = FixedColumnCount;
  }
  while (TransformColumns.Count() > 0) {
    std::unique_ptr<TColumnItem> column = TransformColumns.Take(0);
    if (column->AsAlias.empty()) column->AsAlias = column->ColumnExpr;
    column->ColumnExpr = WithoutValueMarkers(ResolveColumnRefs(*this, column->ColumnExpr, true));
    for (const auto& aggregate : column->Aggregates)
      aggregate->AggregateStr = WithoutValueMarkers(ResolveColumnRefs(*this, aggregate->AggregateStr, true));
    Columns.Insert(at++, std::move(column));
  }
}

void TSqlAnalizer::crosstabAggregation() {
  // The cells' arguments and the key columns, taken now: the hidden
  // columns go before the detail rows are folded.
  crosstabColumns_.clear();
  for (int32_t c = FixedColumnCount + 1; c < Columns.Count(); ++c) {
    const TColumnItem& column = *Columns.Items(c);
    if (column.Hidden || column.Aggregates.Count() == 0) continue;
    const TAggregateItem& first = *column.Aggregates.Items(0);
    CrosstabColumn cell;
    cell.Kind = first.Aggregate;
    cell.Argument = ResultSet->Fields.Items(first.ResultColumn);
    const TqvField& own = *ResultSet->Fields.Items(c);
    cell.DataType = cell.Kind == kCount ? uint8_t{dtInteger} : cell.Kind == kMin || cell.Kind == kMax ? own.DataType : uint8_t{dtFloat};
    cell.CastSize = column.CastSize;
    cell.CastType = column.CastType;
    cell.Size = own.DataSize;
    crosstabColumns_.push_back(cell);
  }
  crosstabGroupFields_.clear();
  for (int32_t g = 0; g < GroupColumnCount - 1; ++g) crosstabGroupFields_.push_back(ResultSet->Fields.Items(g));
  crosstabPivotField_ = ResultSet->Fields.Items(FixedColumnCount);

  // The groups, aggregated on a copy of the detail rows, give the fixed
  // values of the output rows.
  PivotSource = std::make_unique<TMemResultSet>(ResultSet->SourceTables);
  PivotSource->MainTable = ResultSet->MainTable;
  for (int32_t c = 0; c < ResultSet->Fields.Count(); ++c) addFieldLike(*PivotSource, *ResultSet->Fields.Items(c));
  for (int32_t r = 1; r <= ResultSet->GetRecordCount(); ++r) PivotSource->AppendCopyOf(*ResultSet, r);
  std::swap(ResultSet, PivotSource);
  try {
    doAggregates();
    doOrderBy(OrderBy);
  } catch (...) {
    std::swap(ResultSet, PivotSource);
    throw;
  }
  std::swap(ResultSet, PivotSource);
  GroupBy.Add()->ColIndex = FixedColumnCount;
  // The detail rows in the order of the groups made above, a null group
  // apart from zero as there.
  doOrderBy(GroupBy, true);
}

void TSqlAnalizer::doCrosstab() {
  if (PivotExpr.empty() || ResultSet->GetRecordCount() == 0) return;
  ResultSet->HasSourceRecords = false;
  const int32_t rows = ResultSet->GetRecordCount();

  // Row 1 of the key lists holds the current cell's keys, row 2 those of the row being read.
  TMemSortList cellKeys, groupKeys;
  std::vector<std::pair<TSrtField*, TqvField*>> cellKeyColumns, groupKeyColumns;
  for (TqvField* field : crosstabGroupFields_) {
    cellKeyColumns.emplace_back(AddGroupKey(cellKeys, *field), field);
    groupKeyColumns.emplace_back(AddGroupKey(groupKeys, *field), field);
  }
  cellKeyColumns.emplace_back(AddGroupKey(cellKeys, *crosstabPivotField_), crosstabPivotField_);
  for (int n = 0; n < 2; ++n) {
    cellKeys.AppendRow();
    groupKeys.AppendRow();
  }
  auto fillKeys = [&](int32_t n) {
    cellKeys.SetRecNo(n);
    groupKeys.SetRecNo(n);
    std::fill_n(cellKeys.GetActiveRow() + 4, cellKeys.RowSize - 4, uint8_t{0});
    std::fill_n(groupKeys.GetActiveRow() + 4, groupKeys.RowSize - 4, uint8_t{0});
    for (auto& [key, column] : cellKeyColumns) StoreColumnKey(*key, *column);
    for (auto& [key, column] : groupKeyColumns) StoreColumnKey(*key, *column);
  };

  // The pivot values name the output columns.
  std::vector<std::string> pivots;
  if (PivotFromSubquery) {
    TMemResultSet& values = *static_cast<TSqlAnalizer&>(*Subqueries.back()).ResultSet;
    for (int32_t r = 1; r <= values.GetRecordCount(); ++r) {
      values.SetRecNo(r);
      pivots.push_back(values.Fields.Items(0)->GetIsNull() ? std::string() : values.Fields.Items(0)->GetAsString());
    }
  } else if (PivotValues.empty()) {
    for (int32_t r = 1; r <= rows; ++r) {
      ResultSet->SetRecNo(r);
      const std::string text = crosstabPivotField_->GetIsNull() ? std::string() : crosstabPivotField_->GetAsString();
      if (std::none_of(pivots.begin(), pivots.end(), [&](const std::string& p) { return os::equalsIgnoringCase(p, text); }))
        pivots.push_back(text);
    }
    std::stable_sort(pivots.begin(), pivots.end(),
                     [](const std::string& a, const std::string& b) { return os::compareIgnoringCase(a, b) < 0; });
  } else {
    pivots = PivotValues;
  }
  auto pivotIndexOf = [&](const std::string& text) -> int32_t {
    for (size_t p = 0; p < pivots.size(); ++p)
      if (os::equalsIgnoringCase(pivots[p], text)) return static_cast<int32_t>(p);
    return -1;
  };

  auto output = std::make_unique<TMemResultSet>(ResultSet->SourceTables);
  output->MainTable = ResultSet->MainTable;
  output->HasSourceRecords = false;
  for (int32_t c = 0; c < FixedColumnCount; ++c) addFieldLike(*output, *PivotSource->Fields.Items(c));
  for (const std::string& pivot : pivots)
    for (const CrosstabColumn& cell : crosstabColumns_)
      output->AddField(pivot, pivot, false, cell.CastSize, cell.CastType, true, -1, nullptr, nullptr,
                       cell.DataType == dtString ? cell.Size : 0, cell.DataType);

  std::vector<Cell> cells(crosstabColumns_.size());
  int32_t pivotIndex = -1;
  int32_t sourceRow = 0;
  auto startRow = [&] {
    output->AppendRow();
    if (++sourceRow > PivotSource->GetRecordCount()) return;
    PivotSource->SetRecNo(sourceRow);
    for (int32_t c = 0; c < FixedColumnCount; ++c) copyValue(*output->Fields.Items(c), *PivotSource->Fields.Items(c));
  };
  auto addRow = [&] {
    for (size_t t = 0; t < cells.size(); ++t) {
      Cell& cell = cells[t];
      TqvField& argument = *crosstabColumns_[t].Argument;
      if (crosstabColumns_[t].Kind == kCount) {
        cell.sum += 1;
        continue;
      }
      const bool isNull = argument.GetIsNull();
      const double value = isNull ? 0 : argument.GetAsFloat();
      cell.low = cell.count == 0 ? value : std::min(cell.low, value);
      cell.high = cell.count == 0 ? value : std::max(cell.high, value);
      cell.count += 1;
      cell.sum += value;
      cell.squares += value * value;
      cell.hasNull = cell.hasNull || isNull;
    }
  };
  auto writeCell = [&] {
    if (pivotIndex < 0) return;
    for (size_t t = 0; t < cells.size(); ++t) {
      const Cell& cell = cells[t];
      if (cell.hasNull) continue;  // a cell with a null argument stays null
      double value = cell.sum;
      switch (crosstabColumns_[t].Kind) {
        case kAvg: value = cell.count == 0 ? 0 : cell.sum / cell.count; break;
        case kStdev: {
          double d = cell.count < 2 ? 0 : cell.squares - cell.sum * cell.sum / cell.count;
          value = cell.count < 2 || d < 0 ? 0 : std::sqrt(d / (cell.count - 1));
          break;
        }
        case kMin: value = cell.low; break;
        case kMax: value = cell.high; break;
        default: break;
      }
      const auto column = FixedColumnCount + pivotIndex * static_cast<int32_t>(cells.size()) + static_cast<int32_t>(t);
      output->Fields.Items(column)->SetAsFloat(value);
    }
  };
  auto pivotText = [&] { return crosstabPivotField_->GetIsNull() ? std::string() : crosstabPivotField_->GetAsString(); };

  for (int32_t r = 1; r <= rows; ++r) {
    ResultSet->SetRecNo(r);
    if (r == 1) {
      fillKeys(1);
      pivotIndex = pivotIndexOf(pivotText());
      startRow();
    } else {
      fillKeys(2);
      if (!cellKeys.RowsEqual(1, 2)) {
        writeCell();
        // A further pivot value of the same group fills the same output row.
        if (groupKeys.RowsEqual(1, 2)) ++sourceRow;
        else startRow();
        cells.assign(cells.size(), Cell());
        ResultSet->SetRecNo(r);
        fillKeys(1);
        pivotIndex = pivotIndexOf(pivotText());
      }
    }
    ResultSet->SetRecNo(r);
    addRow();
  }
  writeCell();
  ResultSet = std::move(output);
  PivotSource.reset();
}

}  // namespace mxesql
