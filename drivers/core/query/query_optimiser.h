// Answers a query condition from the table's orders instead of its records:
// comparisons of an order's key expression with a constant become key
// ranges, combined along the condition's AND, OR and NOT.
#pragma once

#include <cstdint>
#include <memory>

#include "area/record_bitmap.h"
#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

struct OptimiserResult {
  bool optimisable = false;             // some order serves the condition
  bool partial = false;                 // the bitmap is a superset of the condition's records
  std::unique_ptr<RecordBitmap> bitmap;  // null when rating or not optimisable
};

// Rates (rateOnly) or answers the compiled condition `code`. With
// controllingOnly set only the controlling order may serve a comparison.
// `records` is the table's record count when the caller has just taken it.
OptimiserResult queryOptimise(WORKAREA* area, TableArea& table, const uint8_t* code, bool controllingOnly,
                              bool rateOnly, int32_t records = -1);

// The bitmap of the records for which `code` holds, by reading every record;
// the table returns to where it stood.
RecordBitmap evaluateEveryRecord(WORKAREA* area, TableArea& table, const uint8_t* code);

}  // namespace mxe::driver
