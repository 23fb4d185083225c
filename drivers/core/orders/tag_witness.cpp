#include "orders/tag_witness.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/index_format.h"
#include "orders/index_layer.h"
#include "records/record_io.h"
#include "records/record_write.h"

namespace mxe::driver {

namespace {

IndexFormat& format() { return *driverProfile().indexFormat; }

// Decoded records the tags were asked about, and how many they hold as the
// key decodes them.
struct TagTally {
  int looked = 0;
  int found = 0;
};

// A decoded record's key and whether the order holds the record under it.
struct Lookup {
  int32_t recNo;
  std::vector<uint8_t> key;
  bool found;
};

// Whether the order holds the record under `key`. A unique order holds
// only the first record of equal keys: the key found with any record
// counts there.
bool holdsUnder(DbfOrder& order, const uint8_t* key, int32_t recNo) {
  if (idxFindKeyRecord(order, key, recNo) == recNo) return true;
  return order.unique && idxFindKeyRecord(order, key, 0) != 0;
}

// A logical key has two values, and noise compared with a constant gives
// one of them nearly every time: where every decoded record gives the same
// value, finding them under it tells nothing, and each record the order
// holds under the other value tells that the key is wrong.
void tallyLogical(DbfOrder& order, const std::vector<Lookup>& lookups, TagTally& tally) {
  const bool oneValue = std::all_of(lookups.begin(), lookups.end(),
                                    [&](const Lookup& l) { return l.key == lookups.front().key; });
  for (const Lookup& lookup : lookups) {
    if (lookup.found) {
      if (!oneValue) {
        ++tally.looked;
        ++tally.found;
      }
      continue;
    }
    std::vector<uint8_t> other = lookup.key;
    other[0] = other[0] == 'T' ? 'F' : 'T';
    if (idxFindKeyRecord(order, other.data(), lookup.recNo) == lookup.recNo) ++tally.looked;
  }
}

// The records of `outside` (sorted) that the order holds, each counted as
// looked and not found: their decoded image fails the FOR condition that
// let them in. Walks the order's keys, at most once per area and password.
void tallyHeldOutside(DbfOrder& order, std::vector<int32_t> outside, TagTally& tally) {
  for (int32_t r = format().seekKey(&order, nullptr, 0, kSeekFirst, 0); r != 0 && !outside.empty();
       r = format().skipKeys(&order, 1, 1)) {
    const auto at = std::lower_bound(outside.begin(), outside.end(), r);
    if (at == outside.end() || *at != r) continue;
    outside.erase(at);
    ++tally.looked;
  }
}

// Asks one order (its index lock held) about the decoded records.
void tallyOrder(WORKAREA* area, TableArea& table, DbfOrder& order, const std::vector<DecodedRecord>& records,
                TagTally& tally) {
  std::vector<Lookup> lookups;
  std::vector<int32_t> outside;
  std::vector<uint8_t> key(order.keyLength);
  for (const DecodedRecord& record : records) {
    // RECNO() in the key or the condition reads the decoded record's number.
    OldImageInBuffer inBuffer(table, record.image.data(), record.recNo);
    if (!idxTestFor(area, order)) {
      outside.push_back(record.recNo);
      continue;
    }
    if (!idxBuildKey(area, table, order, key.data())) continue;
    lookups.push_back({record.recNo, key, holdsUnder(order, key.data(), record.recNo)});
  }
  const int lookedBefore = tally.looked;
  if (order.keyType == kKeyLogical) {
    tallyLogical(order, lookups, tally);
  } else {
    tally.looked += int(lookups.size());
    tally.found += int(std::count_if(lookups.begin(), lookups.end(), [](const Lookup& l) { return l.found; }));
  }
  // A FOR condition that noise fails leaves nothing to look up: whether the
  // order holds those records tells instead, worth a walk of its keys only
  // where they could outweigh what the lookups said.
  if (outside.size() > size_t(tally.looked - lookedBefore)) tallyHeldOutside(order, std::move(outside), tally);
}

}  // namespace

std::optional<bool> decodedRecordsInTags(WORKAREA* area, TableArea& table, const std::vector<DecodedRecord>& records) {
  // Keys of noise may name memos that are none: the check reads, it reports nothing.
  ReportsWithheld quiet;
  TagTally tally;
  for (auto& slot : table.orders) {
    if (!slot || slot->custom()) continue;
    DbfOrder& order = *slot;
    // Another user's key round under way: this tag is no witness now.
    if (format().indexLockIfFree(&order) != 0) continue;
    if (!format().tagEmpty(&order)) tallyOrder(area, table, order, records, tally);
    format().indexUnlock(&order, false);
    order.currentRecord = 0;
    order.keyNumber = 0;
  }
  if (tally.looked == 0) return std::nullopt;
  // As with the fields' forms: a damaged record or key does not turn the
  // right key away, and noise is hardly ever found.
  return tally.found * 2 >= tally.looked;
}

}  // namespace mxe::driver
