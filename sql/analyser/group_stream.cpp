// GROUP BY and aggregates accumulated during the scan (see group_stream.h).
// A row is produced only as far as its keys and aggregate arguments; the
// first row of a group is kept whole, since the columns without aggregates
// show its values.
#include <cmath>
#include <cstring>

#include "sql_analyser.h"

namespace mxesql {

void TSqlAnalizer::startGroupStream() {
  groups_.reset();
  if (SqlStatement::StatementKind != 0 || !PivotExpr.empty()) return;
  if (GroupBy.Count() == 0 && !hasAggregates()) return;
  for (const auto& column : Columns) {
    // A scalar subquery's value depends on the row's position among all rows.
    if (!column->Subqueries.empty()) return;
    for (const auto& aggregate : column->Aggregates)
      if (aggregate->IsDistinct) return;
  }
  auto stream = std::make_unique<GroupStream>();
  for (const auto& item : GroupBy) {
    if (item->ColIndex < 0 || item->ColIndex >= ResultSet->Fields.Count()) return;
    TqvField* column = ResultSet->Fields.Items(item->ColIndex);
    stream->NeededColumns.push_back(item->ColIndex);
    stream->ProbeKeys.emplace_back(AddGroupKey(stream->Probe, *column), column);
  }
  for (const auto& column : Columns) {
    for (const auto& aggregate : column->Aggregates) {
      aggregate->SparseList->Clear();
      stream->NeededColumns.push_back(aggregate->ResultColumn);
    }
  }
  stream->Slots = aggregateSlots();
  stream->Probe.AppendRow();
  stream->GroupKeys.RowSize = static_cast<size_t>(stream->Probe.RowSize);
  textExtremes_.clear();
  groups_ = std::move(stream);
}

bool TSqlAnalizer::startsGroup() {
  GroupStream& stream = *groups_;
  if (stream.Failed) return false;
  for (int32_t c : stream.NeededColumns) fillColumn(c);
  uint8_t* probe = stream.Probe.GetActiveRow();
  const size_t size = static_cast<size_t>(stream.Probe.RowSize);
  std::memset(probe, 0, size);
  for (const auto& [key, column] : stream.ProbeKeys) {
    StoreColumnKey(*key, *column);
    if ((key->DataType == dtFloat || key->DataType == dtDateTime) && std::isnan(key->GetAsFloat())) {
      stream.Failed = true;
      return false;
    }
  }
  const uint64_t hash = stream.Probe.HashKeys(probe);
  GroupStream::ClassTable::Slot& slot = stream.Classes.Find(hash, [&](int32_t first) {
    // Keys equal byte for byte are equal; others as the sort compares them.
    const uint8_t* keys = stream.GroupKeys.Row(first);
    return stream.Probe.SameKeys(keys, probe) || stream.Probe.CompareRows(keys, probe) == 0;
  });
  // Within a class, keys equal byte for byte decide, as they do between
  // sorted rows: the class's last group is the one a row may join.
  if (slot.First != 0 && stream.Probe.SameKeys(stream.GroupKeys.Row(slot.Latest), probe)) {
    accumulateRow(stream.Slots, slot.Latest, stream.Unused);
    return false;
  }
  const int32_t group = stream.GroupCount() + 1;
  stream.GroupKeys.Bytes.insert(stream.GroupKeys.Bytes.end(), probe, probe + size);
  if (slot.First != 0) slot.Latest = group;
  else stream.Classes.Take(slot, hash, group);
  accumulateRow(stream.Slots, group, stream.Unused);
  return true;
}

std::vector<int32_t> TSqlAnalizer::finishGroupStream(GroupStream& stream) {
  // The groups in the order of their keys; groups with equal keys in the
  // order they were made. Group n is result row n.
  TMemSortList order;
  for (const auto& [key, column] : stream.ProbeKeys) AddGroupKey(order, *column);
  const int32_t groups = stream.GroupCount();
  // The classes are not needed any more: their memory goes before the sort's.
  stream.Classes.Clear();
  for (int32_t g = 1; g <= groups; ++g) {
    order.AppendRow();
    std::memcpy(order.GetActiveRow(), stream.GroupKeys.Row(g), static_cast<size_t>(order.RowSize));
    order.SetSourceRecNo(g);
  }
  order.Sort();
  Columns.ReorderAggregates(order);
  std::vector<int32_t> heads;
  heads.reserve(static_cast<size_t>(groups));
  for (int32_t n = 1; n <= groups; ++n) {
    order.SetRecNo(n);
    heads.push_back(order.GetSourceRecNo());
  }
  for (auto& [aggregate, extremes] : textExtremes_) {
    std::vector<std::string> sorted(heads.size());
    for (size_t n = 0; n < heads.size(); ++n) {
      const auto from = static_cast<size_t>(heads[n] - 1);
      if (from < extremes.size()) sorted[n] = std::move(extremes[from]);
    }
    extremes = std::move(sorted);
  }
  return heads;
}

}  // namespace mxesql
