/*
 * Turns a card number into the bytes an order carries, by libsodium's sealed box when a public key
 * is at hand and otherwise by the platform's key-text cipher.
 */
#include "order/card_cipher.h"

#include "platform/card_cipher.h"

#include <sodium.h>

namespace unlocker {

platform::Result<std::string> SealCardNumber(std::string_view cardNumber,
                                             const payload::CardPublicKey& publicKey) {
    // sodium_init returns 1 when the library is already running, so repeated calls pass.
    if (sodium_init() < 0) return platform::Error{"The cryptography library cannot start", {}, {}};
    static_assert(std::tuple_size_v<payload::CardPublicKey> == crypto_box_PUBLICKEYBYTES);
    // The box needs its full size beforehand: 16 digits take 16 + 48 = 64 bytes.
    std::string out(cardNumber.size() + crypto_box_SEALBYTES, '\0');
    if (crypto_box_seal(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(cardNumber.data()),
                        cardNumber.size(), publicKey.data()) != 0)
        return platform::Error{"The card number cannot be sealed", {}, {}};
    return out;
}

platform::Result<std::string> ProtectCardNumber(std::string_view cardNumber, const CardKeys& keys) {
    if (keys.publicKey) return SealCardNumber(cardNumber, *keys.publicKey);
    return platform::EncipherCardNumber(cardNumber, keys.keyText);
}

}  // namespace unlocker
