#include "base/allocation.h"

#include <cstdlib>

namespace base {

namespace {
unsigned failuresAhead = 0;
}

void* allocate(size_t size) {
    if (failuresAhead > 0) {
        --failuresAhead;
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void release(void* block) { std::free(block); }

void failNextAllocations(unsigned count) { failuresAhead = count; }

}  // namespace base
