/*
 * Computes the payload checksum as a stream, through whichever hash kernel BestKernel returns.
 * Update tracks its place in the payload by counting the bytes fed, so callers must pass every
 * byte once and in order; that count is how it finds the checksum's own bytes and feeds zeros for
 * them.
 */
#include "payload/payload_checksum.h"

#include "payload/xxh3_kernel.h"

#include <algorithm>
#include <array>
#include <new>

namespace payload {

struct PayloadHasher::State {
    // Must stay declared before xxh, whose allocation reads the kernel's size and alignment.
    const xxh3::Kernel& kernel = xxh3::BestKernel();
    void* xxh = ::operator new(kernel.stateSize, std::align_val_t(kernel.stateAlign));
    State() { kernel.reset(xxh); }
    ~State() { ::operator delete(xxh, std::align_val_t(kernel.stateAlign)); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

PayloadHasher::PayloadHasher(std::int64_t checksumAt)
    : state_(std::make_unique<State>()), checksumAt_(checksumAt) {}

PayloadHasher::~PayloadHasher() = default;

void PayloadHasher::Update(const char* data, std::size_t count) {
    const std::int64_t start = fed_, end = fed_ + std::int64_t(count);
    fed_ = end;
    const std::int64_t zeroFrom = std::max(start, checksumAt_);
    const std::int64_t zeroTo = std::min(end, checksumAt_ + std::int64_t(sizeof(PayloadChecksum)));
    // Without the negative test, an offset of -1 would zero the payload's first 15 bytes.
    if (checksumAt_ < 0 || zeroFrom >= zeroTo) {
        state_->kernel.update(state_->xxh, data, count);
        return;
    }
    static constexpr std::array<char, sizeof(PayloadChecksum)> zeros {};
    // The window may straddle calls: with the checksum at 100, 10 bytes from 96 feed 4 of data and
    // 6 zeros, and the next call zeros the remaining 10.
    state_->kernel.update(state_->xxh, data, std::size_t(zeroFrom - start));
    state_->kernel.update(state_->xxh, zeros.data(), std::size_t(zeroTo - zeroFrom));
    state_->kernel.update(state_->xxh, data + (zeroTo - start), std::size_t(end - zeroTo));
}

PayloadChecksum PayloadHasher::Digest() const {
    std::uint64_t low = 0, high = 0;
    state_->kernel.digest(state_->xxh, low, high);
    PayloadChecksum out {};
    for (int i = 0; i < 8; ++i) {
        out[std::size_t(i)] = static_cast<unsigned char>(low >> (8 * i));
        out[std::size_t(8 + i)] = static_cast<unsigned char>(high >> (8 * i));
    }
    return out;
}

}  // namespace payload
