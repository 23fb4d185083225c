// Puts the items of a sort run in order by their keys under byte order.
// Each item is stood for by an entry: the eight key bytes that tell most
// keys apart, read as one big-endian number, and the item's slot. Entries
// are spread in place into buckets by those bytes, most significant first;
// a bucket that fits the scratch room is finished by counting passes over
// its remaining bytes, least significant first, and only small buckets by
// comparing. Keys equal in those bytes compare the rest of their bytes,
// then their slots, so that equal keys keep the order in which they were
// added.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mxe::index {

struct PrefixEntry {
  uint64_t prefix;
  uint32_t slot;
};

// Where the key bytes after the prefix lie: item `slot` starts at
// base + slot * itemLength, its remaining bytes at `from` for `length`.
struct PrefixRest {
  const uint8_t* base = nullptr;
  size_t itemLength = 0;
  size_t from = 0;
  size_t length = 0;
  bool descending = false;  // the rest compares reversed (prefixes come inverted)
};

// Scratch entries the sort may use beside the entries; fewer only cost speed.
inline constexpr size_t kPrefixScratchEntries = 32768;

// Sorts `count` entries: ascending prefix, then the rest, then ascending slot.
// `scratch` holds room for `scratchCount` entries.
void sortPrefixEntries(PrefixEntry* entries, size_t count, const PrefixRest& rest, PrefixEntry* scratch,
                       size_t scratchCount);

}  // namespace mxe::index
