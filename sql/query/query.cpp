/*
 * Runs a caller's SQL text one statement at a time and keeps a cursor over the last statement's
 * rows. Open and ExecSQL first apply the database's engine-wide settings, then Execute joins the
 * SQL lines with CRLF, splits the text at each ';' that ends a line, and parses every piece
 * through the database's statement factory. The cursor fields (Current, BofMark, EofMark,
 * FirstRow, LastRow) bracket rows 1 to RecordCount, and the column readers position the result set
 * through them. The query shares its database's table links, where its subquery tables live until
 * the next statement, CloseCursor or its destruction.
 */
#include "query.h"

#include <cmath>

#include "convert_error.h"
#include "database.h"
#include "errors.h"
#include "expression.h"
#include "number_range.h"
#include "number_text.h"
#include "os/code_page.h"
#include "sql_memory_table.h"
#include "sql_utils.h"
#include "table_definitions.h"

namespace mxesql {
namespace {

constexpr int32_t kErrTransaction = 168;
constexpr int32_t kErrEmptyStatement = 509, kErrReadOnly = 612, kErrNoResultSet = 589;
constexpr int32_t kErrSyntax = 573, kErrOpen = 610;
// Query numbers wrap back to 1 once they pass this.
constexpr int32_t kMaxCounter = 2147483638;

int32_t& statementCounter() {
  static int32_t counter = 0;
  return counter;
}

int32_t nextQueryNumber() {
  static int32_t counter = 0;
  if (++counter > kMaxCounter) counter = 1;
  return counter;
}

// The text without leading and trailing control characters and blanks: the
// trailing ones are cut off in place and the text is taken over unless it has
// leading ones, so that a statement's text is not copied once more.
std::string takeTrimmed(std::string& text) {
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  text.resize(end);
  if (text.empty() || static_cast<unsigned char>(text.front()) > ' ') return std::move(text);
  return trimBlanks(text);
}

// The next statement of `rest`: up to and including a ';' that ends a line
// (followed by CR, or by LF alone as Linux texts end lines); otherwise all of it.
std::string splitStatement(std::string& rest, bool& last) {
  // The ';' are looked for alone: most texts have none.
  for (size_t i = rest.find(';'); i != std::string::npos && i + 1 < rest.size(); i = rest.find(';', i + 1)) {
    // Only a ';' followed by a line end splits, so "SELECT ';'" stays whole. "A;\r\nB" gives "A;"
    // and leaves "\r\nB", which is then trimmed to "B" as the last statement.
    if (rest[i + 1] == '\r' || rest[i + 1] == '\n') {
      std::string statement = rest.substr(0, i + 1);
      rest.erase(0, i + 1);
      last = false;
      return statement;
    }
  }
  std::string statement = takeTrimmed(rest);
  rest.clear();
  last = true;
  return statement;
}

// Ticks (100 ns since 0001-01-01) of a date-time value; a value whose ticks
// do not fit 64 bits (some 29,000 years from the year 1) is refused as an
// overflow.
int64_t ticksOf(double value) {
  // Days times 86,400,000 give milliseconds; 1.5 days is 129,600,000 ms, then ×10,000 ticks plus
  // the offset, both checked against overflow.
  int64_t m = RoundedInt64(value * 86400000.0);
  if (((m % 1000) + 1000) % 1000 > 500) m += 1;
  return CheckedSum(CheckedProduct(m, 10000), 599264352000000000LL);
}

}  // namespace

int32_t CurrentStatementNumber() { return statementCounter(); }

// A change from a nonzero type to type 0 leaves MaxLen at 10; any nonzero type sets it to 0.
void TExFunctionItem::SetResultType(uint8_t type) {
  if (ResultType != 0) MaxLen = 10;
  ResultType = type;
  if (type != 0) MaxLen = 0;
}

TExFunctionItem* TExFunctions::Add() {
  items_.push_back(std::make_unique<TExFunctionItem>());
  return items_.back().get();
}

// The connection's settings are copied now, so later changes to the database do not reach this
// query.
TQuery::TQuery(TDatabase* database)
    : ConnectionNumber(database->ConnectionNumber),
      CaseSensitive(database->CaseSensitive),
      TableType(database->TableType),
      ConnectionHandle(database->Handle),
      ReadOnly(database->ReadOnly),
      Exclusive(database->Exclusive),
      Database(database),
      LinkList(&database->LinkList),
      DatabaseName(database->DatabaseName) {
  // These three names are vetted by CheckDateFunction and computed by EvaluateUserFunction.
  const std::pair<const char*, uint8_t> kFunctions[] = {{"DTOC", 0}, {"CTOD", 2}, {"STOD", 2}};
  for (const auto& [name, type] : kFunctions) {
    TExFunctionItem* item = Functions.Add();
    item->Name = name;
    item->SetResultType(type);
  }
  Name = "VantorQuery_" + std::to_string(nextQueryNumber());
}

// The tables of this query's FROM subqueries go with it.
TQuery::~TQuery() { LinkList->ReleaseStatementRows(*this); }

void TQuery::ExecRollbackTransaction(TTableList&) {
  RaiseQueryError(kErrTransaction, "ROLLBACK cannot undo changes: every statement writes to the tables at once");
}

void TQuery::CloseCursor() {
  ResultSet.reset();
  LinkList->ReleaseStatementRows(*this);
  RecordCount = 0;
  Current = 0;
  BofMark = 0;
  EofMark = 0;
  // FirstRow 1 with LastRow 0 is the empty range.
  FirstRow = 1;
  LastRow = 0;
  Active = false;
}

void TQuery::InitCursor() {
  RecordCount = ResultSet ? ResultSet->GetRecordCount() : 0;
  FirstRow = 1;
  LastRow = RecordCount;
  BofMark = 0;
  // The marks sit just outside the rows: 3 rows give BofMark 0 and EofMark 4. With no rows,
  // Current 1 already equals EofMark.
  EofMark = RecordCount + 1;
  if (RecordCount > 0) ResultSet->SetRecNo(1);
  Current = 1;
  Active = ResultSet != nullptr;
}

void TQuery::First() {
  Current = FirstRow;
  if (ResultSet && ResultSet->GetRecordCount() > 0) ResultSet->SetRecNo(1);
}

void TQuery::Next() {
  ++Current;
  // Stepping onto EofMark leaves the result set on its last row.
  if (Current < EofMark && ResultSet) ResultSet->SetRecNo(Current);
}

void TQuery::MoveBy(int32_t n) {
  Current += n;
  if (!ResultSet) return;
  // Past a mark the result set is clamped to the first or last row: with 3 rows, Current 2 and
  // MoveBy(5), Current becomes 7 and row 3 is selected. Landing exactly on a mark moves nothing.
  if (BofMark < Current && Current < EofMark) ResultSet->SetRecNo(Current);
  else if (Current < BofMark) ResultSet->SetRecNo(FirstRow);
  else if (Current > EofMark) ResultSet->SetRecNo(LastRow);
}

void TQuery::Open() {
  Database->ApplySettings();
  Execute(true);
}

void TQuery::ExecSQL() {
  Database->ApplySettings();
  Execute(false);
}

void TQuery::Execute(bool forOpen) {
  std::string joined;
  size_t length = 0;
  // Two bytes per line are reserved for the CRLF appended below.
  for (const std::string& line : SQL) length += line.size() + 2;
  joined.reserve(length);
  for (const std::string& line : SQL) joined.append(line).append("\r\n");
  std::string rest = takeTrimmed(joined);
  // The guards undo their work even when a statement raises; they are destroyed in reverse order,
  // so the filters are lifted before the report level is restored.
  struct MutedReports {
    TQuery& query;
    int32_t previous;
    ~MutedReports() {
      try {
        query.RestoreStoreReports(previous);
      } catch (...) {
        // A display that cannot be restored stays muted; no report is lost by it.
      }
    }
  } muted{*this, MuteStoreReports()};
  struct CancelFilters {
    TKdbTableLinkList* links;
    ~CancelFilters() {
      for (int32_t i = 0; i < links->GetCount(); ++i) {
        try {
          if (TSQLBaseTable* table = links->GetItem(i)->Table.get()) table->CancelWhereFilter(false);
        } catch (...) {
          // A table that cannot lift its filter keeps it; the next reset lifts it.
        }
      }
    }
  } cancel{LinkList};
  // This raises after the guards exist, so they still run.
  if (rest.empty()) RaiseQueryErrorCode(kErrEmptyStatement);
  try {
    bool last = false;
    while (!last) {
      // Counted once per statement; CurrentStatementNumber reads it.
      ++statementCounter();
      std::string statement = splitStatement(rest, last);
      // The blank remainder after a final ";\r\n" ends the loop, so "A;\r\n" runs one statement.
      if (isBlank(statement)) break;
      ResultSet.reset();
      // The previous statement's rows and its subquery tables are freed before the next one
      // parses.
      LinkList->ReleaseStatementRows(*this);
      const StatementMemoryScope memory(MemoryLimit);
      StatementText = std::move(statement);
      std::unique_ptr<TStatement> analyser = Database->Statements(*this);
      if (analyser->Parse() != 0) RaiseQueryError(kErrSyntax, analyser->SyntaxErrorDetail());
      StatementKind = analyser->StatementKind();
      // Only kinds 0 and 4 produce rows; every other kind is a change and is refused on a
      // read-only connection.
      if (StatementKind != 0 && StatementKind != 4) {
        if (ReadOnly) RaiseQueryErrorCode(kErrReadOnly);
        analyser->ExecNonQuery();
        // The change has already been written when Open raises 589 for a last statement that gives
        // no rows.
        if (last && forOpen) RaiseQueryErrorCode(kErrNoResultSet);
        RowsAffected = analyser->RowsAffected();
      } else {
        RowsAffected = 0;
        analyser->Open();
        ResultSet = analyser->TakeResultSet();
        if (ResultSet) ResultSet->SettleLayout();
        // Only the last statement's rows set up the cursor; earlier result sets are freed by the
        // next pass.
        if (last) InitCursor();
        RowsAffected = ResultSet ? ResultSet->GetRecordCount() : 0;
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of memory passes unchanged; any other standard exception becomes error 610 with its
    // text.
    throw;
  } catch (const std::exception& failure) {
    ResultSet.reset();
    RaiseQueryError(kErrOpen, failure.what());
  }
}

// Columns are counted from 0, while the message shows them counted from 1.
TqvField* TQuery::Column(int32_t column) const {
  if (!ResultSet || column < 0 || column >= ResultSet->Fields.Count())
    throw EGeneralError("Invalid column number " + std::to_string(column + 1));
  return ResultSet->Fields.Items(column);
}

std::string TQuery::GetFieldString(int32_t column) { return Column(column)->GetAsString(); }
int32_t TQuery::GetFieldInteger(int32_t column) { return Column(column)->GetAsInteger(); }
int64_t TQuery::GetFieldLargeInt(int32_t column) { return Column(column)->GetAsLargeInt(); }
double TQuery::GetFieldFloat(int32_t column) { return Column(column)->GetAsFloat(); }
bool TQuery::GetFieldBoolean(int32_t column) { return Column(column)->GetAsBoolean(); }
int64_t TQuery::GetFieldCurrency(int32_t column) { return Column(column)->GetAsCurrency(); }
TGuid TQuery::GetFieldGuid(int32_t column) { return Column(column)->GetAsGuid(); }
int64_t TQuery::GetFieldTicks(int32_t column) { return ticksOf(Column(column)->GetAsFloat()); }
bool TQuery::GetFieldIsNull(int32_t column) { return Column(column)->GetIsNull(); }

// The result-set field holds the source record number, so the source table is moved there before
// its blob is measured. With no current row or no source table, the size is 0.
int32_t TQuery::GetBlobSize(int32_t column) {
  if (Current <= 0 || !ResultSet) return 0;
  ResultSet->SetRecNo(Current);
  TqvField* field = Column(column);
  if (field->SourceTable == nullptr || field->GetIsNull()) return 0;
  field->SourceTable->SetRecNo(field->GetAsInteger());
  return field->SourceTable->GetBlobSize(field->SourceFieldIndex);
}

void TQuery::ReadBlob(int32_t column, std::string& stream) {
  stream.clear();
  if (Current <= 0 || !ResultSet) return;
  ResultSet->SetRecNo(Current);
  TqvField* field = Column(column);
  if (field->SourceTable == nullptr || field->GetIsNull()) return;
  field->SourceTable->SetRecNo(field->GetAsInteger());
  field->SourceTable->ReadBlob(field->SourceFieldIndex, stream);
}

// Only clears `accept`, for a wrong count or argument type; it never sets it, and other names are
// left alone.
void TQuery::CheckDateFunction(const std::string& name, TParameterList* args, bool& accept) {
  const int32_t count = args ? args->Count() : 0;
  if (os::equalsIgnoringCase(name, "DTOC")) {
    if (count != 1 || args->GetExprType(0) != ttFloat) accept = false;
  } else if (os::equalsIgnoringCase(name, "CTOD") || os::equalsIgnoringCase(name, "STOD")) {
    if (count != 1 || args->GetExprType(0) != ttString) accept = false;
  }
}

UserValue TQuery::EvaluateUserFunction(const std::string& name, TParameterList* args) {
  UserValue result;
  // With no arguments the default value is returned.
  if (args == nullptr || args->Count() == 0) return result;
  if (os::equalsIgnoringCase(name, "DTOC")) {
    result.kind = UserValue::Number;
    // DTOC passes the number through unchanged and CTOD passes the text through unchanged; only
    // STOD converts.
    result.number = args->AsFloat(0);
  } else if (os::equalsIgnoringCase(name, "CTOD")) {
    result.kind = UserValue::Text;
    result.text = args->AsString(0);
  } else if (os::equalsIgnoringCase(name, "STOD")) {
    result.kind = UserValue::Number;
    result.number = StodDate(args->AsString(0));
  }
  return result;
}

TSQLBaseTable* TQuery::AddSubqueryTable(std::unique_ptr<TResultSet> rows, std::string& alias) {
  const std::string name = LinkList->FreeRowTableName();
  // An unnamed subquery is known by its table's name.
  if (alias.empty()) alias = name;
  return LinkList->AddStatementRows(*this, std::make_unique<TSQLMemoryTable>(Database, name, std::move(rows)), alias);
}

// Collects the passwords this query could reveal: from the statement text and each SQL line, the
// table list's definitions, the database and the default password. Duplicates are kept.
std::vector<std::string> TQuery::Secrets() const {
  std::vector<std::string> secrets = StatementSecrets(StatementText);
  for (const std::string& line : SQL)
    for (std::string& s : StatementSecrets(line)) secrets.push_back(std::move(s));
  TVantorInLineDef defs;
  try {
    ParseTableList(TableList, defs);
  } catch (...) {
    // A table list that cannot be read names no password either.
  }
  for (const auto& def : defs)
    if (!def.Password.empty()) secrets.push_back(def.Password);
  if (!Database->Password.empty()) secrets.push_back(Database->Password);
  if (!DefaultPassword.empty()) secrets.push_back(DefaultPassword);
  return secrets;
}

}  // namespace mxesql
