#include "platform/card_cipher.h"
#include "order/order_form.h"

#include "support/card_vectors.h"

#include <gtest/gtest.h>

#include <fstream>

using platform::EncipherCardNumber;

// The vectors the desk's tests decipher: both programs must agree on every one of them.
TEST(EncipherCardNumber, SharedCardVectors) {
    int count = 0;
    bool sawNul = false, sawCr = false;
    for (const auto& [key, card, hex, line] : support::ReadCardVectors()) {
        const std::string enciphered = EncipherCardNumber(card, key).Value();
        EXPECT_EQ(enciphered.size(), card.size()) << line;
        EXPECT_EQ(unlocker::HexText(enciphered), hex) << line;
        // The same step undoes itself.
        EXPECT_EQ(EncipherCardNumber(enciphered, key).Value(), card) << line;
        sawNul |= enciphered.find('\0') != std::string::npos;
        sawCr |= enciphered.find('\r') != std::string::npos;
        ++count;
    }
    EXPECT_GE(count, 10);
    EXPECT_TRUE(sawNul && sawCr) << "vectors with the bytes 00 and 0D";
}

TEST(EncipherCardNumber, EmptyKeyIsTheSharedDefault) {
    EXPECT_EQ(EncipherCardNumber("4111", "").Value(), EncipherCardNumber("4111", "Tessaline order desk").Value());
    EXPECT_NE(EncipherCardNumber("4111", "another publisher").Value(), EncipherCardNumber("4111", "").Value());
}
