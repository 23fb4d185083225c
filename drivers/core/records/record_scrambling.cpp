#include "records/record_scrambling.h"

namespace mxe::driver {

void unscrambleKeyedRecord(const WORKAREA* area, uint8_t* record, size_t length) {
  if (!area || !area->passwordSet || length < 2 || !scrambledMark(record[0])) return;
  cryptDecodeBytes(record + 1, record + 1, area->tableKey, length - 1);
}

// Hot: runs for every record a data-changing statement walks or writes. Kept
// together, this code misses less after each system write, which leaves the
// processor's caches and page translations cold.
[[gnu::hot]] const uint8_t* recordImageForWrite(const WORKAREA* area, uint8_t* record, size_t length,
                                   std::vector<uint8_t>& scratch) {
  record[0] = markForWrite(area, record[0]);
  if (!area || !area->passwordSet) return record;
  scratch.assign(record, record + length);
  if (length > 1) cryptEncodeBytes(record + 1, scratch.data() + 1, area->tableKey, length - 1);
  return scratch.data();
}

}  // namespace mxe::driver
