// The core's key helpers over the index format: keys in sortable form,
// the key of the current record, top, bottom and seek over an order, the
// controlling order's scope, and keeping every order's keys in step with the
// records written. Moving the current record through an order is the
// navigation's (navigation/ordered_moves.h).
//
// Keys compare byte by byte. Every tag keeps its keys ascending; a
// descending order is read backwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "area/table_area.h"
#include "base/index_format.h"
#include "mxe_driver.h"

namespace mxe::driver {

void idxDoubleToKey(uint8_t* key, double value);
double idxKeyToDouble(const uint8_t* key);

// Converts text (raw false) or a raw value to the order's key form; the key
// length produced, 0 for an unknown key type.
uint16_t idxMakeKey(uint8_t* key, const void* source, uint16_t length, const DbfOrder& order, bool raw);

// The key of the current record buffer in `order`, full key length; nothing
// when the key expression cannot be evaluated (reported).
std::optional<std::vector<uint8_t>> idxRecordKey(WORKAREA* area, DbfOrder& order);
// The build's key of the record in the area's buffer into `key` (key
// length bytes): a key that is one field alone is read straight from the
// record, any other through the evaluator. False when it cannot be evaluated.
bool idxBuildKey(WORKAREA* area, TableArea& table, DbfOrder& order, uint8_t* key);
// The current record's key in `order`: for an order of stored key texts the
// key the order holds for the record (the order is positioned on it),
// otherwise the key expression's value. Nothing when there is none.
std::optional<std::vector<uint8_t>> idxCurrentKey(WORKAREA* area, TableArea& table, DbfOrder& order);
// True when the current record passes the order's FOR condition (always without one).
bool idxTestFor(WORKAREA* area, DbfOrder& order);

// 0 positioned on the first / last key in the order's direction, 1 empty.
int idxGoTopKey(DbfOrder& order);
int idxGoBottomKey(DbfOrder& order);
// 0 found, 2 positioned on a following key (soft only), 3 not found.
int idxSeek(DbfOrder& order, const uint8_t* key, uint16_t length, bool soft);
// Positions the order on the entry of key and record; the record or 0.
int32_t idxFindKeyRecord(DbfOrder& order, const uint8_t* key, int32_t recNo);
// The same for a key change, which must tell a tag without that entry from
// one whose page could not be read (reported).
KeyLookup idxLookupKeyRecord(DbfOrder& order, const uint8_t* key, int32_t recNo);
// True for an order that holds one key for every record: neither unique (it
// leaves duplicates out) nor custom, and without a FOR condition (which may
// read more than the record).
bool idxHoldsEveryRecord(const DbfOrder& order);
// Reports (800) a key that the order does not hold where it must: the tag is
// damaged, and the key would stay behind for good.
void idxReportMissingKey(const DbfOrder& order, int32_t recNo);
// Positions `order` on the current record's key.
void idxSyncOrder(WORKAREA* area, TableArea& table, DbfOrder& order);

// Holds an order's index lock for a scope.
class IndexLockGuard {
 public:
  explicit IndexLockGuard(DbfOrder* order);
  ~IndexLockGuard();
  IndexLockGuard(const IndexLockGuard&) = delete;
  IndexLockGuard& operator=(const IndexLockGuard&) = delete;
  bool held() const { return held_; }
  void markWritten() { wrote_ = true; }
  // Lets the lock go now; false when the pages written under it could not
  // all be written (reported), which fails the write they belong to.
  bool release();
  // Writes the pages changed under the lock to the file now, the lock kept;
  // false when they could not all be written (reported).
  bool writePages();

 private:
  DbfOrder* order_;
  bool held_ = false;
  bool wrote_ = false;
};

// True when the current record lies in the controlling order's scope: a top
// bound alone admits the keys that begin with it, both bounds the keys
// between them.
bool recordInScope(WORKAREA* area, TableArea& table);
// dbfSetScope's work: bounds given as key texts; null or empty leaves a
// bound out, both out clear the scope. On a descending order the bounds are
// swapped so that the top is the first key in the order's direction.
uint16_t orderSetScope(WORKAREA* area, TableArea& table, const char* top, const char* bottom);
// Swaps top and bottom bound when both exist (the order changed direction).
void idxSwapScope(DbfOrder& order);

// Driver-table slot 78: adds (add) or removes the current record's key in a
// custom order (by name, else the controlling one). An order of stored key
// texts takes the area's customKeyText (blanks when null), which is cleared
// afterwards. -1 when a key was added (add) or removed, 0 otherwise, also for
// an order that is not custom.
int16_t idxCustomKey(WORKAREA* area, TableArea& table, const char* tagName, bool add);

// Key maintenance. `oldImage` is the record as it stands in the file before
// the write (null for a record that had no keys yet). False after a failure
// (reported as 4750 / 4650 unless `quiet`).
bool idxUpdateKeys(WORKAREA* area, TableArea& table, int32_t recNo, const uint8_t* oldImage, bool quiet = false);

}  // namespace mxe::driver
