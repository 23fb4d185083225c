// The row scan: the WHERE condition compiled once, the parts of it that
// translate exactly handed to the engine as table filters, and the records
// of the driving table walked one by one: alone (SELECT, UPDATE, DELETE) or
// joined level by level with the other tables, with index seeks and null
// rows for left outer joins.
#include "column_refs.h"
#include "condition_parts.h"
#include "database.h"
#include "engine_filter.h"
#include "errors.h"
#include "number_text.h"
#include "sort_list.h"
#include "sql_analyser.h"
#include "sql_base_table.h"
#include "subquery_value.h"

namespace mxesql {
namespace {

constexpr int32_t kErrNotBoolean = 541;

// "(subquery n)" as the grammar writes a subquery predicate's subquery.
constexpr std::string_view kSubqueryMark = "(subquery ";

}  // namespace

std::string TSqlAnalizer::whereText() const {
  const std::string text = WithoutValueMarkers(WhereExpr);
  if (text.find(kSubqueryMark) == std::string::npos) return text;
  return RewriteOutsideLiterals(text, [](const std::string& t, size_t at, std::string& out) -> size_t {
    if (t.compare(at, kSubqueryMark.size(), kSubqueryMark) != 0) return 0;
    const size_t close = t.find(')', at);
    int32_t number = -1;
    if (close == std::string::npos ||
        !tryStrToInt(t.substr(at + kSubqueryMark.size(), close - at - kSubqueryMark.size()), number) || number < 0)
      return 0;
    out += BoundName(kSubqueryRowsQualifier, static_cast<size_t>(number));
    return close + 1 - at;
  });
}

void TSqlAnalizer::compileWhere() {
  WhereParser = std::make_unique<TExprParser>(this, MainTable);
  // The resolved text is compiled where it stands when there is nothing to rewrite.
  const bool asWritten = !ContainsIgnoringAsciiCase(WhereExpr, "DUMMY") && WhereExpr.find(kSubqueryMark) == std::string::npos;
  const std::string rewritten = asWritten ? std::string() : whereText();
  const std::string& text = asWritten ? WhereExpr : rewritten;
  if (isBlank(text)) return;
  WhereParser->ParseExpression(text);
  if (WhereParser->Result()->GetExprType() != ttBoolean) RaiseQueryErrorCode(kErrNotBoolean);
}

void TSqlAnalizer::pushDownWhere() {
  whereInEngine_ = false;
  TExpression* where = WhereParser->Result();
  if (where == nullptr) return;
  const bool translated = query_.Database != nullptr && query_.Database->TextTranslated();
  if (JoinOnList.Count() == 0) {
    const EngineFilterText filter = TranslateEngineFilter(where, MainTable, translated);
    if (filter.Text.empty()) return;
    bool accepted = false;
    MainTable->ApplyWhereFilter(filter.Text, false, accepted);
    if (!accepted) return;
    filteredTables_.push_back(MainTable);
    whereInEngine_ = filter.Complete;
    return;
  }
  pushDownJoinWhere();
}

void TSqlAnalizer::pushDownJoinWhere() {
  // A term of the WHERE clause's AND chain that names fields of one table
  // only narrows that table's records before the join. The whole condition
  // is still evaluated on every joined row; the terms that translate are
  // comparisons that are false for a null row, so a null row that a filtered
  // table now supplies is removed again, and outer joins give the same rows.
  const bool translated = query_.Database != nullptr && query_.Database->TextTranslated();
  const std::vector<TExpression*> terms = Conjuncts(WhereParser->Result());
  for (const auto& item : Tables) {
    TSQLBaseTable* table = item->DataSet;
    std::string text;
    for (TExpression* term : terms) {
      const EngineFilterText part = TranslateEngineFilter(term, table, translated);
      if (!part.Complete) continue;
      text += (text.empty() ? "(" : " .AND. (") + part.Text + ")";
    }
    if (text.empty()) continue;
    bool accepted = false;
    table->ApplyWhereFilter(text, false, accepted);
    if (accepted) filteredTables_.push_back(table);
  }
}

void TSqlAnalizer::cancelFilters() noexcept {
  for (TSQLBaseTable* table : filteredTables_) {
    try {
      table->CancelWhereFilter(false);
    } catch (...) {
      // The query lifts every filter of its tables once more at its end.
    }
  }
  filteredTables_.clear();
  for (const JoinLevel& level : levels_) {
    if (level.KeySource == nullptr) continue;
    try {
      // Later statements read the table in its own order again.
      level.Inner->MemoryIndexes->SetActiveIndex(0);
      level.Inner->SetIndexOrder(0);
    } catch (...) {
      // A table that cannot change its order is reset when it is next activated.
    }
  }
}

bool TSqlAnalizer::whereHoldsByExpression() {
  TExpression* where = WhereParser ? WhereParser->Result() : nullptr;
  if (where == nullptr || whereInEngine_) return true;
  const bool holds = where->GetAsBoolean();
  if (!columnWhereTried_) {
    // After the first row: its read has settled the types of the nodes,
    // and a condition that raises has raised as the nodes raise it.
    columnWhereTried_ = true;
    try {
      columnWhere_ = ColumnCondition::Of(*where);
    } catch (...) {
      columnWhere_.reset();
    }
  }
  return holds;
}

void TSqlAnalizer::scan() {
  if (skipScan_) return;
  startTopSelection();
  startGroupStream();
  startDistinctStream();
  scanRecords();
  if (groups_ && groups_->Failed) {
    // Keys the stream cannot group: every row is produced and grouped later.
    groups_.reset();
    ResultSet->ClearRows();
    scanRecords();
  }
  top_.reset();
  distinctStreamed_ = distinct_ != nullptr;
  distinct_.reset();
}

void TSqlAnalizer::scanRecords() {
  columnWhere_.reset();
  columnWhereTried_ = false;
  if (SqlStatement::StatementKind == 1 || SqlStatement::StatementKind == 2) {
    changeRecords();
    return;
  }
  const int64_t stopAt = earlyStopRows();
  // Settled with the scan's second row: a statement of one row would pay
  // more for settling than it saves. Past the scan the columns are filled
  // as their expressions say.
  columnFillsDue_ = true;
  struct Unsettle {
    TSqlAnalizer& scan;
    ~Unsettle() {
      scan.columnFills_.clear();
      scan.columnFillsDue_ = false;
    }
  } unsettle{*this};
  DrivingTable->First();
  while (!DrivingTable->Eof()) {
    if (levels_.empty()) {
      if (whereHolds()) addResultRow();
      DrivingTable->Next();
    } else {
      clearNullRows();
      int32_t produced = 0;
      scanJoinLevel(0, produced);
      clearNullRows();
      DrivingTable->Next();
    }
    if (stopAt >= 0 && ResultSet->GetRecordCount() >= stopAt) break;
  }
}

void TSqlAnalizer::scanJoinLevel(size_t index, int32_t& produced) {
  JoinLevel& level = levels_[index];
  TSQLBaseTable* inner = level.Inner;
  auto descend = [&] {
    if (index + 1 < levels_.size()) {
      scanJoinLevel(index + 1, produced);
    } else if (whereHolds()) {
      addResultRow();
      ++produced;
    }
  };
  bool matched = false;
  bool scanning = true;
  if (level.KeySource != nullptr) {
    // A null key equals nothing; the key's records are consecutive in the
    // index, and each of them is tested against the whole condition.
    if (IsTableListed(level.KeySource) || level.KeySource->GetIsNull(level.SourceKey.front().Number)) {
      scanning = false;
    } else {
      IndexKeyTextInto(*level.KeySource, level.SourceKey, level.SoughtKey);
      scanning = inner->FindKeyText(level.SoughtKey, level.KeySource, level.SourceFields, level.KeyFields);
    }
  } else {
    inner->First();
  }
  while (scanning && !inner->Eof()) {
    if (level.KeySource != nullptr) {
      IndexKeyTextInto(*inner, level.InnerKey, level.FoundKey);
      if (level.FoundKey != level.SoughtKey) break;
    }
    // A memory index lists the records as they were when it was built;
    // one deleted since is not among the rows any more.
    if (!inner->HiddenByDeletion() && levelMatches(level)) {
      matched = true;
      descend();
    }
    // Where the index tells that the key ends here, the record after it
    // need not be read to find out.
    if (level.KeySource != nullptr && inner->LastOfSeekKey()) break;
    inner->Next();
  }
  if (level.Outer && !matched) {
    // One null row for an outer record without a match, whatever the deeper
    // levels make of it.
    NullRowTables.push_back(inner);
    NoNullRows = false;
    descend();
    NullRowTables.pop_back();
    NoNullRows = NullRowTables.empty();
  }
}

bool TSqlAnalizer::levelMatches(const JoinLevel& level) {
  for (TExpression* condition : level.Conditions)
    if (!condition->GetAsBoolean()) return false;
  return true;
}

}  // namespace mxesql
