// Allocations that fail on purpose. A test program that links this file puts
// its own operator new in front of the library's (the program exports it,
// and the engine and its drivers take it from the program), so that an
// allocation fails with std::bad_alloc exactly where a test wants it, as it
// does when the address space runs out. Memory comes from malloc and goes
// back through free.
#pragma once

namespace mxe7_test {

// From now on allocation number `n` (counted from 1 after this call) fails.
void failAllocation(int n);
// Allocations go through again; the count starts over.
void stopFailingAllocations();
// Allocations that failed since the last of the calls above.
int allocationsFailed();

}  // namespace mxe7_test
