// The checksum's kernels: the baseline and the AVX2 build give libxxhash's own XXH3-128,
// however the bytes are cut into pieces.
#include "payload/xxh3_kernel.h"

#include <xxhash.h>

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// Feeds data to one kernel in pieces of the given size and returns its digest. With empty data the
// loop makes no update call, so the digest comes from the reset state.
XXH128_hash_t Hash(const payload::xxh3::Kernel& k, const std::string& data, std::size_t piece) {
    // The kernel tells its state's size and alignment. This is raw memory until reset fills it,
    // and it must be freed with the same alignment.
    void* state = ::operator new(k.stateSize, std::align_val_t(k.stateAlign));
    k.reset(state);
    for (std::size_t at = 0; at < data.size(); at += piece)
        k.update(state, data.data() + at, std::min(piece, data.size() - at));
    XXH128_hash_t h{};
    k.digest(state, h.low64, h.high64);
    ::operator delete(state, std::align_val_t(k.stateAlign));
    return h;
}

}  // namespace

TEST(ChecksumKernel, EveryKernelGivesTheLibrarysHash) {
    std::mt19937 random(7);
    // The fixed seed makes a failure repeatable. At 3 MiB + 17, pieces of 1 << 18 make twelve full
    // updates and a last one of 17 bytes.
    std::string data(3 * 1024 * 1024 + 17, '\0');
    for (char& c : data) c = static_cast<char>(random());
    std::vector<const payload::xxh3::Kernel*> kernels{&payload::xxh3::BaselineKernel(),
                                                       &payload::xxh3::BestKernel()};
    if (const auto* avx2 = payload::xxh3::Avx2Kernel()) kernels.push_back(avx2);
    // XXH3 has separate code for inputs up to 240 bytes, so the sizes cover empty, tiny, the last
    // short length and long input.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{240}, data.size()}) {
        const std::string part = data.substr(0, size);
        const XXH128_hash_t want = XXH3_128bits(part.data(), part.size());
        for (const auto* k : kernels)
            for (const std::size_t piece : {std::size_t{1} << 18, std::size_t{7}, std::size_t{4093}}) {
                // In sevens, the full data would take 449393 updates per kernel.
                if (piece == 7 && size > 4096) continue;  // byte dribbles only on short inputs
                const XXH128_hash_t got = Hash(*k, part, piece);
                EXPECT_EQ(got.low64, want.low64) << size << " bytes in pieces of " << piece;
                EXPECT_EQ(got.high64, want.high64) << size << " bytes in pieces of " << piece;
            }
    }
}
