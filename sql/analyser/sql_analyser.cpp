#include "sql_analyser.h"

#include "column_refs.h"
#include "convert_error.h"
#include "database.h"
#include "errors.h"
#include "os/code_page.h"
#include "process_format.h"

namespace mxesql {
namespace {

constexpr int32_t kErrNotSelect = 505;

}  // namespace

TSqlAnalizer::TSqlAnalizer(TSqlAnalizer* parent, TQuery& query)
    : SqlStatement(parent, &query), parent_(parent), query_(query) {
  lexer_ = std::make_unique<TqvLexer>(query.StatementText, processFormat());
  lexer_->DateFormat = query.DateFormat;
  parser_ = std::make_unique<TqvParser>(this, lexer_.get());
}

TSqlAnalizer::~TSqlAnalizer() {
  // Compiled expressions go before the tables and result set they read.
  WhereParser.reset();
  for (const auto& column : Columns) column->ExprParser.reset();
}

std::unique_ptr<SqlStatement> TSqlAnalizer::CreateSubStatement(SqlStatement* parent) {
  return std::make_unique<TSqlAnalizer>(static_cast<TSqlAnalizer*>(parent), query_);
}

int TSqlAnalizer::Parse() { return parser_->yyparse(); }

std::string TSqlAnalizer::SyntaxErrorDetail() const { return syntaxErrorDetail(*parser_); }

void TSqlAnalizer::Open() {
  if (SqlStatement::StatementKind != 0 && SqlStatement::StatementKind != 4) RaiseQueryErrorCode(kErrNotSelect);
  DoExecute();
}

void TSqlAnalizer::ExecNonQuery() {
  TDatabase& database = *query_.Database;
  switch (SqlStatement::StatementKind) {
    case 5:
      for (const auto& item : CreateTableList) database.CreateTable(*item);
      break;
    case 6:
      for (const auto& item : AlterTableList) database.AlterTable(*item);
      break;
    case 7:
      query_.ExecCreateIndex(query_, IndexUnique, IndexDescending, IndexCaseSensitive, IndexTable, IndexName,
                             IndexColumns);
      break;
    case 8: query_.ExecDropTable(Tables); break;
    case 9: query_.ExecDropIndex(IndexTable, IndexName); break;
    case 10: query_.ExecPack(Tables); break;
    case 11: query_.ExecZap(Tables); break;
    case 12: query_.ExecReindex(Tables); break;
    case 13: query_.ExecBeginTransaction(Tables); break;
    case 14: query_.ExecCommitTransaction(Tables); break;
    case 15: query_.ExecRollbackTransaction(Tables); break;
    case 16:
      query_.ExecCreateDatabase(DatabaseName, DatabaseCollation, DatabasePassword, DatabaseCypher, DatabaseCaseSensitive);
      break;
    case 17: query_.ExecCreateTrigger(Trigger); break;
    case 18: query_.ExecAlterTrigger(Trigger); break;
    case 19: query_.ExecDropTrigger(Trigger); break;
    default: {
      rowsAffected_ = 0;
      // Numbers are written with '.' and ',' while the statement runs.
      FormatSettings settings = processFormat();
      settings.decimalSeparator = '.';
      settings.thousandSeparator = ',';
      FormatOverride separators(settings);
      DoExecute();
      break;
    }
  }
}

TSQLBaseTable* TSqlAnalizer::FindTableByName(const std::string& name) { return mxesql::FindTableByName(*this, name); }

TMemResultSet* TSqlAnalizer::ColumnResultSet() {
  // Join statements read the columns of their rows by qualified name; a
  // statement over one table reads the table.
  return nullptr;
}

bool TSqlAnalizer::IsTableListed(const TSQLBaseTable* table) {
  if (NullRowTables.empty()) return false;
  for (const TSQLBaseTable* t : NullRowTables)
    if (t == table) return true;
  return false;
}

bool TSqlAnalizer::FindUserFunction(const std::string& name, UserFunctionInfo& info) {
  for (int32_t i = 0; i < query_.Functions.GetCount(); ++i) {
    const TExFunctionItem* item = query_.Functions.GetItem(i);
    if (os::equalsIgnoringCase(item->Name, name)) {
      info.ResultType = static_cast<TExprType>(item->ResultType);
      info.MaxLen = item->MaxLen;
      return true;
    }
  }
  return false;
}

bool TSqlAnalizer::AcceptUserFunction(const std::string& name, TParameterList* args) {
  bool accept = true;
  query_.CheckDateFunction(name, args, accept);
  return accept;
}

void TSqlAnalizer::CreateResultSet(std::vector<TSQLBaseTable*> tables) {
  ResultSet = std::make_unique<TMemResultSet>(std::move(tables));
}

StatementFactory AnalyserStatementFactory() {
  return [](TQuery& query) -> std::unique_ptr<TStatement> { return std::make_unique<TSqlAnalizer>(nullptr, query); };
}

}  // namespace mxesql
