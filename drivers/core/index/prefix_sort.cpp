/*
 * Sorts entries by prefix, then by the rest of the key, then by slot. sort() spreads large ranges
 * into buckets in place by one prefix byte at a time and recurses into each bucket. A range that
 * fits the scratch room goes to countingSort, which runs stable passes through the scratch and
 * then compares entries whose prefixes are equal. Ranges under 48 entries, and any range whose
 * eight prefix bytes are all used up, are finished by comparing.
 */
#include "core/index/prefix_sort.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace mxe::index {

namespace {

// Below this many entries comparing beats another counting pass.
constexpr size_t kCompareBelow = 48;

class PrefixSorter {
 public:
  PrefixSorter(const PrefixRest& rest, PrefixEntry* scratch, size_t scratchCount)
      : rest_(rest), scratch_(scratch), scratchCount_(scratchCount) {}

  // Slots break every remaining tie, so no two distinct entries compare equal and the order comes
  // out the same whichever sorting path is taken.
  bool less(const PrefixEntry& a, const PrefixEntry& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (rest_.length) {
      const int c = std::memcmp(rest_.base + size_t(a.slot) * rest_.itemLength + rest_.from,
                                rest_.base + size_t(b.slot) * rest_.itemLength + rest_.from, rest_.length);
      if (c != 0) return rest_.descending ? c > 0 : c < 0;
    }
    return a.slot < b.slot;
  }

  void sort(PrefixEntry* a, size_t n, int byte) const {
    for (;;) {
      if (n < kCompareBelow) {
        insertion(a, n);
        return;
      }
      // With all eight bytes already used, every entry in the range has the same prefix, and only
      // less() can still order them.
      if (byte == 8) {
        std::sort(a, a + n, [this](const PrefixEntry& x, const PrefixEntry& y) { return less(x, y); });
        return;
      }
      if (n <= scratchCount_) {
        countingSort(a, n, byte);
        return;
      }
      // Byte 0 is the most significant: shift 56. Byte 2 gives shift 40, which selects bits 47 to
      // 40.
      const int shift = 56 - 8 * byte;
      size_t count[256] = {};
      for (size_t i = 0; i < n; ++i) ++count[(a[i].prefix >> shift) & 0xFF];
      // A byte every key shares moves nothing.
      if (count[(a[0].prefix >> shift) & 0xFF] == n) {
        // Moving to the next byte inside the loop avoids a recursion for each byte the range
        // shares.
        ++byte;
        continue;
      }
      // Bucket starts are prefix sums of the counts: 3 entries with byte 0x00 and 2 with byte 0x01
      // give starts 0, 3, 5.
      size_t start[257];
      start[0] = 0;
      for (int k = 0; k < 256; ++k) start[k + 1] = start[k] + count[k];
      spread(a, start, shift);
      // A bucket of zero or one entry is already in order.
      for (int k = 0; k < 256; ++k)
        if (count[k] > 1) sort(a + start[k], count[k], byte + 1);
      return;
    }
  }

 private:
  // Moves every entry into the bucket of its byte at `shift`, each move
  // putting one entry where it belongs.
  static void spread(PrefixEntry* a, const size_t* start, int shift) {
    size_t next[256];
    std::copy(start, start + 256, next);
    for (int k = 0; k < 256; ++k) {
      // next[k] also moves when a swap elsewhere drops an entry into bucket k, so an entry already
      // in place is never looked at twice.
      while (next[k] < start[k + 1]) {
        PrefixEntry held = a[next[k]];
        size_t digit = (held.prefix >> shift) & 0xFF;
        while (digit != size_t(k)) {
          std::swap(held, a[next[digit]++]);
          digit = (held.prefix >> shift) & 0xFF;
        }
        a[next[k]++] = held;
      }
    }
  }

  // Stable passes over the bytes from `byte` on, the last first, through the
  // scratch room; a byte every entry shares takes no pass. Entries equal in
  // every prefix byte then lie together and are ordered by comparing.
  void countingSort(PrefixEntry* a, size_t n, int byte) const {
    // One pass counts every remaining byte, so each pass after it only has to move entries.
    uint32_t count[8][256] = {};
    for (size_t i = 0; i < n; ++i)
      for (int b = byte; b < 8; ++b) ++count[b][(a[i].prefix >> (56 - 8 * b)) & 0xFF];
    PrefixEntry* from = a;
    PrefixEntry* to = scratch_;
    // Least significant byte first; every pass is stable, so the last pass leaves the entries
    // ordered by all of these bytes.
    for (int b = 7; b >= byte; --b) {
      const int shift = 56 - 8 * b;
      if (count[b][(a[0].prefix >> shift) & 0xFF] == n) continue;
      size_t next[256];
      size_t at = 0;
      for (int k = 0; k < 256; ++k) {
        next[k] = at;
        at += count[b][k];
      }
      for (size_t i = 0; i < n; ++i) to[next[(from[i].prefix >> shift) & 0xFF]++] = from[i];
      // The pass just written becomes the source of the next one.
      std::swap(from, to);
    }
    // After an odd number of passes the result sits in the scratch room.
    if (from != a) std::copy(from, from + n, a);
    for (size_t i = 0; i < n;) {
      // Only groups with fully equal prefixes still need comparing, because the passes cannot tell
      // their entries apart.
      size_t j = i + 1;
      while (j < n && a[j].prefix == a[i].prefix) ++j;
      if (j - i > 1) finishEqualPrefixes(a + i, j - i);
      i = j;
    }
  }

  void finishEqualPrefixes(PrefixEntry* a, size_t n) const {
    if (n < kCompareBelow) {
      insertion(a, n);
    } else {
      std::sort(a, a + n, [this](const PrefixEntry& x, const PrefixEntry& y) { return less(x, y); });
    }
  }

  void insertion(PrefixEntry* a, size_t n) const {
    for (size_t i = 1; i < n; ++i) {
      const PrefixEntry moving = a[i];
      size_t j = i;
      for (; j > 0 && less(moving, a[j - 1]); --j) a[j] = a[j - 1];
      a[j] = moving;
    }
  }

  const PrefixRest& rest_;
  PrefixEntry* scratch_;
  size_t scratchCount_;
};

}  // namespace

void sortPrefixEntries(PrefixEntry* entries, size_t count, const PrefixRest& rest, PrefixEntry* scratch,
                       size_t scratchCount) {
  // With no scratch room, scratchCount is 0, so countingSort is never chosen.
  if (count > 1) PrefixSorter(rest, scratch, scratch ? scratchCount : 0).sort(entries, count, 0);
}

}  // namespace mxe::index
