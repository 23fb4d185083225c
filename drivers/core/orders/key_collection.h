// What every index format needs before it writes a tag: the probe that
// tells a key expression's type and length, and the pass over the table
// that collects each record's key into the external sort.
#pragma once

#include <cstdint>

#include "area/record_bitmap.h"
#include "area/table_area.h"
#include "base/build_progress.h"
#include "core/index/external_sort.h"
#include "mxe_driver.h"

namespace mxe::driver {

// The key expression evaluated once on a record of "0" characters (the
// record buffer is restored): the key type, the result's length, and the
// blanks the trim functions removed on the way (a format may count them
// into the key length). Not ok when the expression cannot be evaluated.
struct KeyProbe {
  bool ok = false;
  uint16_t keyType = kKeyCharacter;
  int32_t resultLength = 0;  // character results; 8 for numbers and dates, 1 for logicals
  int32_t trimmed = 0;
};
KeyProbe idxProbeKey(WORKAREA* area, TableArea& table, const uint8_t* code);

// Sort options for the keys of `records` records of `order`: a table whose
// keys fit in memory is sorted there in one run.
index::SortOptions idxSortOptions(const DbfOrder& order, int32_t records);

// The records a FOR order's build takes from a bitmap instead of testing
// every record: those whose bit is set, each tested by the FOR condition only
// when the bitmap may hold more records than the condition (`confirm`).
struct ForBitmap {
  const RecordBitmap* bitmap = nullptr;
  bool confirm = false;
};

// Adds the key of every record that passes the order's FOR condition to
// `sort` (the key, then the record number big-endian), reading the table in
// chunks of whole records and telling `progress` of each record; records
// stored scrambled are unscrambled first, since keys are made of plain
// values. A custom order collects nothing. Returns the number of keys. The
// record buffer and number are restored. A FOR order takes its records from
// `forBitmap` when one made of its own condition is given; the table's active
// query neither narrows nor ends. Throws index::IndexError: 2100 when a record
// cannot be read, 6800 when a key cannot be evaluated, 850 for a record
// stored scrambled while the area has no table key.
// The records an order holds keys of once it is built: the table's, or
// those a pack keeps (TableArea::PackRebuild).
int32_t recordsToIndex(TableArea& table);

uint64_t idxCollectKeys(WORKAREA* area, TableArea& table, DbfOrder& order, index::ExternalSort& sort,
                        BuildProgress& progress, const ForBitmap* forBitmap = nullptr);

}  // namespace mxe::driver
