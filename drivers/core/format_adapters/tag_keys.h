// The keys a tag is filled from in one pass: those of every record of the
// table, collected and sorted (a new or rebuilt tag; a custom tag collects
// none), or a list of entries already in key order.
#pragma once

#include <cstdint>
#include <vector>

#include "area/dbf_order.h"
#include "area/table_area.h"
#include "base/build_progress.h"
#include "core/index/external_sort.h"
#include "mxe_driver.h"
#include "orders/key_collection.h"
#include "os/endian.h"

namespace mxe::driver {

// Entries in key order: key bytes, then the record number big-endian,
// `keyLength` + 4 bytes each.
struct SavedKeys {
  uint16_t keyLength = 0;
  std::vector<uint8_t> entries;
  size_t count() const { return keyLength ? entries.size() / (keyLength + 4u) : 0; }

  // Hands each entry in order to `add(key, record)`.
  template <class Add>
  void each(Add&& add) const {
    const size_t stride = keyLength + 4u;
    for (size_t i = 0; i < count(); ++i) {
      const uint8_t* entry = entries.data() + i * stride;
      add(entry, os::load_be32(entry + keyLength));
    }
  }
};

// The keys of every record of the table that passes the order's FOR
// condition, sorted through the external sort; the host hears the progress
// of the collection and of the tree written from them. A FOR order takes
// its records from `forBitmap` when one is given (orders/key_collection.h).
// Throws index::IndexError (2100 when a record cannot be read, 6800 when a
// key cannot be built); the record buffer is restored either way.
class SortedTableKeys {
 public:
  SortedTableKeys(WORKAREA* area, TableArea& table, DbfOrder& order, const ForBitmap* forBitmap = nullptr);
  SortedTableKeys(const SortedTableKeys&) = delete;
  SortedTableKeys& operator=(const SortedTableKeys&) = delete;

  // The table's record count when the keys were collected.
  uint32_t records() const { return uint32_t(records_); }
  uint64_t count() const { return keys_; }
  // Hands each key in order to `add(key, record)`, then tells the host the tree is done.
  template <class Add>
  void each(Add&& add) {
    uint64_t written = 0;
    while (const uint8_t* item = sort_.next()) {
      add(item, os::load_be32(item + keyLength_));
      progress_.written(int64_t(++written), int64_t(keys_));
    }
    if (keys_ > 0) progress_.treeDone();
  }

 private:
  int32_t records_;
  uint16_t keyLength_;
  BuildProgress progress_;
  index::ExternalSort sort_;
  uint64_t keys_ = 0;
};

}  // namespace mxe::driver
