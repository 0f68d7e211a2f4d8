/*
 * Wraps malloc and free, counting live blocks and failing on demand for tests.
 */
#include "base/allocation.h"

#include <cstdlib>

namespace base {

namespace {
unsigned failuresAhead = 0;
long outstanding = 0;
}  // namespace

void* allocate(size_t size) {
    if (failuresAhead > 0) {
        --failuresAhead;
        return nullptr;
    }
    // A zero size still asks for one byte, so null here always means failure.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block) ++outstanding;
    return block;
}

void release(void* block) {
    if (!block) return;
    --outstanding;
    std::free(block);
}

void failNextAllocations(unsigned count) { failuresAhead = count; }

long outstandingAllocations() { return outstanding; }

}  // namespace base
