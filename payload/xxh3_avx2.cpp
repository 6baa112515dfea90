// Compiled with AVX2 enabled (see CMakeLists.txt); run only where the processor has it.
#include "payload/xxh3_kernel_impl.h"

namespace payload::xxh3 {

const Kernel* Avx2Kernel() {
#if defined(__AVX2__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &kKernel : nullptr;
#else
    return nullptr;
#endif
}

}  // namespace payload::xxh3
