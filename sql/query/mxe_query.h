// The query over engine tables: it opens the tables a statement names, with
// the options of the statement's inline definitions or of the caller's table
// list, shares them through the database's table links, runs PACK, ZAP and
// REINDEX through the engine, creates folders for CREATE DATABASE and gives
// each result column its record-format letter.
#pragma once

#include "query.h"
#include "table_definitions.h"

namespace mxesql {

class TMxeDatabase;

class TMxeQuery : public TQuery {
 public:
  explicit TMxeQuery(TMxeDatabase* database);

  void ExecCreateDatabase(const std::string& databaseName, const std::string& collation, const std::string& password,
                          const std::string& cypher, bool caseSensitive) override;
  void ExecPack(TTableList& tables) override;
  void ExecZap(TTableList& tables) override;
  void ExecReindex(TTableList& tables) override;
  std::unique_ptr<TSQLBaseTable> CreateTable(const std::string& fileName, bool exclusive, bool readOnly) override;
  std::unique_ptr<TSQLBaseTable> OpenTableEx(const std::string& fileName, uint8_t tableType, bool exclusive,
                                             bool readOnly, bool translate, uint8_t commitLevel,
                                             const std::string& password, const std::string& extraIndexes) override;
  char GetFieldTypeChar(int32_t column) override;
  int32_t MuteStoreReports() override;
  void RestoreStoreReports(int32_t level) override;
  void OpenInsertTables(TInsertList& inserts) override;
  void OpenTables(TTableList& tables) override;
  TSQLBaseTable* OpenTargetTable(const std::string& name) override;

  void LoadInlineDefs(TVantorInLineDef& defs) { ParseInlineTables(StatementText, defs); }

 private:
  // The inline definitions of the statement, then those of the table list.
  TVantorInLineDef definitions();
  // Opens the table of one FROM or INSERT item. A file that does not exist
  // raises 526, or gives null unless `mustExist`.
  TSQLBaseTable* openNamedTable(const std::string& name, const std::string& alias, bool isFileName,
                                const TVantorInLineDef& defs, bool mustExist);
  void runOnTables(TTableList& tables, int32_t error, const char* statement, int16_t (*operation)());
};

}  // namespace mxesql
