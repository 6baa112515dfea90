#pragma once

#include "payload/payload_extra.h"
#include "platform/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace unlocker {

// Seals the card number for the desk's public key (an anonymous sealed box: an ephemeral
// key pair and a MAC, 48 bytes more than the number). Only the desk holding the matching
// secret key can open it; the unlocker cannot, nor can anyone holding the unlocker.
platform::Result<std::string> SealCardNumber(std::string_view cardNumber,
                                             const payload::CardPublicKey& publicKey);

// The keys an unlocker protects card numbers with: the public key when its payload carries
// one, else the key text.
struct CardKeys {
    std::string keyText;
    std::optional<payload::CardPublicKey> publicKey;
};

// The "<CCNO>" value's bytes for a card number; an Error when the cryptography library
// cannot start or cannot seal.
platform::Result<std::string> ProtectCardNumber(std::string_view cardNumber, const CardKeys& keys);

}  // namespace unlocker
