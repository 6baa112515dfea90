#include "platform/card_cipher.h"
#include "order/order_form.h"

#include "support/card_vectors.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The cipher's bytes; the cryptography library starts in every test.
std::string EncipherCardNumber(std::string_view text, std::string_view key) {
    return platform::EncipherCardNumber(text, key).Value();
}

}  // namespace

// The vectors the desk's tests decipher: both programs must agree on every one of them.
TEST(EncipherCardNumber, SharedCardVectors) {
    int count = 0;
    bool sawNul = false, sawCr = false;
    for (const auto& [key, card, hex, line] : support::ReadCardVectors()) {
        const std::string enciphered = EncipherCardNumber(card, key);
        EXPECT_EQ(enciphered.size(), card.size()) << line;
        EXPECT_EQ(unlocker::HexText(enciphered), hex) << line;
        // The same step undoes itself.
        EXPECT_EQ(EncipherCardNumber(enciphered, key), card) << line;
        sawNul |= enciphered.find('\0') != std::string::npos;
        sawCr |= enciphered.find('\r') != std::string::npos;
        ++count;
    }
    EXPECT_GE(count, 10);
    EXPECT_TRUE(sawNul && sawCr) << "vectors with the bytes 00 and 0D";
}

TEST(EncipherCardNumber, EmptyKeyIsTheSharedDefault) {
    EXPECT_EQ(EncipherCardNumber("4111", ""), EncipherCardNumber("4111", "Tessaline order desk"));
    EXPECT_NE(EncipherCardNumber("4111", "another publisher"), EncipherCardNumber("4111", ""));
}
