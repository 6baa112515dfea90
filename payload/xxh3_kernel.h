#pragma once

// XXH3-128's streaming steps, compiled twice: for the baseline x86-64 instruction set and
// for AVX2, which hashes about twice as fast. Both give the same hash, byte for byte; the
// faster one is taken when the processor has it.

#include <cstddef>
#include <cstdint>

namespace payload::xxh3 {

struct Kernel {
    void (*reset)(void* state);
    void (*update)(void* state, const void* data, std::size_t count);
    void (*digest)(const void* state, std::uint64_t& low, std::uint64_t& high);
    std::size_t stateSize;
    std::size_t stateAlign;
};

const Kernel& BaselineKernel();
// Only on a processor with AVX2; nullptr where it was not built.
const Kernel* Avx2Kernel();
// The fastest kernel this processor runs.
const Kernel& BestKernel();

}  // namespace payload::xxh3
