/*
 * Converts bytes to hex and back through libsodium, with the length checks and the upper-casing
 * done around it.
 */
#include "platform/hex.h"

#include <sodium.h>

namespace platform {

std::string ToHex(std::span<const unsigned char> bytes, HexCase digits) {
    // The extra byte holds the terminator that sodium_bin2hex writes.
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    hex.pop_back();
    if (digits == HexCase::Upper) {
        // 'a' to 'f' lose the 0x20 bit, the digits keep theirs, without a branch on the value.
        for (char& c : hex) {
            // For 'a' (97), 96 - 97 shifts to -1, so the mask is 0x20 and gives 'A'; for '7' (55),
            // 41 shifts to 0 and nothing changes.
            const int mask = (('a' - 1 - static_cast<int>(c)) >> 8) & 0x20;
            c = static_cast<char>(c ^ mask);
        }
    }
    return hex;
}

std::string ToHex(std::string_view bytes, HexCase digits) {
    return ToHex(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
                 digits);
}

std::optional<std::string> FromHex(std::string_view hex, std::size_t size) {
    if (hex.size() != 2 * size) return std::nullopt;
    std::string bytes(size, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium_hex2bin can stop at a non-digit and still return 0, so length
    // and end must show that the whole text was read.
    if (sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), hex.data(),
                       hex.size(), nullptr, &length, &end) != 0 ||
        length != size || end != hex.data() + hex.size())
        return std::nullopt;
    return bytes;
}

}  // namespace platform
