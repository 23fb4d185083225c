#include "orders/tag_witness.h"

#include <vector>

#include "base/driver_profile.h"
#include "base/index_format.h"
#include "orders/index_layer.h"
#include "records/record_io.h"

namespace mxe::driver {

namespace {

// Whether the order holds the key the record in the buffer gives: nothing
// when it holds no key of that record (FOR condition, no key can be made).
// A unique order holds only the first record of equal keys: the key found
// with any record counts there.
std::optional<bool> holdsKey(WORKAREA* area, TableArea& table, DbfOrder& order, int32_t recNo) {
  if (!idxTestFor(area, order)) return std::nullopt;
  std::vector<uint8_t> key(order.keyLength);
  if (!idxBuildKey(area, table, order, key.data())) return std::nullopt;
  if (idxFindKeyRecord(order, key.data(), recNo) == recNo) return true;
  return order.unique && idxFindKeyRecord(order, key.data(), 0) != 0;
}

}  // namespace

std::optional<bool> decodedRecordsInTags(WORKAREA* area, TableArea& table, const std::vector<DecodedRecord>& records) {
  IndexFormat& format = *driverProfile().indexFormat;
  int looked = 0, found = 0;
  for (auto& slot : table.orders) {
    if (!slot || slot->custom()) continue;
    DbfOrder& order = *slot;
    // Another user's key round under way: this tag is no witness now.
    if (format.indexLockIfFree(&order) != 0) continue;
    if (!format.tagEmpty(&order)) {
      for (const DecodedRecord& record : records) {
        std::optional<bool> held;
        {
          OldImageInBuffer inBuffer(table, record.image.data());
          held = holdsKey(area, table, order, record.recNo);
        }
        if (!held) continue;
        ++looked;
        if (*held) ++found;
      }
    }
    format.indexUnlock(&order, false);
    order.currentRecord = 0;
    order.keyNumber = 0;
  }
  if (looked == 0) return std::nullopt;
  // As with the fields' forms: a damaged record or key does not turn the
  // right key away, and noise is hardly ever found.
  return found * 2 >= looked;
}

}  // namespace mxe::driver
