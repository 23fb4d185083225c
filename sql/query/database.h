// A database is a folder of tables. It applies the engine-wide settings,
// opens and closes engine tables for its queries, creates tables for CREATE
// TABLE, and keeps its queries and the open tables they share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "statement.h"
#include "table_links.h"
#include "table_store.h"

namespace mxesql {

class TQuery;
struct TCreateTableItem;

class TDatabase : public TTableStore {
 public:
  TDatabase(int32_t handle, uint8_t tableType);
  ~TDatabase() override;
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  // Stores the settings and the process-wide case flag; the connection number.
  virtual int32_t Connect(const std::string& databaseName, bool exclusive, bool readOnly, const std::string& password,
                          bool caseSensitive);
  // Closes the queries and the shared tables.
  virtual void Disconnect();
  virtual std::unique_ptr<TQuery> CreateQuery() = 0;
  virtual void CreateTable(const TCreateTableItem& item) = 0;
  virtual void AlterTable(const TCreateTableItem& item) = 0;
  // The engine-wide settings that every query applies before it opens.
  virtual void ApplySettings() {}
  // True when the tables' texts are converted between code pages as they are read.
  virtual bool TextTranslated() const { return false; }
  std::string DirectoryName() const override { return DatabaseName; }

  // Connects; true when it gave a connection number.
  bool Open(const std::string& databaseName, bool exclusive, bool readOnly, const std::string& password);
  TQuery* AddQuery();
  void CloseQueries();
  void CloseLinkedTables();
  void FreeLinkedTables();
  void FreeQueries();
  // The query whose handle is `handle`, or null.
  TQuery* FindQuery(int32_t handle) const;
  // Frees the query with that handle and empties its slot.
  void RemoveQuery(int32_t handle);

  TKdbTableLinkList LinkList;
  int32_t ConnectionNumber = 0;
  int32_t Handle;
  std::vector<std::unique_ptr<TQuery>> QueryList;  // a freed query leaves an empty slot
  std::string DatabaseName;
  bool ReadOnly = false;
  bool Exclusive = false;
  bool CaseSensitive = false;
  std::string Password;
  uint8_t TableType;
  // How this database's queries run their statements.
  StatementFactory Statements;

 protected:
  // Frees the shared tables and the queries; a table that cannot be closed is forgotten.
  void releaseAll() noexcept;
};

class TMxeDatabase : public TDatabase {
 public:
  TMxeDatabase(int32_t handle, uint8_t tableType, std::string tableList, bool translate, bool deleted, bool century,
               std::string password, std::string dateFormat, int32_t memoBlockSize, int32_t commitLevel);
  ~TMxeDatabase() override;

  // Loads the core engine once, installs this library's engine error
  // function and connects case-sensitively. Raises when the engine cannot be loaded.
  int32_t Connect(const std::string& databaseName, bool exclusive, bool readOnly, const std::string& password,
                  bool caseSensitive) override;
  void Disconnect() override;
  std::unique_ptr<TQuery> CreateQuery() override;
  int32_t OpenTable(TSQLBaseTable& table, const std::string& fileName, int32_t mode) override;
  void CloseTable(TSQLBaseTable& table) override;
  void CreateTable(const TCreateTableItem& item) override;
  void AlterTable(const TCreateTableItem& item) override;
  void ApplySettings() override;
  bool TextTranslated() const override { return Translate; }

  std::vector<TSQLBaseTable*> Tables;  // open engine tables, not owned; closed ones leave null
  std::string TableList;
  std::string DateFormat;
  bool Translate;
  bool Deleted;
  bool Century;
  int32_t MemoBlockSize;
  int32_t CommitLevel;
};

// The engine alias of a table file: the name without folder, upper-cased, cut
// before its first '.' and to 8 characters, every character but A-Z made
// '_', then numbered while an open table has it.
std::string MakeAlias(const std::string& fileName);

// Installs this library's engine error function (once per process).
void InstallEngineErrorFunction();

}  // namespace mxesql
