#pragma once

// The payload checksum ("SUM1" in the extra block): XXH3-128 over the payload from the
// header's first byte to the byte before the trailer, the checksum's own 16 bytes read as
// zeros. Bytes are fed in file order, as they are written or read.

#include "payload/payload_extra.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace payload {

class PayloadHasher {
public:
    // `checksumAt`: where the checksum's 16 bytes stand, counted from the payload's first
    // byte; -1 when the payload carries none.
    explicit PayloadHasher(std::int64_t checksumAt);
    ~PayloadHasher();
    PayloadHasher(const PayloadHasher&) = delete;
    PayloadHasher& operator=(const PayloadHasher&) = delete;

    // The next `count` bytes of the payload.
    void Update(const char* data, std::size_t count);
    // The checksum of what was fed, low half first.
    PayloadChecksum Digest() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::int64_t checksumAt_;
    std::int64_t fed_ = 0;
};

}  // namespace payload
