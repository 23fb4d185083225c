/*
 * Puts every form of operator new through allocate, which counts calls and throws std::bad_alloc
 * at the one number failAllocation chose, and every operator delete through free, which matches
 * the malloc behind each block.
 */
#include "failing_allocations.h"

#include <cstdlib>
#include <new>

namespace mxe7_test {
namespace {

int gFailAt = 0, gCounted = 0, gFailed = 0;

void* allocate(std::size_t size) {
  // Only the call whose count equals gFailAt fails: with gFailAt 3 the third allocation throws,
  // and the fourth and later go through while the count keeps rising. Zero stops the counting.
  if (gFailAt > 0 && ++gCounted == gFailAt) {
    ++gFailed;
    throw std::bad_alloc();
  }
  // A zero-byte request still gets a block of its own, so a null result here means malloc itself
  // failed.
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

void failAllocation(int n) {
  gFailAt = n;
  gCounted = 0;
  gFailed = 0;
}

void stopFailingAllocations() { failAllocation(0); }

int allocationsFailed() { return gFailed; }

}  // namespace mxe7_test

// Every form that takes memory from malloc or gives it back to free is
// replaced together, so that each block goes back the way it came.
#define MXE_REPLACED __attribute__((visibility("default")))
MXE_REPLACED void* operator new(std::size_t size) { return mxe7_test::allocate(size); }
MXE_REPLACED void* operator new[](std::size_t size) { return mxe7_test::allocate(size); }
MXE_REPLACED void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return mxe7_test::allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
MXE_REPLACED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
MXE_REPLACED void operator delete(void* block) noexcept { std::free(block); }
MXE_REPLACED void operator delete[](void* block) noexcept { std::free(block); }
MXE_REPLACED void operator delete(void* block, std::size_t) noexcept { std::free(block); }
MXE_REPLACED void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
MXE_REPLACED void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
MXE_REPLACED void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
