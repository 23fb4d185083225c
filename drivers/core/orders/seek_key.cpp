/*
 * Builds a character order's seek key by cutting the text to the smallest of its length, the key
 * length and the capacity, then widening the bytes that the task's expansion table marks.
 */
#include "orders/seek_key.h"

#include <algorithm>

namespace mxe::driver {

std::string characterSeekKey(std::string_view text, uint16_t keyLength, const TASKSTATE* task, size_t capacity) {
  std::string key(text.substr(0, std::min<size_t>({text.size(), keyLength, capacity})));
  if (!task || !task->keyExpansion || !task->expansionTable) return key;
  const uint16_t* entries = task->expansionTable;
  // The cell bytes follow the 256 16-bit entries; byte b's cell starts at offset 2*b, so 'A' (65)
  // reads byte 130.
  const auto* cells = reinterpret_cast<const uint8_t*>(entries + 256);
  std::string expanded;
  expanded.reserve(std::min(capacity, key.size() * 2));
  for (char c : key) {
    const uint8_t byte = uint8_t(c);
    const uint16_t entry = entries[byte];
    if (entry == 0) {
      if (expanded.size() + 1 > capacity) break;
      expanded += c;
    } else {
      if (expanded.size() + 2 > capacity) break;
      expanded += char(cells[2 * byte]);
      expanded += char(entry >> 8);
    }
  }
  return expanded;
}

}  // namespace mxe::driver
