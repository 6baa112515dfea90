/*
 * Hashes a key text of any length down to a 32-byte key, then XORs the text with the stream which
 * that key gives. The derived key is wiped from the stack before the result goes back.
 */
#include "platform/card_cipher.h"

#include <sodium.h>

namespace platform {

Result<std::string> EncipherCardNumber(std::string_view text, std::string_view keyText) {
    // sodium_init returns 1 when an earlier call has done the work, so only a negative result is a
    // failure.
    if (sodium_init() < 0) return Error{"The cryptography library cannot start", {}, {}};
    if (keyText.empty()) keyText = kDefaultCardKey;
    unsigned char key[crypto_stream_chacha20_KEYBYTES];
    static_assert(sizeof key == 32);
    crypto_generichash(key, sizeof key, reinterpret_cast<const unsigned char*>(keyText.data()),
                       keyText.size(), nullptr, 0);
    const unsigned char nonce[crypto_stream_chacha20_NONCEBYTES] = {};
    std::string out(text.size(), '\0');
    if (!text.empty())
        crypto_stream_chacha20_xor(reinterpret_cast<unsigned char*>(out.data()),
                                   reinterpret_cast<const unsigned char*>(text.data()),
                                   text.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    return out;
}

}  // namespace platform
