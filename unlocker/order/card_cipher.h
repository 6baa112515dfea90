#pragma once

#include <string>
#include <string_view>

namespace unlocker {

// Enciphers the card number for the "<CCNO>" tag: each byte is XORed with the ChaCha20
// keystream (nonce all zero) under BLAKE2b-256 of the key text; an empty key text means the
// shared default key. The result has the card number's length and may hold any byte. The
// desk applies the same step to get the number back, so both must use the same key text.
std::string EncipherCardNumber(std::string_view cardNumber, std::string_view keyText);

}  // namespace unlocker
