#pragma once

// Hexadecimal text of bytes and back, for keys, checksums and the order form's tag values.
// Built on the cryptography library's constant-time conversions: secret keys and card
// data pass through here, and their bytes leave no trace in the time taken.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class HexCase { Lower, Upper };

// Two digits a byte.
std::string ToHex(std::span<const unsigned char> bytes, HexCase digits = HexCase::Lower);
std::string ToHex(std::string_view bytes, HexCase digits = HexCase::Lower);

// The bytes of hexadecimal text, either case; nothing unless it is exactly `size` bytes'
// worth of digits.
std::optional<std::string> FromHex(std::string_view hex, std::size_t size);

template <std::size_t N>
std::optional<std::array<unsigned char, N>> FromHexArray(std::string_view hex) {
    const std::optional<std::string> bytes = FromHex(hex, N);
    if (!bytes) return std::nullopt;
    std::array<unsigned char, N> out {};
    for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<unsigned char>((*bytes)[i]);
    return out;
}

}  // namespace platform
