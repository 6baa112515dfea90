/*
 * Hands out the baseline hash kernel, and chooses once, on first use, between it and the AVX2 one.
 */
#include "payload/xxh3_kernel_impl.h"

namespace payload::xxh3 {

const Kernel& BaselineKernel() { return kKernel; }

const Kernel& BestKernel() {
    static const Kernel& best = [] () -> const Kernel& {
        if (const Kernel* avx2 = Avx2Kernel()) return *avx2;
        return kKernel;
    }();
    return best;
}

}  // namespace payload::xxh3
