// Leaf entries of NZR index pages: a record number of 2 or 3 bytes, the
// entry's length, the count of leading bytes shared with the key before it,
// and the rest of the key, run-length coded where that is shorter and with
// trailing fill bytes left off. Decoding checks every length against the
// key and the page, so a damaged entry is refused, never read or written past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/index/key_bytes.h"

namespace mxe::nzr {

// The longest entry: 3 record bytes, length and count, 250 key bytes.
inline constexpr size_t kMaxEntryLength = 255;

// Leading bytes `a` and `b` share, at most `n`.
inline size_t sharedPrefix(const uint8_t* a, const uint8_t* b, size_t n) { return index::firstDifference(a, b, 0, n); }

// Encodes `key` (keyLength bytes) as an entry into `out` (room for
// kMaxEntryLength bytes): `duplicate` leading bytes are taken from the key
// before it (never more than the two really share). Returns the entry length.
size_t encodeEntry(uint8_t* out, const uint8_t* key, size_t keyLength, size_t duplicate, uint32_t record,
                   unsigned width, uint8_t fill);

// The record number of an entry of the given width.
uint32_t entryRecord(const uint8_t* entry, unsigned width);
inline size_t entryLength(const uint8_t* entry, unsigned width) { return entry[width]; }
// The entry's duplicate count; the key length for a full duplicate.
size_t entryDuplicate(const uint8_t* entry, unsigned width, size_t keyLength);

// Turns `key`, which holds the key before the entry, into the entry's key.
// `available` is the number of bytes the entry may occupy. False (the key
// then holds nothing useful) when the entry is damaged: a length that does
// not fit, a count beyond the key, or a tail that runs past the key length.
bool expandEntry(uint8_t* key, const uint8_t* entry, size_t available, size_t keyLength, unsigned width,
                 uint8_t fill);

// Rewrites a run of 2-byte entries as 3-byte entries (high record byte 0,
// length + 1). Empty when a length does not fit the run.
std::vector<uint8_t> widenEntries(std::span<const uint8_t> entries);

}  // namespace mxe::nzr
