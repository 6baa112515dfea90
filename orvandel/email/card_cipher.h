#pragma once

#include <string>
#include <string_view>

namespace orvandel {

// The key text that applies when the setting CardKey is missing or empty. The unlocker
// uses the same default, so an unconfigured desk reads an unconfigured unlocker's orders.
inline constexpr std::string_view kDefaultCardKey = "Tessaline order desk";

// Turns an unpacked "<CCNO>" value back into the card number as typed: each byte is XORed
// with the ChaCha20 keystream (nonce all zero) under BLAKE2b-256 of the key text. The
// unlocker applies the same step to encipher, so the result has the value's length.
std::string DecipherCardNumber(std::string_view value, std::string_view keyText);

}  // namespace orvandel
