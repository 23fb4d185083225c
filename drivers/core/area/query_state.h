// What a table keeps for its query: the active bitmap, the bitmap it was
// last set from, the condition that confirms records while the bitmap is
// only a superset, and the program's numbered saved bitmaps.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "area/filter_state.h"
#include "area/record_bitmap.h"

namespace mxe::driver {

struct SavedBitmap {
  uint16_t number = 0;
  RecordBitmap bitmap{1};
};

struct QueryState {
  std::unique_ptr<RecordBitmap> bitmap;  // the active query; null = none
  // What dbfSetQueryBit edits; null while it is the bitmap itself, which it
  // is until an additive query joins other records to the bitmap.
  std::unique_ptr<RecordBitmap> base;
  OwnedCode condition;                   // confirms records while partial
  // The condition of the query last ended, kept so that the same condition
  // set again takes this block back instead of a new one.
  OwnedCode previousCondition;
  bool partial = false;                  // bitmap is a superset of the condition's records
  std::list<SavedBitmap> saved;          // in creation order

  bool active() const { return bitmap != nullptr; }
  // Ends the active query; the saved bitmaps stay.
  void drop() {
    bitmap.reset();
    base.reset();
    if (condition) previousCondition.reset(condition.release());
    partial = false;
  }
};

}  // namespace mxe::driver
