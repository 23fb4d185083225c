// The larger grammar actions: columns and their titles, aggregates and
// subqueries as placeholders, tables, joins, WHERE bookkeeping, INSERT and
// CREATE/ALTER TABLE definitions.
#include <algorithm>

#include "os/code_page.h"
#include "errors.h"
#include "number_text.h"
#include "parser.h"
#include "sql_utils.h"
#include "statement_memory.h"
#include "tokens.h"

namespace mxesql {
namespace {

constexpr int32_t kErrSyntax = 573;
// The text the semantic values of one parse may hold: this many bytes per
// byte read, and this many whatever the text.
constexpr size_t kValueBytesPerTextByte = 64;
constexpr size_t kValueBytesAlways = size_t{1} << 20;
// A compared operand longer than this is no column or value the planner
// could use: it is the growing left side of a chain (a = b = c ...), which
// would be copied at every step.
constexpr size_t kMaxRecordedOperand = 4096;

// Replaces every column marker \f"name" by the bare name.
std::string withoutMarkers(const std::string& text) {
  // `\f"Price" * 2` becomes `Price * 2`; a marker with no closing quote is copied unchanged.
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 3, "\\f\"") == 0) {
      const size_t close = text.find('"', i + 3);
      if (close != std::string::npos) {
        out.append(text, i + 3, close - i - 3);
        i = close + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// Drops every bracket anywhere in the text: "[Unit Price]" becomes "Unit Price".
std::string withoutBrackets(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '[' && c != ']') out += c;
  return out;
}

SqlStatement* outermost(SqlStatement* s) {
  while (s->ParentAnalyser != nullptr) s = s->ParentAnalyser;
  return s;
}

}  // namespace

TqvParser::TqvParser(SqlStatement* owner, TqvLexer* lexer) : Lexer(lexer), Owner(owner), CurrentStatement(owner) {}

// Clearing before the run drops values left from an earlier parse. Any nonzero result of the
// generated parser is reported as 1, in yynerrs as well.
int TqvParser::yyparse() {
  resetValues();
  ErrorText.clear();
  const int result = mxesqlRunParser(*this);
  // The semantic values are the texts of every token; the statement model
  // has copied what it keeps.
  resetValues();
  yynerrs = result == 0 ? 0 : 1;
  return result == 0 ? 0 : 1;
}

std::string syntaxErrorDetail(const TqvParser& parser) {
  const TqvLexer& lx = *parser.Lexer;
  // The column is ColumnNumber less the token's length and one; the token's own text ends the
  // detail.
  return " " + parser.ErrorText + " at line : " + std::to_string(lx.LineNumber) +
         ", Column: " + std::to_string(lx.ColumnNumber - lx.TokenLength - 1) + ", token: " + lx.GetText();
}

void TqvParser::addColumn(TColumnList& list, const std::string& text) {
  TColumnItem* item = list.Add();
  item->ColumnExpr = text;
  takePendingAggregates(*item);
  // Pending subqueries attach only to a column of the outermost statement, and such a column
  // without an alias is titled "Subquery". Inside a subquery they stay pending.
  if (!PendingSubqueries.empty() && CurrentStatement->ParentAnalyser == nullptr) {
    item->Subqueries = std::move(PendingSubqueries);
    PendingSubqueries.clear();
    if (PendingAlias.empty()) PendingAlias = "Subquery";
  }
  item->CastType = CastType;
  // The reset value 0, left when no cast set a size, becomes 1; sizes over 32767 become 32767.
  item->CastSize = static_cast<int16_t>(std::clamp<int32_t>(CastSize, 1, INT16_MAX));  // a 16-bit field
  item->IsLastIdentity = text.compare(0, 13, "LASTIDENTITY(") == 0;
  if (!PendingAlias.empty()) {
    item->AsAlias = withoutBrackets(PendingAlias);
    item->IsAsExplicit = true;
  } else if (item->Aggregates.Count() > 0) {
    static const char* const kTitles[] = {"SUM OF ", "AVG OF ", "STDEV OF ", "MIN OF ", "MAX OF "};
    const TAggregateItem* first = item->Aggregates.Items(0);
    item->AsAlias = first->Aggregate == 5 ? std::string("COUNT(*)")
                                           : kTitles[first->Aggregate] + withoutMarkers(first->AggregateStr);
  } else {
    item->AsAlias = withoutBrackets(withoutMarkers(text));
  }
  // Resetting here makes the alias, aggregates and cast belong to this one column only.
  PendingAlias.clear();
  CastType = 0;
  CastSize = 0;
}

void TqvParser::takePendingAggregates(TColumnItem& item) {
  item.Aggregates = std::move(PendingAggregates);
  PendingAggregates.Clear();
}

std::string TqvParser::aggregate(uint8_t kind, const std::string& argument, bool distinct) {
  TAggregateItem* item = PendingAggregates.Add();
  item->AggregateStr = argument;
  item->Aggregate = kind;
  item->IsDistinct = distinct;
  // The aggregate is numbered by its place in the column's pending list, so a column's first
  // aggregate is {Aggregate 0}.
  return "{Aggregate " + std::to_string(PendingAggregates.Count() - 1) + "}";
}

std::string TqvParser::subqueryPlaceholder() {
  SqlStatement* top = outermost(CurrentStatement);
  // Only the outermost statement's first subquery moves to the pending list; the rest are dropped.
  // The placeholder numbers the last pending entry, so with none at all it is {Subquery -1}.
  if (!top->Subqueries.empty()) {
    PendingSubqueries.push_back(std::move(top->Subqueries.front()));
    top->Subqueries.clear();
  }
  return "{Subquery " + std::to_string(static_cast<int>(PendingSubqueries.size()) - 1) + "}";
}

void TqvParser::chargeValue(size_t bytes) {
  valueBytes_ += bytes;
  // The limit grows with the text lexed so far: after 1000 bytes it is 64000 plus 1048576 bytes.
  // Passing it fails the statement with the syntax error code.
  if (valueBytes_ <= kValueBytesPerTextByte * lexedBytes_ + kValueBytesAlways) return;
  throw EKDExpt(kErrSyntax, 1, "the statement's conditions expand to more text than it can hold");
}

void TqvParser::recordEquality(const std::string& left, const std::string& right) {
  // An equality is also recorded as a comparison of kind 0, whose range starts and ends at the
  // right side.
  recordComparison(left, right, right, 0);
  if (left.size() > kMaxRecordedOperand) return;
  CurrentStatement->WhereEqualLeft.push_back(left);
  CurrentStatement->WhereEqualRight.push_back(right);
}

void TqvParser::recordComparison(const std::string& column, const std::string& low, const std::string& high,
                                 uint8_t op) {
  // Only comparisons reduced while the lexer is inside WHERE are candidates.
  if (!Lexer->InWhere) return;
  if (column.size() > kMaxRecordedOperand) return;
  TWhereOptimizeList& list = CurrentStatement->WhereOptimizeList;
  // A lower bound and an upper bound on the same column, matched case-blind, merge into the entry
  // second from the end. That entry takes the new high side as RangeEnd and becomes kind 0, and
  // nothing is added.
  if (list.Count() >= 2) {
    TWhereOptimizeItem* prev = list.Items(list.Count() - 2);
    const bool prevLower = prev->RelOperator == 1 || prev->RelOperator == 2;
    const bool prevUpper = prev->RelOperator == 3 || prev->RelOperator == 4;
    const bool newLower = op == 1 || op == 2;
    const bool newUpper = op == 3 || op == 4;
    if (((prevLower && newUpper) || (prevUpper && newLower)) && os::equalsIgnoringCase(prev->FieldName, column)) {
      prev->RangeEnd = Unquote(high);
      prev->RelOperator = 0;
      return;
    }
  }
  TWhereOptimizeItem* item = list.Add();
  item->FieldName = column;
  item->RangeStart = Unquote(low);
  item->RangeEnd = Unquote(high);
  item->RelOperator = op;
}

void TqvParser::recordAnd(const std::string& left, const std::string& right) {
  TJoinWhereList& list = CurrentStatement->JoinWhereList;
  // The first AND seeds the list with its left side as well; later ones add only their right side,
  // so "a AND b" then "(a AND b) AND c" gives a, b, c.
  if (list.Count() == 0) {
    TJoinWhereItem* first = list.Add();
    first->WhereExpr = left;
    first->Connective = 1;
  }
  TJoinWhereItem* item = list.Add();
  item->WhereExpr = right;
  item->Connective = 1;
}

void TqvParser::addTable(const std::string& name, const std::string* alias, bool isFile) {
  TTableItem* item = CurrentStatement->Tables.Add();
  item->IsFileName = isFile;
  // A file name is passed through stripEnds and, without an alias, is known by its FileTitle. A
  // table name serves as its own alias.
  item->TableName = isFile ? stripEnds(name) : name;
  if (alias != nullptr) item->TableAlias = *alias;
  else item->TableAlias = isFile ? FileTitle(item->TableName) : name;
  CurrentStatement->AddReferencedTable(item->TableName);
}

void TqvParser::joinSide(bool left, const std::string* table, const std::string& field) {
  (left ? JoinScratch.LeftTableNames : JoinScratch.RightTableNames).push_back(table ? *table : std::string());
  (left ? JoinScratch.LeftFieldNames : JoinScratch.RightFieldNames).push_back(field);
}

void TqvParser::addOrderItem(TOrderByList& list, const std::string& text, bool desc) {
  TOrderByItem* item = list.Add();
  int32_t number = 0;
  // A leading digit on a text tryStrToInt accepts marks a 1-based column number, so ORDER BY 2
  // gives ColIndex 1. Anything else is a name with ColIndex -1.
  if (!text.empty() && text[0] >= '0' && text[0] <= '9' && tryStrToInt(text, number)) {
    item->ColIndex = number - 1;
  } else {
    item->ColIndex = -1;
    item->ColName = text;
  }
  item->Desc = desc;
}

TqvParser::ColumnState TqvParser::takeColumnState() {
  ColumnState state{std::move(PendingAlias), std::move(PendingAggregates), CastType, CastSize};
  PendingAlias.clear();
  PendingAggregates.Clear();
  CastType = 0;
  CastSize = 0;
  return state;
}

void TqvParser::beginSubStatement() {
  // The outer column's pending alias, aggregates and cast are saved, so the subquery's own columns
  // start empty. endSubStatement restores them, which means the two calls must pair.
  outerColumns_.push_back(takeColumnState());
  SqlStatement* parent = CurrentStatement;
  // The parent's Subqueries owns the new statement, which becomes current. The TOP values read
  // before it are moved onto it and then cleared.
  parent->Subqueries.push_back(parent->CreateSubStatement(parent));
  CurrentStatement = parent->Subqueries.back().get();
  CurrentStatement->TopKind = SubTop.Kind;
  CurrentStatement->TopFirst = SubTop.First;
  CurrentStatement->TopSecond = SubTop.Second;
  CurrentStatement->TopPercent = SubTop.Percent;
  SubTop = {};
}

void TqvParser::beginUnionStatement() {
  // A new select list: nothing the first select's clauses met is its own.
  takeColumnState();
  SqlStatement* current = CurrentStatement;
  // A UNION branch shares the current statement's parent and is owned by the current statement
  // through UnionAnalyser. The column state discarded above is not restored.
  current->UnionAnalyser = current->CreateSubStatement(current->ParentAnalyser);
  CurrentStatement = current->UnionAnalyser.get();
}

void TqvParser::endSubStatement() {
  if (CurrentStatement->ParentAnalyser != nullptr) CurrentStatement = CurrentStatement->ParentAnalyser;
  if (outerColumns_.empty()) return;
  ColumnState& outer = outerColumns_.back();
  PendingAlias = std::move(outer.PendingAlias);
  PendingAggregates = std::move(outer.PendingAggregates);
  CastType = outer.CastType;
  CastSize = outer.CastSize;
  outerColumns_.pop_back();
}

TInsertItem& TqvParser::insertItem() {
  TInsertList& list = CurrentStatement->InsertList;
  while (list.Count() <= InsertIndex) list.Add();
  return *list.Items(InsertIndex);
}

TCreateTableItem& TqvParser::createItem() {
  TCreateTableList& list = CurrentStatement->CreateTableList;
  while (list.Count() <= TableDefIndex) list.Add();
  return *list.Items(TableDefIndex);
}

TCreateTableItem& TqvParser::alterItem() {
  TCreateTableList& list = CurrentStatement->AlterTableList;
  while (list.Count() <= TableDefIndex) list.Add();
  return *list.Items(TableDefIndex);
}

void TqvParser::startFieldDef(int32_t typeToken, int32_t size) {
  FieldDef = TCreateField();
  FieldDef.DataType = typeToken;
  FieldDef.Size = size;
}

void TqvParser::addCreateColumn(const std::string& name) {
  TCreateTableItem& item = createItem();
  const std::string field = StripBrackets(name);
  // Names are compared case-blind after StripBrackets. Identity is allowed only on the four
  // numeric types checked below.
  for (const auto& existing : item.Fields)
    if (os::equalsIgnoringCase(existing->FieldName, field)) RaiseQueryErrorCode(548);
  if (FieldDef.HasIdentity && FieldDef.DataType != tok::kInt32 && FieldDef.DataType != tok::kInt64 &&
      FieldDef.DataType != tok::kCurrency && FieldDef.DataType != tok::kDouble)
    RaiseQueryError(594, "Column Type incompatible with parameters");
  TCreateField def = FieldDef;
  def.FieldName = field;
  def.ColumnAction = 1;
  item.Fields.AddField(def);
}

void TqvParser::addAlterColumn(const std::string& name, uint8_t action) {
  TCreateTableItem& item = alterItem();
  const std::string field = StripBrackets(name);
  for (const auto& existing : item.Fields)
    if (existing->ColumnAction == action && os::equalsIgnoringCase(existing->FieldName, field)) RaiseQueryErrorCode(548);
  TCreateField def;
  // Action 0 records the name alone, without the definition. A name may not repeat under the same
  // action.
  if (action != 0) def = FieldDef;
  def.FieldName = field;
  def.ColumnAction = action;
  item.Fields.AddField(def);
}

void TqvParser::addPrimaryKeyColumn(const std::string& name) {
  TCreateTableItem& item = createItem();
  const std::string field = StripBrackets(name);
  const bool defined = std::any_of(item.Fields.begin(), item.Fields.end(),
                                   [&](const auto& f) { return os::equalsIgnoringCase(f->FieldName, field); });
  // A key column must already be defined in this table, so the key clause has to follow its
  // columns.
  if (!defined) RaiseQueryErrorCode(549);
  item.PrimaryKeyFields.push_back(field);
}

void TqvParser::finishForeignKey(const std::string& name, const std::string& referencedTable) {
  auto joined = [](const std::vector<std::string>& list) {
    std::string out;
    // Columns are joined with semicolons, so a and b give "a;b". Each foreign key adds one entry
    // to each of the six lists, and then its scratch state is reset.
    for (size_t i = 0; i < list.size(); ++i) out += (i ? ";" : "") + list[i];
    return out;
  };
  TCreateTableItem& item = createItem();
  item.ForeignKeyNames.push_back(name);
  item.ForeignKeyFields.push_back(joined(ForeignKey.KeyColumns));
  item.ReferencedTables.push_back(referencedTable);
  item.ReferencedFields.push_back(joined(ForeignKey.ReferencedColumns));
  item.CascadeOnUpdate.push_back(YesNo(ForeignKey.CascadeOnUpdate));
  item.CascadeOnDelete.push_back(YesNo(ForeignKey.CascadeOnDelete));
  ForeignKey = {};
}

namespace {

// What a byte of an IN list's text costs in all: the value's own string, its
// equality in the rewritten text and that text's parse into nodes (measured:
// about 36 bytes; the statement limits test holds the whole under 48).
constexpr size_t kHeapPerInListByte = 40;

}  // namespace

void TqvParser::addInValue(const std::string& value) {
  // With no current budget nothing is charged; a 9-byte value charges 400 bytes.
  if (StatementMemory* budget = StatementMemory::Current()) budget->Charge((value.size() + 1) * kHeapPerInListByte);
  InValues.push_back(value);
}

std::string TqvParser::inListText(const std::string& tested, bool notIn) {
  std::string parts;
  // Values 1 and 2 tested on x give "( (x = 1) OR (x = 2) )", with "NOT " in front for NOT IN. An
  // empty list gives "(  )".
  for (size_t i = 0; i < InValues.size(); ++i) parts += (i ? " OR " : "") + ("(" + tested + " = " + InValues[i] + ")");
  // Swapping with an empty vector frees the list's storage, not just its elements.
  std::vector<std::string>().swap(InValues);
  return (notIn ? "NOT ( " : "( ") + parts + " )";
}

}  // namespace mxesql
