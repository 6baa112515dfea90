/*
 * Checks the conversion between Windows-1252 and UTF-8, both ways and for input that has no
 * counterpart.
 */
#include "platform/cp1252.h"

#include <gtest/gtest.h>

using platform::Cp1252ToUtf8;
using platform::Utf8ToCp1252;

TEST(Cp1252, ConvertsBothWays) {
    const struct { std::string cp; std::string utf8; } cases[] = {
        {"abc", "abc"},
        {"\xB6", "\xC2\xB6"},            // paragraph sign
        {"\x80", "\xE2\x82\xAC"},        // euro sign
        {"\x81", "\xC2\x81"},            // undefined byte: control of the same number
        {"\x9D", "\xC2\x9D"},
        {"\xFF", "\xC3\xBF"},
        {std::string("\0", 1), std::string("\0", 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252ToUtf8(c.cp), c.utf8) << c.utf8;
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp) << c.utf8;
    }
}

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // This holds only because undefined bytes such as 0x81 become control characters and come
    // back, not question marks.
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Cp1252, UnrepresentableBecomesQuestionMark) {
    // The literal is split because "b" would otherwise be read as a further digit of \xAD.
    EXPECT_EQ(Utf8ToCp1252("a\xE4\xB8\xAD" "b"), "a?b");  // a CJK character
    EXPECT_EQ(Utf8ToCp1252("x\xC3"), "x?");                 // cut-off sequence
    // Neither byte can begin a sequence, so each gets its own mark.
    EXPECT_EQ(Utf8ToCp1252("\xFF\xFE"), "??");
}
