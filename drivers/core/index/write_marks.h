// Marks of key writes under way, as an index file keeps them in bytes of its
// first page that other programs leave zero: the record whose keys a writer
// is changing, one slot each, or a count of writes that found every slot
// taken. A file whose marks are all clear holds no half-done write of ours.
// The format reads and writes the bytes; this is what they mean.
#pragma once

#include <cstdint>
#include <vector>

namespace mxe::index {

// A slot's value for an exclusive writer's changes not yet all in the files.
inline constexpr uint32_t kWholeTableMark = 0xFFFFFFFF;

struct WriteMarks {
  std::vector<uint32_t> slots;  // 0: free
  uint32_t unslotted = 0;       // writes under way without a slot

  // Puts `value` into a free slot and returns the slot; -1 when none is free
  // (the write is then counted as unslotted).
  int claim(uint32_t value);
  // Frees what claim gave for `value`: slot `slot` when it still holds it,
  // one unslotted write for slot -1.
  void release(int slot, uint32_t value);
  bool clear() const;
};

}  // namespace mxe::index
