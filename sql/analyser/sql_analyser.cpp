#include "sql_analyser.h"

#include <atomic>

#include "column_refs.h"
#include "convert_error.h"
#include "database.h"
#include "errors.h"
#include "number_text.h"
#include "os/code_page.h"
#include "process_format.h"
#include "statement_memory.h"
#include "subquery_predicate.h"
#include "subquery_value.h"

namespace mxesql {
namespace {

constexpr int32_t kErrNotSelect = 505;

// Freed statement blocks, enough for a statement with a few subqueries or
// a few threads' statements at once. Process-wide rather than per thread: a
// thread's own store would be destroyed at thread exit, after the library
// may have been unloaded. What the store holds when the library goes is freed.
class RecycledBlocks {
 public:
  ~RecycledBlocks() {
    for (auto& slot : slots_)
      if (void* block = slot.exchange(nullptr)) ::operator delete(block);
  }
  void* take() {
    for (auto& slot : slots_)
      if (slot.load(std::memory_order_relaxed) != nullptr)
        if (void* block = slot.exchange(nullptr, std::memory_order_acquire)) return block;
    return nullptr;
  }
  bool keep(void* block) {
    for (auto& slot : slots_) {
      void* empty = nullptr;
      if (slot.compare_exchange_strong(empty, block, std::memory_order_release, std::memory_order_relaxed)) return true;
    }
    return false;
  }

 private:
  std::atomic<void*> slots_[4] = {};
};
RecycledBlocks recycledBlocks;

}  // namespace

void* TSqlAnalizer::operator new(std::size_t size) {
  if (size == sizeof(TSqlAnalizer))
    if (void* block = recycledBlocks.take()) return block;
  return ::operator new(size);
}

void TSqlAnalizer::operator delete(void* block, std::size_t size) noexcept {
  if (size == sizeof(TSqlAnalizer) && recycledBlocks.keep(block)) return;
  ::operator delete(block);
}

TSqlAnalizer::TSqlAnalizer(TSqlAnalizer* parent, TQuery& query)
    : SqlStatement(parent, &query), parent_(parent), query_(query) {
  NoNullRows = true;  // NullRowTables starts empty
}

TSqlAnalizer::~TSqlAnalizer() {
  // Compiled expressions go before the tables and result sets they read.
  WhereParser.reset();
  for (const auto& column : Columns) column->ExprParser.reset();
  for (const auto& join : JoinOnList) join->JoinExprParser.reset();
  for (const auto& item : UpdateList) item->ColExprParser.reset();
  for (const auto& item : InsertList) item->ExprParsers.clear();
  levels_.clear();
}

std::unique_ptr<SqlStatement> TSqlAnalizer::CreateSubStatement(SqlStatement* parent) {
  return std::make_unique<TSqlAnalizer>(static_cast<TSqlAnalizer*>(parent), query_);
}

int TSqlAnalizer::Parse() {
  // A sub-statement is parsed by its enclosing statement's parser; only the
  // query's own statements are parsed (or copied) here.
  ParsedStatementCache& cache = query_.ParsedStatements;
  const FormatSettings& format = processFormat();
  const bool own = parent_ == nullptr;
  // The parse charges an IN list's values to the statement's memory; a copy
  // is charged what its parse was, and fails where the parse would have.
  StatementMemory* budget = StatementMemory::Current();
  if (own) {
    if (const SqlStatement* parsed = cache.Find(query_.StatementText, format, query_.DateFormat, query_.BooleanMarkers)) {
      if (budget != nullptr && cache.ChargedBytes() > 0) budget->Charge(cache.ChargedBytes());
      if (CopyParsedStatement(*parsed, *this)) {
        copiedFrom_ = parsed;
        return 0;
      }
    }
  }
  const uint64_t usedBefore = budget != nullptr ? budget->Used() : 0;
  lexer_ = std::make_unique<TqvLexer>(query_.StatementText, format);
  lexer_->DateFormat = query_.DateFormat;
  parser_ = std::make_unique<TqvParser>(this, lexer_.get());
  int result = 1;
  try {
    result = parser_->yyparse();
  } catch (...) {
    if (own) cache.Forget();
    throw;
  }
  if (own) {
    if (result == 0)
      cache.Parsed(query_.StatementText, format, query_.DateFormat, query_.BooleanMarkers, *this,
                   budget != nullptr ? budget->Used() - usedBefore : 0);
    else cache.Forget();
  }
  return result;
}

std::string TSqlAnalizer::SyntaxErrorDetail() const { return syntaxErrorDetail(*parser_); }

void TSqlAnalizer::Open() {
  if (SqlStatement::StatementKind != 0 && SqlStatement::StatementKind != 4) RaiseQueryErrorCode(kErrNotSelect);
  DoExecute();
  copyIntoTable();
  applyRowLimit();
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
      if (SqlStatement::StatementKind == 0 || SqlStatement::StatementKind == 4) {
        copyIntoTable();
        applyRowLimit();
      }
      break;
    }
  }
}

TSQLBaseTable* TSqlAnalizer::FindTableByName(const std::string& name) { return mxesql::FindTableByName(*this, name); }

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

std::unique_ptr<TExpression> TSqlAnalizer::BoundValue(const std::string& qualifier, const std::string& name) {
  // Every column a statement names is asked for here; only the three
  // qualifiers below bind a value, by the number that is its name, and each
  // of them starts with a brace.
  static_assert(kSubqueryQualifier[0] == '{' && kAggregateQualifier[0] == '{' && kSubqueryRowsQualifier[0] == '{');
  if (qualifier.empty() || qualifier[0] != '{') return nullptr;
  int32_t index = -1;
  if (!tryStrToInt(name, index) || index < 0) return nullptr;
  const auto at = static_cast<size_t>(index);
  if (qualifier == kSubqueryQualifier) {
    // Only the column being compiled refers to its subqueries by number.
    if (compiling_ == nullptr || at >= compiling_->Subqueries.size()) return nullptr;
    auto* subquery = static_cast<TSqlAnalizer*>(compiling_->Subqueries[at].get());
    return std::make_unique<TSubqueryValueExpr>(subquery->ResultSet.get(), &ResultSet);
  }
  if (qualifier == kAggregateQualifier) {
    if (compiling_ == nullptr || index >= compiling_->Aggregates.Count()) return nullptr;
    const auto found = aggregateValues_.find(compiling_->Aggregates.Items(index));
    if (found == aggregateValues_.end()) return nullptr;
    return std::make_unique<TAggregateValueExpr>(found->second.get());
  }
  if (qualifier == kSubqueryRowsQualifier) {
    if (at >= Subqueries.size()) return nullptr;
    const size_t first = firstPredicateSubquery();
    if (at < first || at - first >= SubqueryKinds.size()) return nullptr;
    auto* subquery = static_cast<TSqlAnalizer*>(Subqueries[at].get());
    const auto kind = static_cast<SubqueryKind>(SubqueryKinds[at - first]);
    return std::make_unique<TSubqueryRowsExpr>(subquery->ResultSet.get(), kind);
  }
  return nullptr;
}

size_t TSqlAnalizer::firstPredicateSubquery() const {
  // A FROM subquery is parsed before the WHERE clause, so it comes first.
  return FromSubquery ? 1 : 0;
}

bool TSqlAnalizer::isUpdateFromSubquery() const {
  return SqlStatement::StatementKind == 1 && Subqueries.size() == 1 && SubqueryKinds.empty();
}

void TSqlAnalizer::CreateResultSet(std::vector<TSQLBaseTable*> tables) {
  ResultSet = std::make_unique<TMemResultSet>(std::move(tables));
}

StatementFactory AnalyserStatementFactory() {
  return [](TQuery& query) -> std::unique_ptr<TStatement> { return std::make_unique<TSqlAnalizer>(nullptr, query); };
}

}  // namespace mxesql
