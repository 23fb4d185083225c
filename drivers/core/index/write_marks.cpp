#include "core/index/write_marks.h"

#include <algorithm>

namespace mxe::index {

int WriteMarks::claim(uint32_t value) {
  const auto free = std::find(slots.begin(), slots.end(), 0u);
  if (free == slots.end()) {
    ++unslotted;
    return -1;
  }
  *free = value;
  return int(free - slots.begin());
}

void WriteMarks::release(int slot, uint32_t value) {
  if (slot < 0) {
    if (unslotted > 0) --unslotted;
  } else if (size_t(slot) < slots.size() && slots[size_t(slot)] == value) {
    slots[size_t(slot)] = 0;
  }
}

bool WriteMarks::clear() const {
  return unslotted == 0 && std::all_of(slots.begin(), slots.end(), [](uint32_t v) { return v == 0; });
}

}  // namespace mxe::index
