// Heap allocation that yields null on failure, with a seam for tests.
#pragma once

#include <cstddef>

namespace base {

void* allocate(size_t size);  // null when no memory is to be had
void release(void* block);

// Tests: the next `count` allocations fail; blocks allocated and not yet
// released.
void failNextAllocations(unsigned count);
long outstandingAllocations();

}  // namespace base
