// Aggregates, GROUP BY and HAVING: the scan has left one row per accepted
// record; the rows are sorted by the GROUP BY columns, every aggregate is
// accumulated per group in its sparse accumulator list, the final values are
// set into the aggregate value nodes and the aggregate columns read once per
// group, HAVING drops groups, and one row per group remains, in the order
// of the group keys.
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "errors.h"
#include "number_range.h"
#include "operators.h"
#include "os/code_page.h"
#include "sort_keys.h"
#include "sql_analyser.h"

namespace mxesql {
namespace {

constexpr int32_t kErrNotBoolean = 541;
constexpr uint8_t kSum = 0, kAvg = 1, kStdev = 2, kMin = 3, kMax = 4, kCount = 5;

double standardDeviation(double sum, double squares, int32_t count) {
  if (count < 2) return 0;
  double d = squares - sum * sum / count;
  if (d < 0) d = 0;
  return std::sqrt(d / (count - 1));
}

// A DISTINCT aggregate's value as a text that equal values share; a null
// value is the empty one, as it reads as 0 or an empty text.
std::string distinctKey(TqvField& argument, bool isNull) {
  if (isNull) return {};
  auto number = [](auto v) { return v == 0 ? std::string() : std::to_string(v); };
  switch (argument.DataType) {
    case dtString: return CaseSensitiveCompare ? argument.GetAsString() : os::toUpper(argument.GetAsString());
    case dtCurrency: return number(argument.GetAsCurrency());
    case dtLargeInt:
    case dtInteger: return number(argument.GetAsLargeInt());
    case dtBoolean: return argument.GetAsBoolean() ? "1" : std::string();
    case dtGuid: return argument.GetAsString();
    default: {
      const double v = argument.GetAsFloat();
      if (v == 0) return {};
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", v);
      return text;
    }
  }
}

}  // namespace

bool TSqlAnalizer::hasAggregates() const {
  for (const auto& column : Columns)
    if (column->Aggregates.Count() > 0) return true;
  return false;
}

void TSqlAnalizer::doAggregates() {
  // Groups the scan has formed already.
  const std::unique_ptr<GroupStream> stream = std::move(groups_);
  if (GroupBy.Count() == 0 && !hasAggregates()) return;
  for (const auto& column : Columns)
    if (column->IsHavingColumn && column->ExprParser->Result()->GetExprType() != ttBoolean)
      RaiseQueryErrorCode(kErrNotBoolean);
  bool minMax = false;
  for (const auto& column : Columns)
    for (const auto& aggregate : column->Aggregates)
      minMax = minMax || aggregate->Aggregate == kMin || aggregate->Aggregate == kMax;
  const bool empty = ResultSet->GetRecordCount() == 0;
  if (empty) {
    // Without rows there are no groups; only an aggregate over the whole
    // table has a value then (a count of 0, a sum of 0).
    if (GroupBy.Count() > 0 || minMax) return;
    addResultRow();
  }
  ResultSet->HasSourceRecords = false;
  if (stream && !empty) {
    finishGroups(finishGroupStream(*stream));
    return;
  }
  for (const auto& column : Columns)
    for (const auto& aggregate : column->Aggregates) aggregate->SparseList->Clear();
  std::vector<int32_t> heads;
  if (empty) heads.push_back(1);
  else accumulateGroups(heads);
  finishGroups(heads);
}

void TSqlAnalizer::accumulateGroups(std::vector<int32_t>& heads) {
  TMemSortList keys;
  ColumnKeys keyColumns;
  for (const auto& item : GroupBy) {
    TqvField* column = ResultSet->Fields.Items(item->ColIndex);
    keyColumns.emplace_back(AddGroupKey(keys, *column), column);
  }
  AppendRowKeys(keys, *ResultSet, keyColumns);
  keys.Sort();

  const std::vector<AggregateSlot> slots = aggregateSlots();
  DistinctValues seen;
  int32_t group = 0, headRow = 0;
  for (int32_t s = 1; s <= keys.GetCount(); ++s) {
    keys.SetRecNo(s);
    const int32_t row = keys.GetSourceRecNo();
    if (s == 1 || !keys.RowsEqual(s, headRow)) {
      ++group;
      headRow = s;
      heads.push_back(row);
      for (auto& [aggregate, values] : seen) values.clear();
    }
    ResultSet->SetRecNo(row);
    accumulateRow(slots, group, seen);
  }
}

std::vector<AggregateSlot> TSqlAnalizer::aggregateSlots() {
  std::vector<AggregateSlot> slots;
  for (const auto& column : Columns)
    for (const auto& aggregate : column->Aggregates)
      slots.push_back({aggregate.get(), ResultSet->Fields.Items(aggregate->ResultColumn),
                       aggregateValues_.at(aggregate.get()).get(), aggregate->SparseList.get()});
  return slots;
}

void TSqlAnalizer::accumulateRow(const std::vector<AggregateSlot>& slots, int32_t group, DistinctValues& seen) {
  for (const AggregateSlot& slot : slots) {
    const TAggregateItem& aggregate = *slot.Item;
    TqvField& argument = *slot.Argument;
    const AggregateValue& value = *slot.Value;
    const bool isNull = argument.GetIsNull();
    // Each value of a DISTINCT aggregate counts once per group.
    if (aggregate.IsDistinct && !seen[&aggregate].insert(distinctKey(argument, isNull)).second) continue;
    TAggAccumulator& totals = slot.Totals->Accumulator(group);
    const int32_t count = totals.Count;
    totals.Count = count + 1;
    if (aggregate.Aggregate == kCount) continue;
    // A null argument reads as 0 (or an empty text).
    const int64_t integer = value.Storage != AggregateValue::Kind::Int64 || isNull ? 0
                            : value.Type == ttCurrency ? argument.GetAsCurrency()
                                                       : argument.GetAsLargeInt();
    const double number = value.Storage != AggregateValue::Kind::Float || isNull ? 0 : argument.GetAsFloat();
    const std::string text = value.Storage != AggregateValue::Kind::Text || isNull ? std::string() : argument.GetAsString();
    switch (value.Storage) {
      case AggregateValue::Kind::Int64: {
        const int64_t held = totals.Int64Value;
        if (aggregate.Aggregate == kMin) totals.Int64Value = count == 0 ? integer : std::min(held, integer);
        else if (aggregate.Aggregate == kMax) totals.Int64Value = count == 0 ? integer : std::max(held, integer);
        else totals.Int64Value = CheckedSum(held, integer);
        // The deviation is computed in floating point from the same values.
        const double x = value.Type == ttCurrency ? static_cast<double>(integer) / 10000.0 : static_cast<double>(integer);
        totals.Sum += x;
        totals.SumOfSquares += x * x;
        break;
      }
      case AggregateValue::Kind::Text: {
        // A text extreme over the values that are there.
        std::vector<std::string>& extremes = textExtremes_[&aggregate];
        if (extremes.size() < static_cast<size_t>(group)) extremes.resize(static_cast<size_t>(group));
        std::string& held = extremes[static_cast<size_t>(group - 1)];
        if (isNull) break;
        const int order = held.empty() ? 0 : CompareTexts(text, held);
        if (held.empty() || (aggregate.Aggregate == kMin ? order < 0 : order > 0)) held = text;
        break;
      }
      default: {
        const double held = totals.Sum;
        if (aggregate.Aggregate == kMin) {
          totals.Sum = count == 0 ? number : std::min(held, number);
        } else if (aggregate.Aggregate == kMax) {
          totals.Sum = count == 0 ? number : std::max(held, number);
        } else {
          totals.Sum = held + number;
          totals.SumOfSquares += number * number;
        }
        break;
      }
    }
  }
}

void TSqlAnalizer::finishGroups(const std::vector<int32_t>& heads) {
  // Columns that mix aggregates with fields read the fields of each group's
  // first row.
  bool readsRecords = false;
  for (const auto& column : Columns)
    if ((column->Aggregates.Count() > 0 || column->IsHavingColumn) && column->ExprParser->ColumnRefs > 0)
      readsRecords = true;
  std::vector<int32_t> kept;
  for (size_t g = 0; g < heads.size(); ++g) {
    const auto group = static_cast<int32_t>(g + 1);
    ResultSet->SetRecNo(heads[g]);
    if (readsRecords) ResultSet->GotoRowSources();
    for (const auto& column : Columns) {
      for (const auto& aggregatePtr : column->Aggregates) {
        const TAggregateItem& aggregate = *aggregatePtr;
        AggregateValue& value = *aggregateValues_.at(&aggregate);
        TAggSparseList& totals = *aggregate.SparseList;
        const int32_t count = totals.GetCount(group);
        if (aggregate.Aggregate == kCount) {
          value.Integer = count;
          continue;
        }
        switch (value.Storage) {
          case AggregateValue::Kind::Int64: {
            const int64_t held = totals.GetInt64Value(group);
            if (aggregate.Aggregate == kAvg) {
              value.Integer = count == 0 ? 0 : held / count;  // truncated, in the column's own units
            } else if (aggregate.Aggregate == kStdev) {
              const double deviation = standardDeviation(totals.GetSum(group), totals.GetSumOfSquares(group), count);
              value.Integer = RoundedInt64(value.Type == ttCurrency ? deviation * 10000.0 : deviation);
            } else {
              value.Integer = held;
            }
            break;
          }
          case AggregateValue::Kind::Text: {
            const auto found = textExtremes_.find(&aggregate);
            value.Text = found != textExtremes_.end() && static_cast<size_t>(group) <= found->second.size()
                             ? found->second[static_cast<size_t>(group - 1)]
                             : std::string();
            break;
          }
          default: {
            const double sum = totals.GetSum(group);
            if (aggregate.Aggregate == kAvg) value.Number = count == 0 ? 0 : sum / count;
            else if (aggregate.Aggregate == kStdev) value.Number = standardDeviation(sum, totals.GetSumOfSquares(group), count);
            else value.Number = sum;
            break;
          }
        }
      }
    }
    bool keep = true;
    for (int32_t c = 0; c < Columns.Count(); ++c) {
      TColumnItem& column = *Columns.Items(c);
      // A HAVING condition on the group's fields alone is a condition too.
      if (column.Aggregates.Count() == 0 && !column.IsHavingColumn) continue;
      TExpression& expression = *column.ExprParser->Result();
      if (column.IsHavingColumn) {
        keep = keep && expression.GetAsBoolean();
        continue;
      }
      TqvField& field = *ResultSet->Fields.Items(c);
      field.SetNull();
      storeValue(field, expression);
    }
    if (keep) kept.push_back(heads[g]);
  }
  textExtremes_.clear();
  // One row per group remains, in the order of the group keys.
  ResultSet->KeepRows(kept);
}

}  // namespace mxesql
