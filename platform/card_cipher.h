#pragma once

// The key-text card cipher: the one piece of the order form that both programs must get
// byte for byte the same, the unlocker enciphering and the desk deciphering.

#include "platform/result.h"

#include <string>
#include <string_view>

namespace platform {

// The key text that applies when an unlocker carries none and the desk's setting CardKey
// is missing or empty.
inline constexpr std::string_view kDefaultCardKey = "Tessaline order desk";

// Byte i of the text XOR byte i of the ChaCha20 keystream (nonce all zero) under
// BLAKE2b-256 of the key text; an empty key text means the default. The result has the
// text's length and may hold any byte. The step is its own inverse: the unlocker
// enciphers a card number with it and the desk gets the number back with it. An Error only
// when the cryptography library cannot start.
Result<std::string> EncipherCardNumber(std::string_view text, std::string_view keyText);
inline Result<std::string> DecipherCardNumber(std::string_view value, std::string_view keyText) {
    return EncipherCardNumber(value, keyText);
}

}  // namespace platform
