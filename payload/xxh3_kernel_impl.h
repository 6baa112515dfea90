#pragma once

// The body of one kernel; included once by each file that builds one, with the
// instruction set that file is compiled for.

#include "payload/xxh3_kernel.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace payload::xxh3 {
namespace {

void Reset(void* state) { XXH3_128bits_reset(static_cast<XXH3_state_t*>(state)); }

void Update(void* state, const void* data, std::size_t count) {
    XXH3_128bits_update(static_cast<XXH3_state_t*>(state), data, count);
}

void Digest(const void* state, std::uint64_t& low, std::uint64_t& high) {
    const XXH128_hash_t h = XXH3_128bits_digest(static_cast<const XXH3_state_t*>(state));
    low = h.low64;
    high = h.high64;
}

constexpr Kernel kKernel{Reset, Update, Digest, sizeof(XXH3_state_t), alignof(XXH3_state_t)};

}  // namespace
}  // namespace payload::xxh3
