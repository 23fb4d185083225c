#include "core/index/build_memory.h"

#include <sys/mman.h>

namespace mxe::index {

namespace {
constexpr size_t kHugePageBytes = size_t(2) << 20;
}

bool BuildMemory::reserve(size_t bytes) {
  release();
  if (bytes == 0) return true;
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return false;
  // A hint before the first touch, or the pages come small: failure only costs speed.
  if (bytes >= kHugePageBytes) ::madvise(mapped, bytes, MADV_HUGEPAGE);
  data_ = static_cast<uint8_t*>(mapped);
  size_ = bytes;
  return true;
}

void BuildMemory::release() {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace mxe::index
