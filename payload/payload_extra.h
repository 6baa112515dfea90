#pragma once

// The payload's extra block as this kit uses it: "KITX", then entries of a four-byte tag, a
// little-endian 32-bit length and that many bytes of value. An older reader skips the block
// whole; a block that does not begin with "KITX" is another packer's and is ignored.

#include "platform/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace payload {

inline constexpr std::string_view kExtraMagic = "KITX";
inline constexpr std::string_view kCardPublicKeyTag = "CPK1";
inline constexpr std::string_view kChecksumTag = "SUM1";
inline constexpr std::size_t kExtraEntryHeadSize = 8;

// The X25519 public key that card numbers are sealed for.
using CardPublicKey = std::array<unsigned char, 32>;
// XXH3-128 over the payload, low half first.
using PayloadChecksum = std::array<unsigned char, 16>;

struct ExtraEntry {
    std::string tag;    // four ASCII bytes
    std::string value;
};

// The block's bytes: the magic, then each entry in the order given.
std::string EncodeExtraBlock(const std::vector<ExtraEntry>& entries);

// What a payload's extra block carries for this kit.
struct PayloadExtras {
    std::optional<CardPublicKey> cardPublicKey;
    std::optional<PayloadChecksum> checksum;
    // Where the checksum's 16 bytes stand, from the start of the extra block; -1 without one.
    std::int64_t checksumOffset = -1;
};

// What a payload whose extra block is damaged is refused with.
inline constexpr const char* kBadExtraBlock = "Unlocker is corrupted. Extra block is bad.";

// Reads a block given whole. Nothing when it is another packer's; the error
// kBadExtraBlock when an entry runs past its end or a known entry has the wrong length.
platform::Result<PayloadExtras> ParseExtraBlock(std::string_view block);

// Hexadecimal text of a key, 64 lower-case digits, and back (upper or lower case; nothing
// unless exactly 64 digits).
std::string CardPublicKeyHex(const CardPublicKey& key);
std::optional<CardPublicKey> ParseCardPublicKey(std::string_view hex);

}  // namespace payload
