// The columns of a statement: each SELECT column compiled once, with its
// scalar subqueries and aggregates bound as value nodes; a hidden column per
// aggregate argument that carries the argument's value in each row; the
// result columns with their types, sizes and source fields; and the
// production of one result row from the current records.
#include <cstring>

#include "aggregate_value.h"
#include "column_nodes.h"
#include "errors.h"
#include "node_cast.h"
#include "sql_analyser.h"
#include "sql_base_table.h"
#include "subquery_value.h"
#include "tokens.h"

namespace mxesql {
namespace {

// A string column whose width nothing tells gets this many characters, so
// that its values are kept.
constexpr int32_t kDefaultTextWidth = 255;
constexpr uint8_t kSum = 0, kCount = 5, kMin = 3, kMax = 4;

std::string markerOf(const char* kind, size_t number) { return "{" + std::string(kind) + " " + std::to_string(number) + "}"; }

// Whether every value of the expression is a day without a time: a date
// field, or a cast to DATE.
bool holdsDays(TExpression& expression) {
  if (auto* field = NodeAs<TFieldExpr>(&expression)) return field->Table->GetFieldType(field->FieldIndex) == ftDate;
  auto* cast = NodeAs<TTypeCast>(&expression);
  return cast != nullptr && cast->WholeDays;
}

// The cast a column declares to its readers: its own where the column is a
// cast (one inside it declares nothing of the column: a DOUBLE compared in
// an IF of texts leaves them texts), and a DATE where it is the least or
// greatest of days, which are days as the field's own values are.
int16_t declaredCast(const TColumnItem& column, TExpression& expression) {
  // The cast the statement wrote last is the column's own when it is the
  // outermost one and of the same type (not a FLOAT() around it).
  if (const auto* cast = NodeAs<TTypeCast>(&expression))
    return column.CastType != 0 && SqlCastDeclared(column.CastType) == cast->Declared ? column.CastType : 0;
  if (auto* aggregate = NodeAs<TAggregateValueExpr>(&expression); aggregate != nullptr && aggregate->Value().Days)
    return tok::kDate;
  return 0;
}

}  // namespace

void TSqlAnalizer::compileColumns() {
  try {
    // Argument columns appended on the way are compiled when they are made.
    for (int32_t c = 0; c < Columns.Count(); ++c) {
      TColumnItem& column = *Columns.Items(c);
      if (!column.ExprParser) compileColumn(column);
    }
  } catch (...) {
    for (const auto& column : Columns) column->ExprParser.reset();
    compiling_ = nullptr;
    throw;
  }
}

void TSqlAnalizer::compileColumn(TColumnItem& column) {
  auto parser = std::make_shared<TExprParser>(this, MainTable);
  // The column's own text unless its subqueries and aggregates are named in a copy.
  std::string named;
  const std::string* text = &column.ColumnExpr;
  if (!column.IsLastIdentity && (!column.Subqueries.empty() || column.Aggregates.Count() > 0)) {
    named = column.ColumnExpr;
    text = &named;
    if (!column.Subqueries.empty()) {
      // Each subquery runs once; the column reads its values through nodes.
      for (auto& subquery : column.Subqueries) static_cast<TSqlAnalizer*>(subquery.get())->DoExecute();
      for (size_t j = 0; j < column.Subqueries.size(); ++j)
        named = ReplaceAll(named, markerOf("Subquery", j), BoundName(kSubqueryQualifier, j));
    }
    if (column.Aggregates.Count() > 0) {
      addAggregateArgumentColumns(column);
      for (int32_t i = 0; i < column.Aggregates.Count(); ++i)
        named = ReplaceAll(named, markerOf("Aggregate", static_cast<size_t>(i)),
                           BoundName(kAggregateQualifier, static_cast<size_t>(i)));
    }
  }
  compiling_ = &column;
  parser->ParseExpression(*text);
  compiling_ = nullptr;
  column.ExprParser = std::move(parser);
}

void TSqlAnalizer::addAggregateArgumentColumns(TColumnItem& column) {
  for (const auto& aggregate : column.Aggregates) {
    TColumnItem* argument = Columns.Add();
    argument->ColumnExpr = aggregate->AggregateStr;
    argument->AsAlias = aggregate->AggregateStr;
    // A crosstab reads the arguments of its cells from the detail rows.
    argument->Hidden = PivotExpr.empty();
    compileColumn(*argument);
    aggregate->ResultColumn = Columns.Count() - 1;
    aggregate->AggregateExpr = argument->ExprParser.get();

    auto value = std::make_unique<AggregateValue>();
    TExpression* expression = argument->ExprParser->Result();
    const TExprType type = ValueTypeOf(*expression);
    const bool texts = type == ttString;
    if (aggregate->Aggregate == kCount) {
      value->Type = ttLargeInt;
      value->Storage = AggregateValue::Kind::Int64;
    } else if (type == ttCurrency || type == ttLargeInt) {
      value->Type = type;
      value->Storage = AggregateValue::Kind::Int64;
    } else if (type == ttInteger && aggregate->Aggregate == kSum) {
      // A sum of 32-bit values outgrows them long before its 64 bits: the
      // column is 64-bit, and its rows carry the letter that holds them.
      value->Type = ttLargeInt;
      value->Storage = AggregateValue::Kind::Int64;
    } else if (texts && (aggregate->Aggregate == kMin || aggregate->Aggregate == kMax)) {
      value->Type = ttString;
      value->Storage = AggregateValue::Kind::Text;
      value->MaxLen = expression->GetMaxLen();
    } else {
      // A sum or mean of texts is a number.
      value->Type = type == ttString || type == ttGuid ? ttFloat : type;
      value->Storage = AggregateValue::Kind::Float;
      value->Days = (aggregate->Aggregate == kMin || aggregate->Aggregate == kMax) && holdsDays(*expression);
    }
    aggregateValues_[aggregate.get()] = std::move(value);
  }
}

void TSqlAnalizer::addResultColumns() {
  ResultSet->Fields.Reserve(ResultSet->Fields.Count() + Columns.Count());
  for (int32_t c = 0; c < Columns.Count(); ++c) {
    TColumnItem& column = *Columns.Items(c);
    TExpression* expression = column.ExprParser->Result();
    const TExprType type = ValueTypeOf(*expression);
    TSQLBaseTable* sourceTable = nullptr;
    int32_t sourceField = -1;
    int32_t size = 0;
    const TTableItem* matched = nullptr;
    // A plain reference to one field takes the field's description along.
    if (auto* field = NodeAs<TFieldExpr>(expression);
        field != nullptr && column.Aggregates.Count() == 0 && column.Subqueries.empty()) {
      for (const auto& item : Tables) {
        if (item->DataSet != field->Table) continue;
        matched = item.get();
        sourceTable = field->Table;
        sourceField = field->FieldIndex;
        size = sourceTable->GetFieldSize(sourceField);
        break;
      }
    }
    const bool calculated = sourceField < 0 || matched == nullptr || matched->DataSet != MainTable;
    const int16_t castType = declaredCast(column, *expression);
    if (type == ttString && size == 0) {
      size = castType != 0 ? column.CastSize : expression->GetMaxLen();
      if (size <= 0) size = kDefaultTextWidth;
    }
    if (type != ttString) size = 0;
    ResultSet->AddField(column.AsAlias, column.ColumnExpr, expression->IsMemoField(), column.CastSize, castType,
                        calculated, sourceField, sourceTable, matched, size, type);
  }
}

void TSqlAnalizer::addResultRow() {
  if (top_ && topDropsEarly()) return;
  ResultSet->AppendRow();
  if ((top_ && !topMayKeep()) || (groups_ && !startsGroup())) {
    ResultSet->DeleteRow();
    return;
  }
  if (columnFillsDue_ && ResultSet->GetRecordCount() > 1) {
    columnFillsDue_ = false;
    settleColumnFills();
  }
  for (int32_t c = 0; c < Columns.Count(); ++c) fillColumn(c);
  // A row equal to one made before gives its room back at once, before the
  // positions of its records are asked for.
  if (distinct_ && !distinct_->IsFirst(*ResultSet, ResultSet->GetRecordCount())) {
    ResultSet->DeleteRow();
    return;
  }
  ResultSet->SaveRowSources();
  // The first source's position is the row's record; asked once when the
  // first source is MainTable.
  if (ResultSet->SourceTables.empty() || ResultSet->SourceTables.front() != MainTable)
    ResultSet->SetRowRecNo(MainTable->GetBookmark());
  if (top_) cutTopRows();
}

void TSqlAnalizer::fillColumn(int32_t c) {
  if (static_cast<size_t>(c) < columnFills_.size()) {
    const ColumnFill& fill = columnFills_[static_cast<size_t>(c)];
    switch (fill.kind) {
      case ColumnFill::kWholeNumber: {
        bool null = false;
        const int32_t value = fill.reader->Integer(null);
        if (uint8_t* stored = null ? nullptr : ResultSet->ValueToWrite(*fill.field)) std::memcpy(stored, &value, sizeof value);
        return;
      }
      case ColumnFill::kFloat: {
        if (fill.reader->Bare() && fill.reader->IsNull()) return;
        const double value = fill.reader->Float();
        if (uint8_t* stored = ResultSet->ValueToWrite(*fill.field)) std::memcpy(stored, &value, sizeof value);
        return;
      }
      case ColumnFill::kExpression: storeValue(*fill.field, *fill.value, fill.type); return;
      case ColumnFill::kAggregate: return;
      default: break;  // as below
    }
  }
  const TColumnItem& column = *Columns.Items(c);
  TqvField* field = ResultSet->Fields.Items(c);
  // Aggregates get their values when the groups are finished.
  if (column.Aggregates.Count() > 0) return;
  if (ColumnKeepsRecordNumber(*field)) {
    if (!IsTableListed(field->SourceTable) && !field->SourceTable->GetIsNull(field->SourceFieldIndex))
      field->SetAsInteger(field->SourceTable->GetRecNo());
    return;
  }
  storeValue(*field, *column.ExprParser->Result());
}

void TSqlAnalizer::settleColumnFills() {
  columnFills_.assign(static_cast<size_t>(Columns.Count()), ColumnFill{});
  for (int32_t c = 0; c < Columns.Count(); ++c) {
    const TColumnItem& column = *Columns.Items(c);
    TqvField& field = *ResultSet->Fields.Items(c);
    ColumnFill& fill = columnFills_[static_cast<size_t>(c)];
    fill.field = &field;
    fill.value = column.ExprParser->Result();
    if (column.Aggregates.Count() > 0) {
      fill.kind = ColumnFill::kAggregate;
    } else if (ColumnKeepsRecordNumber(field)) {
      fill.kind = ColumnFill::kRecordNumber;
    } else {
      TExpression& value = *fill.value;
      fill.type = ValueTypeOf(value);
      // The reader's number, stored as storeValue stores it in a column of
      // that type.
      std::optional<ColumnArithmetic> reader = ColumnArithmetic::Of(value);
      if (!reader || reader->Type() != fill.type) continue;
      if (fill.type == ttInteger && field.DataType == dtInteger) fill.kind = ColumnFill::kWholeNumber;
      else if (fill.type == ttFloat && field.DataType == dtFloat) fill.kind = ColumnFill::kFloat;
      else continue;
      fill.reader = reader;
    }
  }
}

bool ColumnKeepsRecordNumber(const TqvField& field) {
  if (field.SourceTable == nullptr || field.SourceFieldIndex < 0) return false;
  const uint8_t sourceType = field.SourceTable->GetFieldType(field.SourceFieldIndex);
  return sourceType == ftMemo || sourceType == ftBlob || sourceType == ftPicture;
}

void TSqlAnalizer::storeValue(TqvField& field, TExpression& expression, TExprType type) {
  if (expression.GetIsNull()) return;
  switch (type) {
    case ttString: {
      const std::string text = expression.GetAsString();
      if (!field.StoreOwnText(text)) field.SetAsString(text);
      break;
    }
    case ttCurrency: field.SetAsCurrency(expression.GetAsCurrency()); break;
    case ttLargeInt: field.SetAsLargeInt(expression.GetAsLargeInt()); break;
    case ttInteger: {
      const int32_t value = expression.GetAsInteger();
      if (!field.StoreOwnInteger(value)) field.SetAsInteger(value);
      break;
    }
    case ttBoolean: field.SetAsBoolean(expression.GetAsBoolean()); break;
    case ttGuid: field.SetAsGuid(expression.GetAsGuid()); break;
    default: {
      const double value = expression.GetAsFloat();
      if (!field.StoreOwnFloat(value)) field.SetAsFloat(value);
      break;
    }
  }
}

}  // namespace mxesql
