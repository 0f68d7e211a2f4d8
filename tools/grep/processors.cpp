#include "tools/grep/processors.h"

#include <sched.h>

#include <thread>

namespace grep {

unsigned processorCount() {
#ifdef __linux__
    // Those of the affinity mask: a container or taskset may allow fewer than the machine has.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return unsigned(n);
    }
#endif
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

}  // namespace grep
