// The SQL engine's query: its SQL text, parameters, user functions and the
// settings of its database. It runs the text statement by statement, keeps
// the result set of the last SELECT with a cursor over it, and offers the
// hooks (opening tables, PACK, CREATE DATABASE ...) that a subclass fills in
// for a table store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "expr_scope.h"
#include "params.h"
#include "result_set.h"
#include "statement.h"
#include "statement_copy.h"
#include "statement_memory.h"
#include "statement_model.h"

namespace mxesql {

class TDatabase;
class TKdbTableLinkList;
class TParameterList;

struct TExFunctionItem {
  std::string Name;
  uint8_t ResultType = 0;
  int32_t MaxLen = 0;
  // A previous type other than string gives MaxLen 10; a new type other than
  // string then gives MaxLen 0.
  void SetResultType(uint8_t type);
};

class TExFunctions {
 public:
  TExFunctionItem* Add();
  TExFunctionItem* GetItem(int32_t i) const { return items_.at(static_cast<size_t>(i)).get(); }
  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TExFunctionItem>> items_;
};

class TQuery : public SqlQueryContext {
 public:
  explicit TQuery(TDatabase* database);
  virtual ~TQuery();
  TQuery(const TQuery&) = delete;
  TQuery& operator=(const TQuery&) = delete;

  // Statement hooks; the base does nothing in them, except a rollback.
  virtual void ExecCreateDatabase(const std::string&, const std::string&, const std::string&, const std::string&, bool) {}
  virtual void ExecCreateIndex(TQuery&, bool, bool, bool, const std::string&, const std::string&,
                               const std::vector<std::string>&) {}
  virtual void ExecDropIndex(const std::string&, const std::string&) {}
  virtual void ExecPack(TTableList&) {}
  virtual void ExecZap(TTableList&) {}
  virtual void ExecReindex(TTableList&) {}
  virtual void ExecBeginTransaction(TTableList&) {}
  virtual void ExecCommitTransaction(TTableList&) {}
  // Every change is written to the tables when it is made, so there is
  // nothing a rollback could undo: it fails instead of reporting success.
  virtual void ExecRollbackTransaction(TTableList&);
  virtual void ExecDropTable(TTableList&) {}
  virtual void ExecCreateTrigger(const TTrigger&) {}
  virtual void ExecAlterTrigger(const TTrigger&) {}
  virtual void ExecDropTrigger(const TTrigger&) {}
  virtual std::unique_ptr<TSQLBaseTable> CreateTable(const std::string& fileName, bool exclusive, bool readOnly) = 0;
  virtual std::unique_ptr<TSQLBaseTable> OpenTableEx(const std::string& fileName, uint8_t tableType, bool exclusive,
                                                     bool readOnly, bool translate, uint8_t commitLevel,
                                                     const std::string& password, const std::string& extraIndexes) = 0;
  // The record-format letter of result column `column` (0-based).
  virtual char GetFieldTypeChar(int32_t column) = 0;
  // While the statements of a text run, the table store's own display of its
  // reports is muted: they reach the failing statement's error text instead.
  // Mute returns what Restore puts back.
  virtual int32_t MuteStoreReports() { return 0; }
  virtual void RestoreStoreReports(int32_t) {}
  virtual void OpenInsertTables(TInsertList&) {}
  virtual void OpenTables(TTableList&) {}
  // The table a statement writes rows into by name (SELECT ... INTO), opened
  // as a FROM table would be; null when there is no such table.
  virtual TSQLBaseTable* OpenTargetTable(const std::string&) { return nullptr; }

  void SetTableList(const std::string& text) { TableList = text; }
  // Runs the SQL text; see the query's contract on statements and results.
  void Execute(bool forOpen);
  // Open and ExecSQL apply the database's settings, then run the text, Open
  // for a result. The engine holds one set of settings for the whole process:
  // a statement that ran without applying its own would run under those of
  // whichever connection ran last, hiding or changing deleted records.
  void Open();
  void ExecSQL();
  void Close() { CloseCursor(); }
  void CloseCursor();
  void InitCursor();
  void First();
  void Next();
  void MoveBy(int32_t n);
  bool Eof() const { return Current >= EofMark; }
  int32_t GetRecNo() const { return Current; }

  // Values of column `column` (0-based) in the current row.
  std::string GetFieldString(int32_t column);
  int32_t GetFieldInteger(int32_t column);
  int64_t GetFieldLargeInt(int32_t column);
  double GetFieldFloat(int32_t column);
  bool GetFieldBoolean(int32_t column);
  int64_t GetFieldCurrency(int32_t column);
  TGuid GetFieldGuid(int32_t column);
  int64_t GetFieldTicks(int32_t column);
  bool GetFieldIsNull(int32_t column);
  TqvField* Column(int32_t column) const;

  // The blob of column `column` in the current row, read from its source record.
  int32_t GetBlobSize(int32_t column);
  void ReadBlob(int32_t column, std::string& stream);

  TKdbParam* ParamByName(const std::string& name) { return Params.ParamByName(name); }
  // Whether the user function takes the arguments (DTOC a float, CTOD and STOD a text).
  void CheckDateFunction(const std::string& name, TParameterList* args, bool& accept);
  // The value of user function `name` over the arguments.
  UserValue EvaluateUserFunction(const std::string& name, TParameterList* args);
  // Makes the rows of a FROM subquery a read-only table among this query's
  // table links, named qvTable and a free number, linked under `alias` (the
  // table's own name when `alias` is empty, and `alias` then becomes it). The
  // table lives until this query runs its next statement or closes; returns
  // it, not yet active.
  TSQLBaseTable* AddSubqueryTable(std::unique_ptr<TResultSet> rows, std::string& alias);
  // The passwords that messages about this query must not show.
  std::vector<std::string> Secrets() const;

  int32_t ConnectionNumber = 0;
  uint8_t CommitLevel = 1;
  bool CaseSensitive = false;
  int32_t Handle = 0;
  uint8_t TableType = 0;
  std::string DefaultPassword;
  bool DefaultTranslate = false;
  std::string DefaultFolder;
  int32_t ConnectionHandle = 0;
  std::string Name;
  TExFunctions Functions;
  std::unique_ptr<TMemResultSet> ResultSet;
  int32_t RecordCount = 0, Current = 0, BofMark = 0, EofMark = 0, FirstRow = 1, LastRow = 0;
  bool Active = false;
  bool ReadOnly = false;
  bool Exclusive = false;
  std::string StatementText;
  bool MemorySorting = true;
  int32_t MapSize = 2000000;
  // Bytes of rows one statement may hold (0: no bound); past it the statement
  // ends with error 156.
  uint64_t MemoryLimit = kDefaultStatementMemoryLimit;
  std::string DateFormat = "m/d/yyyy";
  int32_t RowLimit = 0;
  uint8_t StatementKind = 0;
  std::vector<std::string> SQL;
  int32_t RowsAffected = 0;
  TDatabase* Database;
  TKdbTableLinkList* LinkList;
  std::string DatabaseName;
  std::string TableList;
  std::string BlobStream;
  TKdbParams Params;
  // The parsed model of the last statement text run again and again.
  ParsedStatementCache ParsedStatements;
};

// The process-wide statement counter, raised by every statement a query starts.
int32_t CurrentStatementNumber();

}  // namespace mxesql
