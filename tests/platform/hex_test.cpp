/*
 * Checks hex encoding in both cases, and decoding that gives a value only for the exact length
 * asked.
 */
#include "platform/hex.h"

#include <gtest/gtest.h>

TEST(Hex, EncodesEveryByteInEitherCase) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string lower = platform::ToHex(all), upper = platform::ToHex(all, platform::HexCase::Upper);
    ASSERT_EQ(lower.size(), 512u);
    EXPECT_EQ(lower.substr(0, 8), "00010203");
    // Byte n stands at 2 * n, so 0xA9 is found at 338.
    EXPECT_EQ(lower.substr(2 * 0xA9, 2), "a9");
    EXPECT_EQ(upper.substr(2 * 0xA9, 2), "A9");
    // The last four of the 512 digits are the bytes 0xFE and 0xFF.
    EXPECT_EQ(upper.substr(508), "FEFF");
    EXPECT_EQ(platform::FromHex(lower, 256), all);
    EXPECT_EQ(platform::FromHex(upper, 256), all);
    // A default view has a null data pointer as well as no length.
    EXPECT_EQ(platform::ToHex(std::string_view()), "");
}

TEST(Hex, DecodesOnlyExactlyTheDigitsAsked) {
    // The size counts bytes, not digits: "4f4B" is 2.
    const struct { const char* hex; std::size_t size; bool ok; } cases[] = {
        {"4f4B", 2, true},
        {"4f4", 2, false},     // odd
        {"4f4b00", 2, false},  // too long
        {"4f", 2, false},      // too short
        {"4g4b", 2, false},    // no digit
        {"", 0, true},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::FromHex(c.hex, c.size).has_value(), c.ok) << c.hex;
    EXPECT_EQ(platform::FromHexArray<2>("4f4B"), (std::array<unsigned char, 2> {0x4F, 0x4B}));
}
