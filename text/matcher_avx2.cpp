// Compiled with AVX2 enabled; called only where the processor has it.
#include "text/scan.h"

namespace text {

Match scanAvx2(const Needle& n, const uint8_t* data, size_t size, size_t lo, size_t hi, size_t from,
               size_t to, bool wholeWord, const bool* cp437Word) {
#ifdef __AVX2__
    const Verifier verify{n, data, size, from, to, wholeWord, cp437Word};
    return scanVector<Avx2>(n, data, lo, hi, verify);
#else
    const Verifier verify{n, data, size, from, to, wholeWord, cp437Word};
    return scanScalar(n, data, lo, hi, verify);
#endif
}

}  // namespace text
