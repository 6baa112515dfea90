/*
 * Computes a 128-bit XXH3 checksum over data fed in pieces, with the bytes of the stored checksum
 * counted as zeros, so that the checksum can lie inside the data it covers. Pieces must come in
 * order and without gaps, since fed_ alone tells where each one lies.
 */
#include "shell/payload_checksum.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <new>

namespace unlocker {

struct PayloadHasher::State {
    XXH3_state_t* xxh = XXH3_createState();
    State() {
        if (!xxh) throw std::bad_alloc();
        XXH3_128bits_reset(xxh);
    }
    ~State() { XXH3_freeState(xxh); }
};

PayloadHasher::PayloadHasher(std::int64_t checksumAt)
    : state_(std::make_unique<State>()), checksumAt_(checksumAt) {}

PayloadHasher::~PayloadHasher() = default;

void PayloadHasher::Update(const char* data, std::size_t count) {
    const std::int64_t start = fed_, end = fed_ + std::int64_t(count);
    fed_ = end;
    // The part of this piece that overlaps the checksum field. With the field at 100 and a piece
    // covering 90 to 110, ten data bytes are hashed, then ten zeros.
    const std::int64_t zeroFrom = std::max(start, checksumAt_);
    const std::int64_t zeroTo = std::min(end, checksumAt_ + std::int64_t(sizeof(PayloadChecksum)));
    if (checksumAt_ < 0 || zeroFrom >= zeroTo) {
        XXH3_128bits_update(state_->xxh, data, count);
        return;
    }
    static constexpr std::array<char, sizeof(PayloadChecksum)> zeros {};
    XXH3_128bits_update(state_->xxh, data, std::size_t(zeroFrom - start));
    XXH3_128bits_update(state_->xxh, zeros.data(), std::size_t(zeroTo - zeroFrom));
    XXH3_128bits_update(state_->xxh, data + (zeroTo - start), std::size_t(end - zeroTo));
}

PayloadChecksum PayloadHasher::Digest() const {
    const XXH128_hash_t h = XXH3_128bits_digest(state_->xxh);
    PayloadChecksum out {};
    for (int i = 0; i < 8; ++i) {
        // Low half first, least significant byte first, whatever the machine's byte order.
        out[std::size_t(i)] = static_cast<unsigned char>(h.low64 >> (8 * i));
        out[std::size_t(8 + i)] = static_cast<unsigned char>(h.high64 >> (8 * i));
    }
    return out;
}

}  // namespace unlocker
