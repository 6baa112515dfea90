#include "platform/card_cipher.h"
#include "order/order_form.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fstream>

using platform::EncipherCardNumber;

// The vectors the desk's tests decipher: both programs must agree on every one of them.
TEST(EncipherCardNumber, SharedCardVectors) {
    std::ifstream in(testsupport::TestDataDir() / "data" / "card_vectors.txt", std::ios::binary);
    ASSERT_TRUE(in) << "tests/data/card_vectors.txt";
    std::string line;
    int count = 0;
    bool sawNul = false, sawCr = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        ASSERT_NE(t2, std::string::npos) << line;
        const std::string key = line.substr(0, t1);
        const std::string card = line.substr(t1 + 1, t2 - t1 - 1);
        const std::string hex = line.substr(t2 + 1);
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
