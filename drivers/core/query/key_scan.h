// Turns comparisons of an order's keys with constants into record bitmaps by
// walking the keys: ranges are sought and walked only as far as the keys can
// satisfy them; `$` and LIKE apply the evaluator's own operator to each key.
// Keys are never read from the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "area/record_bitmap.h"
#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

enum class Relation { kLess, kLessEqual, kEqual, kExactEqual, kNotEqual, kGreaterEqual, kGreater, kContains, kLike };

// One comparison of an operand with a constant, read as `operand relation
// constant` (a constant written on the left has its relation mirrored,
// except for the text tests).
struct KeyTest {
  Relation relation = Relation::kEqual;
  size_t width = 0;             // key bytes the operand's value takes from the key's start
  // The constant in key form; a string, as a key that short (a number's or
  // date's 8 bytes, a short text) then needs no storage of its own.
  std::string search;
  bool text = false;            // text comparison (else the sortable bytes of numbers, dates, logicals)
  bool exact = false;           // the task's exact setting
  bool operandOnLeft = true;    // as written
  int16_t row = 0;              // the comparison's row, for $ and LIKE

  // The sign of (operand - constant) for a key, as the evaluator finds it
  // for the record the key belongs to.
  const uint8_t* searchBytes() const { return reinterpret_cast<const uint8_t*>(search.data()); }
  int compare(const std::vector<uint8_t>& key, const TableArea& table, TASKSTATE* task) const;
  // True when a comparison result `r` satisfies the relation.
  bool holds(int r) const;
  bool admitsLess() const;
  bool admitsGreater() const;
};

class KeyScanner {
 public:
  // `bytes`: the size of the bitmaps made.
  KeyScanner(WORKAREA* area, TableArea& table, size_t bytes) : area_(area), table_(table), bytes_(bytes) {}

  // The records whose key satisfies every ordering comparison of `tests`
  // (all on this order, joined by AND). Null when the index cannot be read.
  std::unique_ptr<RecordBitmap> range(DbfOrder& order, const std::vector<KeyTest>& tests);
  // The records whose key passes a `$` or LIKE test.
  std::unique_ptr<RecordBitmap> textTest(DbfOrder& order, const KeyTest& test);
  // Every record the order holds a key for.
  std::unique_ptr<RecordBitmap> recordsOf(DbfOrder& order);

 private:
  bool textHolds(const KeyTest& test, const std::vector<uint8_t>& key);
  // Whether the key the order stands on for record r is one another user's
  // failed write left (keyStaleUnderOthersWrite).
  bool staleKey(DbfOrder& order, int32_t r);

  WORKAREA* area_;
  TableArea& table_;
  size_t bytes_;
};

}  // namespace mxe::driver
