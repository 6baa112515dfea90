/*
 * Writes and reads the extra block, a magic followed by tagged, length-prefixed values.
 * ParseExtraBlock walks the entries by their lengths, keeps the two tags it knows and steps over
 * others, so new tags can be added without breaking it. It also notes where the checksum value
 * stands, which the hasher needs in order to zero those bytes.
 */
#include "payload/payload_extra.h"

#include "payload/payload_layout.h"

#include "platform/hex.h"

#include <algorithm>

namespace payload {
namespace {

platform::Error Bad() { return platform::Error {kBadExtraBlock, {}, {}}; }

template <std::size_t N>
std::optional<std::array<unsigned char, N>> Fixed(std::string_view value) {
    if (value.size() != N) return std::nullopt;
    std::array<unsigned char, N> out{};
    std::copy(value.begin(), value.end(), out.begin());
    return out;
}

}  // namespace

std::string EncodeExtraBlock(const std::vector<ExtraEntry>& entries) {
    std::string block(kExtraMagic);
    for (const ExtraEntry& e : entries) {
        char head[kExtraEntryHeadSize] = {};
        // A tag shorter than four bytes is padded with zeros and a longer one is cut, so the head
        // keeps its size.
        std::copy_n(e.tag.begin(), std::min<std::size_t>(e.tag.size(), 4), head);
        PutU32(head + 4, static_cast<std::uint32_t>(e.value.size()));
        block.append(head, sizeof head);
        block += e.value;
    }
    return block;
}

platform::Result<PayloadExtras> ParseExtraBlock(std::string_view block) {
    PayloadExtras extras;
    // Another packer's block is no error: the result is simply empty.
    if (block.substr(0, kExtraMagic.size()) != kExtraMagic) return extras;
    std::size_t at = kExtraMagic.size();
    while (at < block.size()) {
        if (block.size() - at < kExtraEntryHeadSize) return Bad();
        const std::string_view tag = block.substr(at, 4);
        const std::uint32_t length = GetU32(block.data() + at + 4);
        at += kExtraEntryHeadSize;
        // Compared with what is left instead of adding to the position, so a huge length cannot
        // wrap around.
        if (length > block.size() - at) return Bad();
        const std::string_view value = block.substr(at, length);
        if (tag == kCardPublicKeyTag) {
            extras.cardPublicKey = Fixed<32>(value);
            if (!extras.cardPublicKey) return Bad();
        } else if (tag == kChecksumTag) {
            extras.checksum = Fixed<16>(value);
            if (!extras.checksum) return Bad();
            // Already past the entry head: a checksum entry right after the magic gives 4 + 8 =
            // 12.
            extras.checksumOffset = static_cast<std::int64_t>(at);
        }
        at += length;
    }
    return extras;
}

std::string CardPublicKeyHex(const CardPublicKey& key) { return platform::ToHex(key); }

std::optional<CardPublicKey> ParseCardPublicKey(std::string_view hex) {
    return platform::FromHexArray<std::tuple_size_v<CardPublicKey>>(hex);
}

}  // namespace payload
