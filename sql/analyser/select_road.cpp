// The road of a SELECT over one table: open and activate the table, rewrite
// and compile the columns and the WHERE condition, hand what translates
// exactly to the engine as a filter, scan the records into the result set,
// and give the result columns their final names.
#include <algorithm>

#include "column_refs.h"
#include "convert_error.h"
#include "database.h"
#include "engine_filter.h"
#include "errors.h"
#include "literals.h"
#include "number_text.h"
#include "os/code_page.h"
#include "sql_analyser.h"
#include "sql_base_table.h"
#include "subquery_value.h"
#include "tokens.h"

namespace mxesql {
namespace {

constexpr int32_t kErrTableNotOpened = 515, kErrTableNotFound = 537, kErrNoTables = 535, kErrNotBoolean = 541;
constexpr int32_t kErrMoreThanOneTable = 578;

// A string column whose width nothing tells gets this many characters, so
// that its values are kept.
constexpr int32_t kDefaultTextWidth = 255;

[[noreturn]] void notAvailable(const char* what) {
  throw EGeneralError(std::string(what) + " is not available in this build of the SQL engine");
}

// Cuts the name at its last dot, unless that dot lies before the last '/', where it belongs to a
// directory. For example, "data/orders.dbf" gives "data/orders", while "old.data/orders" stays as
// it is.
std::string withoutExtension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

}  // namespace

// Runs before any table is opened, so an unsupported statement fails without side effects. Only
// statement kind 0 with a single table and none of these clauses gets through. When several
// features are present, the first check in this order decides the message.
void TSqlAnalizer::checkSingleTableRoad() {
  const uint8_t kind = SqlStatement::StatementKind;
  if (kind == 1) notAvailable("UPDATE");
  if (kind == 2) notAvailable("DELETE");
  if (kind == 3) notAvailable("INSERT");
  if (kind == 4 || UnionAnalyser) notAvailable("UNION");
  if (!Subqueries.empty()) notAvailable("A subquery predicate in WHERE");
  if (JoinOnList.Count() > 0) notAvailable("JOIN");
  if (FromSubquery) notAvailable("A subquery in FROM");
  if (Tables.Count() > 1) notAvailable("A SELECT over several tables");
  if (!PivotExpr.empty()) notAvailable("TRANSFORM ... PIVOT");
  if (GroupBy.Count() > 0 || HavingColumn >= 0) notAvailable("GROUP BY");
  if (OrderBy.Count() > 0) notAvailable("ORDER BY");
  if (Distinct) notAvailable("DISTINCT");
  if (TopKind != 0) notAvailable("TOP");
  if (!IntoTable.empty()) notAvailable("INTO");
  for (const auto& column : Columns)
    if (column->Aggregates && column->Aggregates->Count() > 0) notAvailable("An aggregate function");
}

std::string TSqlAnalizer::resolveText(const std::string& text, bool aliasQualifiers) {
  return ResolveColumnRefs(*this, text, aliasQualifiers);
}

std::string TSqlAnalizer::withoutMarkers(const std::string& text) const { return WithoutValueMarkers(text); }

void TSqlAnalizer::expandStar(TTableItem& item) {
  TSQLBaseTable* table = item.DataSet;
  for (int32_t i = 0; i < table->FieldCount(); ++i) {
    if (!table->IsFieldVisible(i)) continue;
    const std::string& field = table->GetFieldName(i);
    TColumnItem* column = Columns.Add();
    column->ColumnExpr = QuoteIdentifier(StripBrackets(item.TableAlias)) + "." + QuoteIdentifier(field);
    column->AsAlias = withoutExtension(item.TableName) + "." + field;
  }
}

// The written column text becomes the alias before it is resolved, so by default a result column
// is named as the query wrote it. Star columns are added after this loop and come already
// qualified by alias, so they skip resolution. SelectAll and named stars both append after the
// written columns. A named star expands the first table whose name or alias matches, ignoring
// case.
void TSqlAnalizer::prepareTables() {
  OriginalWhereExpr = WhereExpr;
  query_.OpenTables(Tables);
  if (Tables.Count() == 0) RaiseQueryErrorCode(kErrNoTables);
  if (Tables.Count() > 1 && JoinOnList.Count() == 0) RaiseQueryErrorCode(kErrMoreThanOneTable);
  for (const auto& item : Tables) {
    if (item->DataSet == nullptr) RaiseQueryError(kErrTableNotFound, StripBrackets(item->TableName));
    // std::bad_alloc passes through unchanged. Any other std::exception from activation is
    // reported as the table not being opened, under its name without brackets.
    try {
      item->DataSet->SetActive(true);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      RaiseQueryError(kErrTableNotOpened, StripBrackets(item->TableName));
    }
  }
  for (const auto& column : Columns) {
    if (column->AsAlias.empty()) column->AsAlias = column->ColumnExpr;
    column->ColumnExpr = withoutMarkers(resolveText(column->ColumnExpr, true));
  }
  if (SelectAll)
    for (const auto& item : Tables) expandStar(*item);
  for (const std::string& name : StarTables) {
    for (const auto& item : Tables) {
      if (os::equalsIgnoringCase(item->TableName, name) || os::equalsIgnoringCase(item->TableAlias, name)) {
        expandStar(*item);
        break;
      }
    }
  }
  WhereExpr = resolveText(WhereExpr, false);
  // The first table is the one the WHERE condition, the columns and the range values are compiled
  // against.
  MainTable = Tables.Items(0)->DataSet;
  // The values of a SET RANGE clause, compiled once.
  UserRange.ClearExprs();
  // Each SET RANGE value gets its own parser. The parsers go into StartExprs or StopExprs in the
  // same order as their texts.
  for (const auto* values : {&UserRange.StartValues, &UserRange.StopValues}) {
    for (const std::string& value : *values) {
      auto parser = std::make_shared<TExprParser>(this, MainTable);
      parser->ParseExpression(withoutMarkers(value));
      (values == &UserRange.StartValues ? UserRange.StartExprs : UserRange.StopExprs).push_back(std::move(parser));
    }
  }
}

// Binds "[qualifier].[n]" only while compileColumns is parsing a column that has subqueries, and
// only for n within that column's subquery list. Every other name yields nullptr. The node gets
// the address of this analyser's ResultSet member rather than its current value, because
// compileColumns runs before CreateResultSet makes the result set.
std::unique_ptr<TExpression> TSqlAnalizer::BoundValue(const std::string& qualifier, const std::string& name) {
  if (qualifier != kSubqueryQualifier) return nullptr;
  // Only the column being compiled refers to its subqueries by number.
  if (compilingSubqueries_ == nullptr) return nullptr;
  int32_t index = -1;
  if (!tryStrToInt(name, index) || index < 0 || index >= static_cast<int32_t>(compilingSubqueries_->size())) return nullptr;
  auto* subquery = static_cast<TSqlAnalizer*>((*compilingSubqueries_)[static_cast<size_t>(index)].get());
  return std::make_unique<TSubqueryValueExpr>(subquery->ResultSet.get(), &ResultSet);
}

// Each subquery runs before its column is parsed, so its rows exist when the column's node reads
// them. A placeholder such as "{Subquery 0} + 1" becomes "[qualifier].[0] + 1", which BoundValue
// resolves.
void TSqlAnalizer::compileColumns() {
  try {
    for (const auto& column : Columns) {
      auto parser = std::make_shared<TExprParser>(this, MainTable);
      std::string text = column->ColumnExpr;
      if (!column->Subqueries.empty()) {
        // Each subquery runs once; the column reads its values through nodes.
        for (auto& subquery : column->Subqueries) static_cast<TSqlAnalizer*>(subquery.get())->DoExecute();
        for (size_t j = 0; j < column->Subqueries.size(); ++j)
          text = ReplaceAll(text, "{Subquery " + std::to_string(j) + "}",
                            "[" + std::string(kSubqueryQualifier) + "].[" + std::to_string(j) + "]");
        compilingSubqueries_ = &column->Subqueries;
      }
      // Clears compilingSubqueries_ when each column's parse ends, including by exception. This
      // keeps a later column without subqueries from binding to another column's list.
      struct Done {
        const std::vector<std::unique_ptr<SqlStatement>>*& current;
        ~Done() { current = nullptr; }
      } done{compilingSubqueries_};
      parser->ParseExpression(text);
      column->ExprParser = std::move(parser);
    }
  } catch (...) {
    for (const auto& column : Columns) column->ExprParser.reset();
    throw;
  }
}

// A column is tied to a source field only when it has no subqueries and refers to the default
// table exactly once without functions. For example, "Name" maps to its field with that field's
// width, while "Upper(Name)" is computed. Since matched is the first table, whose DataSet is
// MainTable, calculated here comes down to sourceField < 0.
void TSqlAnalizer::addResultColumns() {
  for (int32_t c = 0; c < Columns.Count(); ++c) {
    TColumnItem& column = *Columns.Items(c);
    TExprParser& parser = *column.ExprParser;
    TExpression* expression = parser.Result();
    const TExprType type = expression->GetExprType();
    TSQLBaseTable* sourceTable = nullptr;
    int32_t sourceField = -1;
    int32_t size = 0;
    const TTableItem* matched = nullptr;
    if (column.Subqueries.empty() && parser.DefaultTableRefs > 0) {
      matched = Tables.Items(0);
      if (parser.ColumnRefs == 1 && !parser.UsesFunctions && parser.SingleColumnTable != nullptr) {
        sourceTable = parser.SingleColumnTable;
        sourceField = parser.SingleColumnField;
        size = sourceTable->GetFieldSize(sourceField);
        // A truth value over a field of another kind is a computed column.
        if (type == ttBoolean && sourceTable->GetFieldType(sourceField) != ftLogical) {
          sourceTable = nullptr;
          sourceField = -1;
        }
      }
    }
    const bool calculated = sourceField < 0 || matched == nullptr || matched->DataSet != MainTable;
    // The width of a text column comes from its field, then from a CAST size, then from the
    // expression's longest value, and finally 255. Every other type gets width 0.
    if (type == ttString && size == 0) {
      size = column.CastType != 0 ? column.CastSize : expression->GetMaxLen();
      if (size <= 0) size = kDefaultTextWidth;
    }
    if (type != ttString) size = 0;
    ResultSet->AddField(column.AsAlias, column.ColumnExpr, expression->IsMemoField(), column.CastSize, column.CastType,
                        calculated, sourceField, sourceTable, matched, size, type);
  }
}

// Skipped when there is no condition or when subquery predicates exist. The translated text is
// kept in EngineFilter even if the table declines it. The WHERE counts as replaced only when the
// table accepted a complete translation. A partial filter only narrows the records, and the whole
// condition is still evaluated on each one.
void TSqlAnalizer::applyEngineFilter(bool& whereReplaced, bool& filterApplied) {
  whereReplaced = filterApplied = false;
  if (WhereParser->Result() == nullptr || !Subqueries.empty()) return;
  const bool translated = query_.Database != nullptr && query_.Database->TextTranslated();
  const EngineFilterText filter = TranslateEngineFilter(WhereParser->Result(), MainTable, translated);
  if (filter.Text.empty()) return;
  EngineFilter = filter.Text;
  bool accepted = false;
  MainTable->ApplyWhereFilter(filter.Text, false, accepted);
  filterApplied = accepted;
  whereReplaced = accepted && filter.Complete;
}

// The record number argument is unused. The row is tied to the main table's bookmark.
void TSqlAnalizer::addResultRow(int32_t) {
  ResultSet->AppendRow();
  ResultSet->SaveRowSources();
  ResultSet->SetRowRecNo(MainTable->GetBookmark());
  for (int32_t c = 0; c < Columns.Count(); ++c) {
    TqvField* field = ResultSet->Fields.Items(c);
    TExpression* expression = Columns.Items(c)->ExprParser->Result();
    if (field->SourceTable != nullptr && field->SourceFieldIndex >= 0) {
      const uint8_t sourceType = field->SourceTable->GetFieldType(field->SourceFieldIndex);
      // Large values keep only the record number. Whether or not a number is stored, the column
      // skips its expression.
      if (sourceType == ftMemo || sourceType == ftBlob || sourceType == ftPicture) {
        // The row keeps the record; the bytes are read when they are asked for.
        if (!IsTableListed(field->SourceTable) && !field->SourceTable->GetIsNull(field->SourceFieldIndex))
          field->SetAsInteger(field->SourceTable->GetRecNo());
        continue;
      }
    }
    // A null value leaves the field unset. Types not listed in the switch are stored as floats.
    if (expression->GetIsNull()) continue;
    switch (expression->GetExprType()) {
      case ttString: field->SetAsString(expression->GetAsString()); break;
      case ttCurrency: field->SetAsCurrency(expression->GetAsCurrency()); break;
      case ttLargeInt: field->SetAsLargeInt(expression->GetAsLargeInt()); break;
      case ttInteger: field->SetAsInteger(expression->GetAsInteger()); break;
      case ttBoolean: field->SetAsBoolean(expression->GetAsBoolean()); break;
      case ttGuid: field->SetAsGuid(expression->GetAsGuid()); break;
      default: field->SetAsFloat(expression->GetAsFloat()); break;
    }
  }
}

// With no condition, every record of the driving table becomes a row.
void TSqlAnalizer::scan(bool evaluateWhere) {
  TExpression* condition = evaluateWhere ? WhereParser->Result() : nullptr;
  DrivingTable->First();
  while (!DrivingTable->Eof()) {
    if (condition == nullptr || condition->GetAsBoolean()) addResultRow(DrivingTable->GetRecNo());
    DrivingTable->Next();
  }
}

// Each name loses everything up to its first dot. A stable sort groups equal names in column
// order, and the second and later columns of a name get "_2", "_3", and so on. For example, "ID",
// "NAME", "ID" sorts to the order 0, 2, 1, so column 2 becomes "ID_2". Every column is renamed,
// even those that do not change.
void TSqlAnalizer::shapeResultColumns() {
  const int32_t count = ResultSet->Fields.Count();
  std::vector<std::string> names(static_cast<size_t>(count));
  for (int32_t c = 0; c < count; ++c) {
    std::string name = ResultSet->Fields.Items(c)->FieldName;
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name = name.substr(dot + 1);
    names[static_cast<size_t>(c)] = name;
  }
  std::vector<int32_t> order(static_cast<size_t>(count));
  for (int32_t c = 0; c < count; ++c) order[static_cast<size_t>(c)] = c;
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return names[static_cast<size_t>(a)] < names[static_cast<size_t>(b)]; });
  for (size_t k = 0; k < order.size();) {
    size_t run = k + 1;
    while (run < order.size() && names[static_cast<size_t>(order[run])] == names[static_cast<size_t>(order[k])]) ++run;
    for (size_t r = k + 1; r < run; ++r)
      names[static_cast<size_t>(order[r])] += "_" + std::to_string(r - k + 1);
    k = run;
  }
  for (int32_t c = 0; c < count; ++c) ResultSet->Fields.Items(c)->SetFieldName(names[static_cast<size_t>(c)]);
}

// The checks come before anything is opened. The columns are compiled before the result set
// exists, which BoundValue allows for. The WHERE text is parsed after the result columns are
// added. A blank WHERE leaves the parser's result null, and the scan then keeps every record.
void TSqlAnalizer::DoExecute() {
  checkSingleTableRoad();
  prepareTables();
  compileColumns();
  DrivingTable = MainTable;
  WhereParser = std::make_unique<TExprParser>(this, MainTable);
  std::vector<TSQLBaseTable*> tables;
  for (const auto& item : Tables) tables.push_back(item->DataSet);
  CreateResultSet(std::move(tables));
  ResultSet->MainTable = MainTable;
  ResultSet->BookmarkTable = nullptr;
  addResultColumns();
  if (!trimBlanks(WhereExpr).empty()) {
    WhereParser->ParseExpression(withoutMarkers(WhereExpr));
    if (WhereParser->Result()->GetExprType() != ttBoolean) RaiseQueryErrorCode(kErrNotBoolean);
  }
  ResultSet->HasSourceRecords = SqlStatement::StatementKind == 0;
  bool whereReplaced = false, filterApplied = false;
  applyEngineFilter(whereReplaced, filterApplied);
  // Lifts the engine filter when DoExecute leaves, whether it returns or throws. Errors while
  // lifting it are swallowed.
  struct CancelFilter {
    TSQLBaseTable* table;
    bool applied;
    ~CancelFilter() {
      if (!applied) return;
      try {
        table->CancelWhereFilter(false);
      } catch (...) {
        // The query lifts every filter of its tables once more at its end.
      }
    }
  } cancel{MainTable, filterApplied};
  scan(WhereParser->Result() != nullptr && !whereReplaced);
  shapeResultColumns();
  // These lines run before the filter is lifted, because the cancel object's destructor runs only
  // at the closing brace.
  JoinOnList.Clear();
  WhereParser.reset();
}

}  // namespace mxesql
