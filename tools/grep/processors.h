// How many processors this process may run on: the default worker count, and
// the most io_uring readers worth having.
#pragma once

namespace grep {

// At least 1.
unsigned processorCount();

}  // namespace grep
