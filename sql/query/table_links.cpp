/*
 * Keeps the table links that a database's queries share. FindOrOpen gives a statement an already
 * opened table of the same file, or opens one through the query's OpenTableEx hook. It stamps each
 * link with the query handle and the process-wide statement number, so that a second mention
 * within one statement gets a different table. Subquery row tables enter through AddStatementRows,
 * are marked by RowsOf and leave through ReleaseStatementRows.
 */
#include "table_links.h"

#include <algorithm>

#include "os/code_page.h"
#include "query.h"

namespace mxesql {

std::string TKdbTableLink::GetTableName() const { return Table ? Table->TableName : std::string(); }

std::string TKdbTableLink::GetTablePath() const { return Table ? Table->TablePath + Table->TableName : std::string(); }

// Compares folder and name in place, case-sensitively, without joining them; for example, folder
// "/db/" and name "A.DBF" match "/db/A.DBF". A link without a table matches only the empty path.
bool TKdbTableLink::HasTablePath(const std::string& path) const {
  if (!Table) return path.empty();
  const std::string& folder = Table->TablePath;
  const std::string& name = Table->TableName;
  return path.size() == folder.size() + name.size() && path.compare(0, folder.size(), folder) == 0 &&
         path.compare(folder.size(), name.size(), name) == 0;
}

TKdbTableLink* TKdbTableLinkList::Add() {
  links_.push_back(std::make_unique<TKdbTableLink>());
  links_.back()->Owner = this;
  return links_.back().get();
}

int32_t TKdbTableLinkList::IndexOfTableName(const std::string& path) const {
  for (size_t i = 0; i < links_.size(); ++i)
    if (links_[i]->HasTablePath(path)) return static_cast<int32_t>(i);
  return -1;
}

bool TKdbTableLinkList::HoldsOpen(const std::string& path) const {
  return std::any_of(links_.begin(), links_.end(), [&](const auto& link) {
    // A table counts only while it has a positive work area and is active.
    return link->Table && link->Table->WorkArea > 0 && link->Table->GetActive() && link->HasTablePath(path);
  });
}

std::string TKdbTableLinkList::FreeRowTableName() const {
  // The loop always ends, as the finitely many links can use only finitely many numbers.
  for (int n = 1;; ++n) {
    const std::string name = "qvTable" + std::to_string(n);
    const bool used = std::any_of(links_.begin(), links_.end(), [&](const auto& link) {
      return os::equalsIgnoringCase(link->GetTableName(), name) || os::equalsIgnoringCase(link->Name, name);
    });
    if (!used) return name;
  }
}

TSQLBaseTable* TKdbTableLinkList::AddStatementRows(TQuery& query, std::unique_ptr<TSQLBaseTable> table,
                                                   const std::string& name) {
  TKdbTableLink* link = Add();
  link->SetName(name);
  link->SetTable(std::move(table));
  link->QueryHandle = query.Handle;
  link->StatementNo = CurrentStatementNumber();
  link->RowsOf = &query;
  return link->Table.get();
}

void TKdbTableLinkList::ReleaseStatementRows(const TQuery& query) {
  // Erasing destroys the tables, so pointers that AddStatementRows returned for them are no longer
  // valid.
  std::erase_if(links_, [&](const auto& link) { return link->RowsOf == &query; });
}

TSQLBaseTable* TKdbTableLinkList::FindOrOpen(TQuery& query, const std::string& path, const std::string& alias,
                                             uint8_t tableType, bool exclusive, bool readOnly, bool translate,
                                             uint8_t commitLevel, const std::string& password,
                                             const std::string& extraIndexes) {
  const int32_t statement = CurrentStatementNumber();
  // The first table of that file this statement has not taken yet: a second
  // mention (a self-join, a subquery or UNION branch over the same table)
  // takes the table an earlier run of the statement opened for it, so that
  // a statement run again and again opens nothing more after its first run.
  for (const auto& link : links_) {
    // Subquery row tables are never handed out for a file.
    if (!link->HasTablePath(path) || link->RowsOf != nullptr) continue;
    // For a self-join over A, the first mention takes link 1 and stamps it; the second mention
    // skips link 1 and opens link 2. The next run takes link 1, then link 2.
    if (link->QueryHandle == query.Handle && link->StatementNo == statement) continue;
    link->SetName(alias);
    link->QueryHandle = query.Handle;
    link->StatementNo = statement;
    return link->Table.get();
  }
  TKdbTableLink* link = Add();
  link->SetName(alias);
  link->SetTable(query.OpenTableEx(path, tableType, exclusive, readOnly, translate, commitLevel, password, extraIndexes));
  link->QueryHandle = query.Handle;
  link->StatementNo = statement;
  return link->Table.get();
}

}  // namespace mxesql
