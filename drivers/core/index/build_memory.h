// Memory for the sort of an index build, mapped from the system and given
// back whole when the sort ends. The room for the most a run may need is
// taken at once, so nothing ever moves, and only the pages used count.
// It is offered huge pages: a build fills it once from end to end, and on
// some systems the first touch of each small page costs as much as sorting
// what it holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mxe::index {

class BuildMemory {
 public:
  BuildMemory() = default;
  BuildMemory(const BuildMemory&) = delete;
  BuildMemory& operator=(const BuildMemory&) = delete;
  ~BuildMemory() { release(); }

  // Room for `bytes` bytes, replacing what was held; false when the system
  // has no room (nothing is held then).
  bool reserve(size_t bytes);
  void release();
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace mxe::index
