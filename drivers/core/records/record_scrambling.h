// Records of a table protected by a password: the mark (byte 0) says whether
// a record is stored scrambled ("E" live, "D" deleted) or plain (" ", "*");
// the other bytes of a scrambled record are scrambled with the work area's
// table key. Every path that reads or writes whole records goes through here,
// so the area's buffers always hold plain records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mxe_driver.h"
#include "os/table_cipher.h"

namespace mxe::driver {

// The table key's cipher under the names the driver uses.
using os::TableKey;
using os::cryptDecodeBytes;
using os::cryptEncodeBytes;
using os::tableKeyOf;

// True for the marks of scrambled records.
inline bool scrambledMark(uint8_t mark) { return mark == 'E' || mark == 'D'; }
inline bool deletedMark(uint8_t mark) { return mark == '*' || mark == 'D'; }
// The mark a record of `mark`'s deletion state is written with by `area`:
// "E"/"D" with a key, " "/"*" without.
inline uint8_t markForWrite(const WORKAREA* area, uint8_t mark) {
  const bool deleted = deletedMark(mark);
  if (area && area->passwordSet) return deleted ? 'D' : 'E';
  return deleted ? '*' : ' ';
}

// A record just read: unscrambles bytes 1 to length - 1 in place when the
// area has a key and the mark says scrambled. Without a key it stays as
// stored (a scrambled record then reads garbled, its mark visible).
// Inline: a walk reads a record per step, nearly always of a table without
// a key.
void unscrambleKeyedRecord(const WORKAREA* area, uint8_t* record, size_t length);
inline void unscrambleReadRecord(const WORKAREA* area, uint8_t* record, size_t length) {
  if (area && area->passwordSet) unscrambleKeyedRecord(area, record, length);
}

// A record about to be written: sets its mark by the area's key ("E"/"D"
// with a key, " "/"*" without; deleted stays deleted) and returns the bytes
// to store. Without a key that is `record` itself; with one, a scrambled copy
// in `scratch`, so the caller's buffer keeps the plain bytes.
const uint8_t* recordImageForWrite(const WORKAREA* area, uint8_t* record, size_t length,
                                   std::vector<uint8_t>& scratch);

}  // namespace mxe::driver
