// What an operation of the table changes in its work area for its own use
// (the order, exact matching, soft seeking, the query) goes back when the
// operation ends: through Restore() on its normal path, through the
// destructor when it raises half-way, and then the record the dataset shows
// and the engine's record go back as well. One mechanism for both paths,
// so that a call that raises leaves the area as a call that finishes does:
// no later walk runs in another order or under another's condition.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "table/vantor_table.h"

namespace vantor {

class TVantorTable::AreaRestore {
 public:
  // Notes the record the dataset shows (its record number and bookmark
  // flag) and the engine's record (in speed mode the engine is asked).
  explicit AreaRestore(TVantorTable& table);
  AreaRestore(const AreaRestore&) = delete;
  AreaRestore& operator=(const AreaRestore&) = delete;
  // Puts back what is still noted; when the operation is raising, the
  // records too. Quiet: the operation's own failure is what the program
  // hears, and the engine may refuse now what it refused a moment ago.
  ~AreaRestore();

  // A setting to put back, noted before the operation first changes it; a
  // setting noted again keeps the value noted first.
  // The order goes back with the IndexName the table has now.
  void KeepOrder(int16_t order);
  void KeepExact();  // asks the engine for it
  void KeepSoftSeek(bool on);
  // The query, as DBFilter reads it now: it goes back only where the area
  // without a query reads otherwise (DBFilter reads a filter before the
  // query, and the order's condition where there is neither).
  void KeepQuery(const std::string& query);
  // The engine's record-by-record filter, as DBFilter reads it now: it goes
  // back only where the area without a filter reads otherwise (DBFilter
  // falls back on the query and the order's condition).
  void KeepFilter(const std::string& filter);
  // The scope's bounds, put back only by a failure: the call that sets a
  // scope Forget()s them once it is through. The table's scope properties
  // (ScopeBegin, ScopeEnd, Scoped) go back with them.
  void KeepScope(std::string low, std::string high);

  // The operation's changes stay: nothing noted is put back.
  void Forget() noexcept;

  // Puts back the settings noted so far and forgets them; raises when the
  // engine cannot be reached.
  void Restore();

 private:
  // Puts back each noted setting in turn; quietly: a refusal is passed over.
  void PutBack(bool quietly);
  void RestoreRecords() noexcept;

  TVantorTable& table_;
  const int uncaught_;
  struct ScopeNoted {
    std::string low, high;                // in the engine
    std::string begin, end;               // the table's properties
    bool scoped = false;
  };
  struct OrderNoted {
    int16_t order = 0;
    std::string indexName;
  };
  std::optional<std::string> query_;
  std::optional<std::string> filter_;
  std::optional<OrderNoted> order_;
  std::optional<ScopeNoted> scope_;
  std::optional<int32_t> exact_;
  std::optional<bool> softSeek_;
  int32_t engineRecord_ = 0;
  int32_t shownRecord_ = 0;
  vcl::TBookmarkFlag shownFlag_ = vcl::TBookmarkFlag::bfCurrent;
  bool showing_ = false;
};

}  // namespace vantor
