// The tables a database has opened for its queries. A table is opened once
// per database and handed to later statements and other queries of the same
// database; a second mention of the same file within one statement (a
// self-join) gets a table of its own, which the next runs of the statement
// take again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql_base_table.h"

namespace mxesql {

class TQuery;
class TKdbTableLinkList;

struct TKdbTableLink {
  TKdbTableLinkList* Owner = nullptr;
  std::unique_ptr<TSQLBaseTable> Table;
  std::string Name;  // the alias under which the table was last requested
  int32_t QueryHandle = -1;
  int32_t StatementNo = -1;
  // The query whose FROM subquery made this table of its rows, or null: the
  // table lives until that query runs its next statement or closes, as the
  // query's result may read it till then.
  const TQuery* RowsOf = nullptr;

  void SetName(const std::string& name) { Name = name; }
  void SetTable(std::unique_ptr<TSQLBaseTable> table) { Table = std::move(table); }
  // The table's file name without folder; empty without a table.
  std::string GetTableName() const;
  // The table's file with its folder; empty without a table.
  std::string GetTablePath() const;
  // True when the table's file with its folder is `path`; compared in its
  // two parts, as every statement asks it for each of its tables.
  bool HasTablePath(const std::string& path) const;
};

class TKdbTableLinkList {
 public:
  TKdbTableLink* Add();
  void Clear() { links_.clear(); }
  int32_t GetCount() const { return static_cast<int32_t>(links_.size()); }
  TKdbTableLink* GetItem(int32_t i) const { return links_.at(static_cast<size_t>(i)).get(); }
  // The first link whose table is the file `path`; -1 when none.
  int32_t IndexOfTableName(const std::string& path) const;
  // True when a link's table has the file `path` open.
  bool HoldsOpen(const std::string& path) const;
  // "qvTable" and the smallest number from 1 that no link uses as its table
  // name or its own name (ignoring case).
  std::string FreeRowTableName() const;
  // Registers `table`, made of a FROM subquery's rows for the current
  // statement of `query`, under `name`; returns it.
  TSQLBaseTable* AddStatementRows(TQuery& query, std::unique_ptr<TSQLBaseTable> table, const std::string& name);
  // Frees the tables of FROM subqueries that `query` made.
  void ReleaseStatementRows(const TQuery& query);
  // The first table of `path` that the current statement of `query` has not
  // taken yet, or a new one opened through the query.
  TSQLBaseTable* FindOrOpen(TQuery& query, const std::string& path, const std::string& alias, uint8_t tableType,
                            bool exclusive, bool readOnly, bool translate, uint8_t commitLevel,
                            const std::string& password, const std::string& extraIndexes);

 private:
  std::vector<std::unique_ptr<TKdbTableLink>> links_;
};

}  // namespace mxesql
