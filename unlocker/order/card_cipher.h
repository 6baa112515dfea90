#pragma once

#include "shell/payload_extra.h"

#include <optional>
#include <string>
#include <string_view>

namespace unlocker {

// Enciphers the card number for the "<CCNO>" tag: each byte is XORed with the ChaCha20
// keystream (nonce all zero) under BLAKE2b-256 of the key text; an empty key text means the
// shared default key. The result has the card number's length and may hold any byte. The
// desk applies the same step to get the number back, so both must use the same key text.
std::string EncipherCardNumber(std::string_view cardNumber, std::string_view keyText);

// Seals the card number for the desk's public key (an anonymous sealed box: an ephemeral
// key pair and a MAC, 48 bytes more than the number). Only the desk holding the matching
// secret key can open it; the unlocker cannot, nor can anyone holding the unlocker.
std::string SealCardNumber(std::string_view cardNumber, const CardPublicKey& publicKey);

// The keys an unlocker protects card numbers with: the public key when its payload carries
// one, else the key text.
struct CardKeys {
    std::string keyText;
    std::optional<CardPublicKey> publicKey;
};

// The "<CCNO>" value's bytes for a card number.
std::string ProtectCardNumber(std::string_view cardNumber, const CardKeys& keys);

}  // namespace unlocker
