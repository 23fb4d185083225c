// INSERT, UPDATE and DELETE: the value expressions compiled once, and the
// writes through the table operations. A value is stored by the type of the
// field it goes into (field_value.h); a large-object field takes text or
// bytes.
#include <cmath>

#include "column_nodes.h"
#include "errors.h"
#include "field_value.h"
#include "mxe_table.h"
#include "os/code_page.h"
#include "sql_analyser.h"
#include "sql_base_table.h"

namespace mxesql {
void TSqlAnalizer::compileUpdateValues() {
  try {
    for (const auto& item : UpdateList) {
      item->ColExprParser.reset();
      if (item->ColExpr.empty()) continue;  // SET column = NULL
      auto parser = std::make_shared<TExprParser>(this, MainTable);
      parser->ParseExpression(item->ColExpr);
      item->ColExprParser = std::move(parser);
    }
  } catch (...) {
    for (const auto& item : UpdateList) item->ColExprParser.reset();
    throw;
  }
}

void TSqlAnalizer::compileInsertValues() {
  for (const auto& item : InsertList) {
    item->ExprParsers.clear();
    for (const std::string& text : item->ExprList) {
      if (os::equalsIgnoringCase(trimBlanks(text), "NULL")) {
        item->ExprParsers.push_back(nullptr);
        continue;
      }
      auto parser = std::make_shared<TExprParser>(this, item->DataSet);
      parser->ParseExpression(text);
      item->ExprParsers.push_back(std::move(parser));
    }
  }
}

void TSqlAnalizer::executeInsert() {
  for (const auto& item : InsertList) {
    if (Subqueries.empty()) {
      insertValues(*item);
      continue;
    }
    for (const auto& subquery : Subqueries) insertRows(*item, static_cast<TSqlAnalizer&>(*subquery));
  }
}

void TSqlAnalizer::insertValues(TInsertItem& item) {
  TSQLBaseTable& table = *item.DataSet;
  // Every value is read before the record is appended.
  std::vector<std::pair<int32_t, FieldValue>> values;
  const size_t count = item.FieldNames.empty() ? std::min(item.ExprParsers.size(), static_cast<size_t>(table.FieldCount()))
                                               : std::min(item.ExprParsers.size(), item.FieldNames.size());
  for (size_t i = 0; i < count; ++i) {
    const std::shared_ptr<TExprParser>& value = item.ExprParsers[i];
    if (!value) continue;  // NULL leaves the new record's field empty
    const int32_t field =
        item.FieldNames.empty() ? static_cast<int32_t>(i) : table.IndexOfField(StripBrackets(item.FieldNames[i]));
    values.emplace_back(field, FieldValue(table, field, *value->Result()));
  }
  table.AppendRecord();
  for (const auto& [field, value] : values) value.store(table, field, false);
  ++rowsAffected_;
  table.PostRecord();
}

void TSqlAnalizer::insertRows(TInsertItem& item, TSqlAnalizer& source) {
  TSQLBaseTable& table = *item.DataSet;
  // The rows land as one, under the table's lock where nobody else holds a
  // lock on it (as an UPDATE's and a DELETE's changes do): a row that
  // cannot be appended, filled or written takes back every row before it.
  const bool locked = table.LockTableForChanges();
  try {
    table.BeginAppends();
    appendRows(item, source);
    table.EndAppends(true);
  } catch (...) {
    // The statement's own failure is the one reported.
    try {
      table.EndAppends(false);
    } catch (...) {
    }
    if (locked) {
      try {
        table.UnlockTable();
      } catch (...) {
      }
    }
    throw;
  }
  if (locked) table.UnlockTable();
}

void TSqlAnalizer::appendRows(TInsertItem& item, TSqlAnalizer& source) {
  TSQLBaseTable& table = *item.DataSet;
  TMemResultSet& rows = *source.ResultSet;
  const int32_t columns = item.FieldNames.empty() ? std::min(rows.Fields.Count(), table.FieldCount())
                                                  : std::min(rows.Fields.Count(), static_cast<int32_t>(item.FieldNames.size()));
  std::vector<int32_t> targets;
  std::vector<std::unique_ptr<TResultSetFieldExpr>> readers;
  for (int32_t i = 0; i < columns; ++i) {
    targets.push_back(item.FieldNames.empty() ? i : table.IndexOfField(StripBrackets(item.FieldNames[static_cast<size_t>(i)])));
    readers.push_back(std::make_unique<TResultSetFieldExpr>(rows.Fields.Items(i)));
  }
  std::string bytes;
  for (int32_t k = 1; k <= rows.GetRecordCount(); ++k) {
    rows.SetRecNo(k);
    table.AppendRecord();
    for (int32_t i = 0; i < columns; ++i) {
      const int32_t field = targets[static_cast<size_t>(i)];
      TqvField& column = *rows.Fields.Items(i);
      if (IsLargeObject(table.GetFieldType(field)) && column.SourceTable != nullptr && column.SourceFieldIndex >= 0 &&
          IsLargeObject(column.SourceTable->GetFieldType(column.SourceFieldIndex))) {
        // The row holds the source record; the bytes come from there.
        if (column.GetIsNull() || column.GetAsInteger() <= 0) continue;
        column.SourceTable->GotoRecNo(column.GetAsInteger());
        column.SourceTable->ReadBlob(column.SourceFieldIndex, bytes);
        table.WriteBlob(field, bytes);
        continue;
      }
      FieldValue(table, field, *readers[static_cast<size_t>(i)]).store(table, field, false);
    }
    ++rowsAffected_;
    table.PostRecord();
  }
}

void TSqlAnalizer::changeRecords() {
  setReaders_.clear();
  setReadersTried_ = false;
  if (MainTable == DrivingTable && MainTable->LockTableForChanges()) {
    try {
      changeRecordsInWalk();
    } catch (...) {
      // The statement's own failure is the one reported.
      try {
        MainTable->UnlockTable();
      } catch (...) {
      }
      throw;
    }
    // Its changes may reach the file only with the release: a release that
    // fails fails the statement.
    MainTable->UnlockTable();
    return;
  }
  // The walk reads the table in runs, as a SELECT does, and lists the
  // records it accepts; they are changed after it, one by one: a lock or a
  // write in the middle of the walk would make the engine read the rest of
  // its run again for every changed record. What the walk decided on may be
  // older than the file, so every record is locked, read again and decided
  // on its current values before anything is written.
  std::vector<int32_t> accepted;
  {
    TTurboReadScope turboRead({DrivingTable});
    for (DrivingTable->First(); !DrivingTable->Eof(); DrivingTable->Next())
      if (whereHolds()) accepted.push_back(DrivingTable->GetRecNo());
  }
  for (const int32_t recNo : accepted) {
    MainTable->LockRecordAt(recNo);
    if (!whereHoldsOnLockedRecord()) {
      // Another user changed or deleted it since the walk read it.
      MainTable->PostRecord();
      continue;
    }
    changeLockedRecord();
  }
}

// Hot: runs for every record a data-changing statement walks or writes. Kept
// together, this code misses less after each system write, which leaves the
// processor's caches and page translations cold.
[[gnu::hot]] void TSqlAnalizer::changeRecordsInWalk() {
  // The table is held whole: nobody else changes a record while the walk
  // reads it, so each accepted record is changed where the walk stands. The
  // walk goes in natural order, where a change never moves a record.
  TTurboReadScope turboRead({DrivingTable});
  const auto walk = [this](auto& table) {
    for (table.First(); !table.Eof(); table.Next()) {
      if (!whereHolds()) continue;
      MainTable->LockRecord();
      changeLockedRecord();
    }
  };
  // An engine table's moves are called as its own, not through the base:
  // the walk asks for the end and moves on for every record.
  if (auto* engineTable = dynamic_cast<TMxeTable*>(DrivingTable)) walk(*engineTable);
  else walk(*DrivingTable);
}

void TSqlAnalizer::changeLockedRecord() {
  if (SqlStatement::StatementKind == 2) deleteCurrentRecord();
  else updateCurrentRecord();
  ++rowsAffected_;
}

bool TSqlAnalizer::whereHoldsOnLockedRecord() {
  // A record another user deleted meanwhile is no longer among the rows,
  // and a condition the engine's filter answered is asked again here: the
  // filter saw the record before the lock.
  if (MainTable->HiddenByDeletion()) return false;
  TExpression* where = WhereParser ? WhereParser->Result() : nullptr;
  return where == nullptr || where->GetAsBoolean();
}

void TSqlAnalizer::settleSetReaders() {
  setReadersTried_ = true;
  setReaders_.assign(static_cast<size_t>(UpdateList.Count()), std::nullopt);
  for (int32_t i = 0; i < UpdateList.Count(); ++i) {
    const TUpdateItem& item = *UpdateList.Items(i);
    if (!item.ColExprParser || item.Table == nullptr) continue;
    const uint8_t fieldType = item.Table->GetFieldType(item.FieldIndex);
    if (IsLargeObject(fieldType)) continue;
    const auto form = static_cast<TExprType>(FieldTypeToExprType(fieldType));
    std::optional<ColumnArithmetic> value = ColumnArithmetic::Of(*item.ColExprParser->Result());
    // The form FieldValue::read asks of the node, and the node's own.
    if (value && (form == ttInteger || form == ttFloat) && value->Type() == form)
      setReaders_[static_cast<size_t>(i)].emplace(*value, form == ttInteger);
  }
}

[[gnu::hot]] void TSqlAnalizer::updateCurrentRecord() {
  // The values of one record after another go into the same places.
  setValues_.resize(static_cast<size_t>(UpdateList.Count()));
  for (int32_t i = 0; i < UpdateList.Count(); ++i) {
    const TUpdateItem& item = *UpdateList.Items(i);
    FieldValue& value = setValues_[static_cast<size_t>(i)];
    if (setReadersTried_ && setReaders_[static_cast<size_t>(i)]) {
      const auto& [reader, wholeNumber] = *setReaders_[static_cast<size_t>(i)];
      value.isNull = reader.Bare() && reader.IsNull();
      if (value.isNull) continue;
      if (wholeNumber) value.integer = reader.Integer();
      else value.number = reader.Float();
    } else if (item.ColExprParser) {
      value.read(*item.Table, item.FieldIndex, *item.ColExprParser->Result());
    } else {
      value.setNull();
    }
  }
  // After the first record's values: their reads have settled the types.
  if (!setReadersTried_) settleSetReaders();
  for (int32_t i = 0; i < UpdateList.Count(); ++i) {
    const TUpdateItem& item = *UpdateList.Items(i);
    const FieldValue& value = setValues_[static_cast<size_t>(i)];
    if (setReadersTried_ && setReaders_[static_cast<size_t>(i)] && !value.isNull) {
      // The number form the reader was chosen for, as store writes it.
      if (setReaders_[static_cast<size_t>(i)]->second) item.Table->SetAsInteger(item.FieldIndex, static_cast<int32_t>(value.integer));
      else item.Table->SetAsFloat(item.FieldIndex, value.number);
      continue;
    }
    value.store(*item.Table, item.FieldIndex, true);
  }
  MainTable->PostRecord();
}

void TSqlAnalizer::updateFromSubquery() {
  // UPDATE t SET a, b = (subquery): record k takes row k of the subquery.
  TMemResultSet& rows = *static_cast<TSqlAnalizer&>(*Subqueries.front()).ResultSet;
  std::vector<std::unique_ptr<TResultSetFieldExpr>> readers;
  for (int32_t i = 0; i < rows.Fields.Count(); ++i) readers.push_back(std::make_unique<TResultSetFieldExpr>(rows.Fields.Items(i)));
  MainTable->First();
  for (int32_t k = 1; !MainTable->Eof(); ++k) {
    rows.SetRecNo(k);  // raises 523 past the subquery's last row
    MainTable->LockRecord();
    for (int32_t i = 0; i < UpdateList.Count() && i < rows.Fields.Count(); ++i) {
      const TUpdateItem& item = *UpdateList.Items(i);
      FieldValue(*item.Table, item.FieldIndex, *readers[static_cast<size_t>(i)]).store(*item.Table, item.FieldIndex, false);
    }
    MainTable->PostRecord();
    ++rowsAffected_;
    MainTable->Next();
  }
}

void TSqlAnalizer::deleteCurrentRecord() { MainTable->DeleteLockedRecord(); }

}  // namespace mxesql
