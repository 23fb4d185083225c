// SELECT ... INTO table FOR APPEND: every result row is appended to the
// target table, each column taken from a table field going into the field of
// the same name; computed columns are not copied.
#include <algorithm>

#include "errors.h"
#include "os/code_page.h"
#include "sql_analyser.h"
#include "sql_base_table.h"
#include "table_links.h"

namespace mxesql {
namespace {

constexpr int32_t kErrIntoTable = 580;

}  // namespace

void TSqlAnalizer::copyIntoTable() {
  if (IntoTable.empty() || !ResultSet) return;
  TSQLBaseTable* target = nullptr;
  for (int32_t i = 0; i < query_.LinkList->GetCount() && target == nullptr; ++i) {
    const TKdbTableLink* link = query_.LinkList->GetItem(i);
    if (os::equalsIgnoringCase(link->Name, StripBrackets(IntoTable))) target = link->Table.get();
  }
  // A table no statement has used yet is found as a FROM table would be; so
  // is a table this statement reads, which gets a table object of its own
  // so that appending does not move the records being copied.
  const auto& sources = ResultSet->SourceTables;
  if (target == nullptr || std::find(sources.begin(), sources.end(), target) != sources.end())
    target = query_.OpenTargetTable(IntoTable);
  if (target == nullptr) RaiseQueryErrorCode(kErrIntoTable);
  if (!target->GetActive()) target->SetActive(true);

  struct Copy {
    TSQLBaseTable* source;
    int32_t sourceField;
    int32_t targetField;
  };
  std::vector<Copy> copies;
  for (int32_t c = 0; c < ResultSet->Fields.Count(); ++c) {
    const TqvField* column = ResultSet->Fields.Items(c);
    if (column->SourceTable == nullptr || column->SourceFieldIndex < 0) continue;
    const int32_t field = target->IndexOfField(column->SourceTable->GetFieldName(column->SourceFieldIndex));
    if (field >= 0) copies.push_back({column->SourceTable, column->SourceFieldIndex, field});
  }
  if (copies.empty()) return;
  for (int32_t r = 1; r <= ResultSet->GetRecordCount(); ++r) {
    ResultSet->SetRecNo(r);
    // Every source table goes to the row's record, joins included.
    ResultSet->GotoRowSources();
    target->AppendRecord();
    for (const Copy& copy : copies) target->CopyFieldFrom(copy.source, copy.sourceField, copy.targetField);
    target->PostRecord();
  }
}

}  // namespace mxesql
