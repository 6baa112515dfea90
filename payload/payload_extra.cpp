#include "payload/payload_extra.h"

#include "payload/infile.h"
#include "payload/payload_layout.h"

#include <algorithm>

namespace payload {
namespace {

[[noreturn]] void Bad() { throw PayloadError("Unlocker is corrupted. Extra block is bad."); }

template <std::size_t N>
std::array<unsigned char, N> Fixed(std::string_view value) {
    if (value.size() != N) Bad();
    std::array<unsigned char, N> out{};
    std::copy(value.begin(), value.end(), out.begin());
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string EncodeExtraBlock(const std::vector<ExtraEntry>& entries) {
    std::string block(kExtraMagic);
    for (const ExtraEntry& e : entries) {
        char head[kExtraEntryHeadSize] = {};
        std::copy_n(e.tag.begin(), std::min<std::size_t>(e.tag.size(), 4), head);
        PutU32(head + 4, static_cast<std::uint32_t>(e.value.size()));
        block.append(head, sizeof head);
        block += e.value;
    }
    return block;
}

PayloadExtras ParseExtraBlock(std::string_view block) {
    PayloadExtras extras;
    if (block.substr(0, kExtraMagic.size()) != kExtraMagic) return extras;
    std::size_t at = kExtraMagic.size();
    while (at < block.size()) {
        if (block.size() - at < kExtraEntryHeadSize) Bad();
        const std::string_view tag = block.substr(at, 4);
        const std::uint32_t length = GetU32(block.data() + at + 4);
        at += kExtraEntryHeadSize;
        if (length > block.size() - at) Bad();
        const std::string_view value = block.substr(at, length);
        if (tag == kCardPublicKeyTag) {
            extras.cardPublicKey = Fixed<32>(value);
        } else if (tag == kChecksumTag) {
            extras.checksum = Fixed<16>(value);
            extras.checksumOffset = static_cast<std::int64_t>(at);
        }
        at += length;
    }
    return extras;
}

std::string CardPublicKeyHex(const CardPublicKey& key) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char b : key) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::optional<CardPublicKey> ParseCardPublicKey(std::string_view hex) {
    if (hex.size() != 64) return std::nullopt;
    CardPublicKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        key[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return key;
}

}  // namespace payload
