// Join planning: the order in which a SELECT over several tables binds them.
// The driving table is read record by record; every further table is a
// level of the nested loop, entered through a join whose other table is
// already bound, and read through an index seek when the join has an
// equality of a field of it with a field of a bound table.
#include <algorithm>

#include "column_nodes.h"
#include "condition_parts.h"
#include "errors.h"
#include "sort_list.h"
#include "sql_analyser.h"
#include "sql_base_table.h"

namespace mxesql {
namespace {

constexpr int32_t kErrJoinDefinition = 518, kErrMoreThanOneTable = 578;

bool contains(const std::vector<TSQLBaseTable*>& tables, const TSQLBaseTable* table) {
  return std::find(tables.begin(), tables.end(), table) != tables.end();
}

// Keys of the two fields compare as their values do: the same kind of field,
// and texts only while comparisons heed case, as the keys do.
bool keysCompareAsValues(TFieldExpr& inner, TFieldExpr& source) {
  auto family = [](const std::string& letter) -> char {
    if (letter == "C") return 'C';
    if (letter == "N" || letter == "F") return 'N';
    if (letter == "D" || letter == "I") return letter[0];
    return 0;
  };
  const char a = family(inner.Table->GetFieldTypeLetter(inner.FieldIndex));
  const char b = family(source.Table->GetFieldTypeLetter(source.FieldIndex));
  if (a == 0 || a != b) return false;
  return a != 'C' || CaseSensitiveCompare;
}

}  // namespace

void TSqlAnalizer::planJoins() {
  levels_.clear();
  DrivingTable = MainTable;
  if (JoinOnList.Count() == 0) return;
  for (const auto& item : Tables) item->DataSet->RefreshRecordCount();
  chooseDrivingTable();
  std::vector<TSQLBaseTable*> bound{DrivingTable};
  std::vector<TJoinOnItem*> remaining;
  for (const auto& join : JoinOnList) remaining.push_back(join.get());
  while (!remaining.empty()) {
    bool progress = false;
    for (size_t k = 0; k < remaining.size() && !progress; ++k) {
      TJoinOnItem& join = *remaining[k];
      const bool left = contains(bound, join.LeftTable), right = contains(bound, join.RightTable);
      if (left && right) {
        // A second condition between two bound tables holds at the level of
        // the later one; an outer join needs a table of its own to null.
        if (join.JoinKind != 0) RaiseQueryErrorCode(kErrJoinDefinition);
        for (size_t l = levels_.size(); l-- > 0;) {
          if (levels_[l].Inner != join.LeftTable && levels_[l].Inner != join.RightTable) continue;
          levels_[l].Conditions.push_back(join.JoinExprParser->Result());
          break;
        }
      } else if (left) {
        addJoinLevel(join, join.RightTable, bound);
      } else if (right && join.JoinKind == 0) {
        addJoinLevel(join, join.LeftTable, bound);
      } else {
        continue;
      }
      remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(k));
      progress = true;
    }
    // A table no join reaches would have to be combined with every row.
    if (!progress) RaiseQueryErrorCode(kErrMoreThanOneTable);
  }
  for (const auto& item : Tables)
    if (!contains(bound, item->DataSet)) RaiseQueryErrorCode(kErrMoreThanOneTable);
}

void TSqlAnalizer::chooseDrivingTable() {
  // Outer joins keep every record of their preserved table: the first table
  // that no outer join may null drives. Inner joins are driven by the
  // smallest table, so that the fewest records are read one by one and the
  // others through their indexes.
  DrivingTable = Tables.Items(0)->DataSet;
  if (!JoinOnList.AllJoinsInner()) {
    for (const auto& item : Tables) {
      const bool nullable = std::any_of(JoinOnList.begin(), JoinOnList.end(), [&](const auto& join) {
        return join->JoinKind == 2 && join->RightTable == item->DataSet;
      });
      if (nullable) continue;
      DrivingTable = item->DataSet;
      return;
    }
    return;
  }
  for (const auto& item : Tables)
    if (item->DataSet->RecordCount < DrivingTable->RecordCount) DrivingTable = item->DataSet;
}

void TSqlAnalizer::addJoinLevel(TJoinOnItem& join, TSQLBaseTable* inner, std::vector<TSQLBaseTable*>& bound) {
  JoinLevel level;
  level.Inner = inner;
  level.Outer = join.JoinKind == 2;
  level.Conditions.push_back(join.JoinExprParser->Result());
  findSeekKey(level, join.JoinExprParser->Result(), bound);
  bound.push_back(inner);
  levels_.push_back(std::move(level));
}

void TSqlAnalizer::findSeekKey(JoinLevel& level, TExpression* condition, const std::vector<TSQLBaseTable*>& bound) {
  // Only an equality every match must meet can choose the records: a term
  // of the condition's AND chain, never a term under OR or another operator.
  for (TExpression* term : Conjuncts(condition)) {
    ColumnEquality equality;
    if (!AsColumnEquality(term, equality)) continue;
    TFieldExpr* inner = equality.Left->Table == level.Inner ? equality.Left : equality.Right;
    TFieldExpr* source = inner == equality.Left ? equality.Right : equality.Left;
    if (inner->Table != level.Inner || !contains(bound, source->Table)) continue;
    if (!keysCompareAsValues(*inner, *source)) continue;
    bool found = false;
    // Each record of the driving table seeks at least once.
    level.Inner->UseIndexOn(level.Inner->GetFieldName(inner->FieldIndex), true, found, DrivingTable->RecordCount);
    if (!found) continue;
    level.KeySource = source->Table;
    level.KeyFields = {level.Inner->GetFieldName(inner->FieldIndex)};
    level.SourceFields = {source->Table->GetFieldName(source->FieldIndex)};
    level.InnerKey = ResolveIndexKey(*level.Inner, level.KeyFields);
    level.SourceKey = ResolveIndexKey(*level.KeySource, level.SourceFields);
    return;
  }
}

}  // namespace mxesql
