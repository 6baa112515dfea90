/*
 * Checks the UTF-8 decoder and the Windows-1252 converter with well-formed and malformed byte
 * strings. One table feeds both DecodeUtf8 and IsValidUtf8, so the two must agree on every row. A
 * long text then shows that length alone does not change the outcome.
 */
#include "platform/cp1252.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

using platform::DecodeUtf8;

TEST(Utf8, StrictAboutEveryForm) {
    // badByte counts from 1 and 0 marks a valid text. It is where the bad form starts: "x\xE2\x80"
    // gives 2, its lead byte, not the end.
    const struct { const char* what; std::string bytes; std::u32string chars; std::size_t badByte; } cases[] = {
        {"ASCII", "A\tZ", U"A\tZ", 0},
        {"two, three and four bytes", "\xC3\xBC\xE2\x80\x94\xF0\x9F\x98\x80", U"\u00FC\u2014\U0001F600", 0},
        {"the last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", 0},
        {"an empty text", "", U"", 0},
        {"overlong NUL", "A\xC0\x80Z", U"", 2},
        {"overlong slash", "\xE0\x80\xAF", U"", 1},
        {"overlong four bytes", "ab\xF0\x82\x82\xAC", U"", 3},
        {"a surrogate", "\xED\xA0\x80", U"", 1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", U"", 1},
        {"a lone continuation byte", "x\x80", U"", 2},
        {"cut off at the end", "x\xE2\x80", U"", 2},
        {"Windows-1252 text", "f\xFCr", U"", 2},
    };
    for (const auto& c : cases) {
        const auto decoded = DecodeUtf8(c.bytes);
        EXPECT_EQ(platform::IsValidUtf8(c.bytes), c.badByte == 0) << c.what;
        if (c.badByte == 0) {
            ASSERT_TRUE(decoded) << c.what;
            EXPECT_EQ(*decoded, c.chars) << c.what;
        } else {
            ASSERT_FALSE(decoded) << c.what;
            EXPECT_EQ(decoded.GetError().what, "not valid UTF-8 at byte " + std::to_string(c.badByte))
                << c.what;
        }
    }
}

TEST(Utf8, LongTextsDecodeWhole) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "\xC3\xA9";
    const auto decoded = DecodeUtf8(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 5000u);
    // The bad form comes after 10000 good bytes, so a check that stops early would pass it.
    EXPECT_FALSE(platform::IsValidUtf8(text + "\xC0\x80"));
}

// Each byte of a bad form becomes one "?": C0 80 gives two, ED A0 80 three.
TEST(Utf8, ToWindows1252NeverMakesACharacterOfABadForm) {
    const struct { std::string utf8, cp; } cases[] = {
        {"A\xC0\x80Z", "A??Z"},
        {"\xED\xA0\x80", "???"},
        {"f\xC3\xBCr \xE2\x80\x94", "f\xFCr \x97"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::Utf8ToCp1252(c.utf8), c.cp) << c.utf8;
}
