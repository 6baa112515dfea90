/*
 * Checks how a bitmap held in a byte string is parsed and where a picture is placed. MakeBitmap
 * builds the inputs from a spec, a few are then spoilt by hand, and ParseLogo answers with a logo
 * or with nothing. LogoPlacement is tested on plain numbers, without a bitmap.
 */
#include "payload/logo.h"

#include "support/payload_builder.h"

#include <gtest/gtest.h>

using testsupport::BitmapSpec;
using testsupport::MakeBitmap;
using payload::LogoPlacement;
using payload::LogoRect;
using payload::ParseLogo;

TEST(ParseLogo, ReadsEveryDepthWithItsColourTable) {
    const struct { int bpp; std::size_t colours; } cases[] = {{1, 2}, {4, 16}, {8, 256}, {24, 0}};
    for (const auto& c : cases) {
        const auto logo = ParseLogo(MakeBitmap({.width = 13, .height = 7, .bitsPerPixel = c.bpp}));
        ASSERT_TRUE(logo) << c.bpp;
        EXPECT_EQ(logo->colours.size(), c.colours) << c.bpp;
        EXPECT_EQ(logo->Width(), 13);
        EXPECT_EQ(logo->Rows(), 7);
        // Bitmap rows are padded to four bytes: 13 pixels at 24 bits need 39 bytes and take 40, so
        // the block holds 280.
        EXPECT_EQ(logo->bits.size(), logo->Stride() * 7) << c.bpp;
    }
}

TEST(ParseLogo, TwentyFourBitsHaveNoTableAndBitsRightBehindTheHeader) {
    const std::string file = MakeBitmap({.width = 2, .height = 2, .bitsPerPixel = 24});
    const auto logo = ParseLogo(file);
    ASSERT_TRUE(logo);
    EXPECT_TRUE(logo->colours.empty());
    // The headers take 14 + 40 = 54 bytes. Two pixels of three bytes are padded from 6 to 8, and
    // two rows make 16.
    EXPECT_EQ(std::string(logo->bits.begin(), logo->bits.end()), file.substr(54, 16));
}

TEST(ParseLogo, ClrUsedSetsTheTableAndTheBitsOffset) {
    const std::string file = MakeBitmap({.width = 4, .height = 1, .bitsPerPixel = 8, .clrUsed = 3});
    const auto logo = ParseLogo(file);
    ASSERT_TRUE(logo);
    ASSERT_EQ(logo->colours.size(), 3u);
    EXPECT_EQ(logo->colours[2].blue, 2);
    EXPECT_EQ(logo->colours[2].green, 253);
    EXPECT_EQ(logo->colours[2].red, 128);
    // Three table entries of four bytes push the bits back by 12, where a full table would push
    // them by 1024.
    EXPECT_EQ(std::string(logo->bits.begin(), logo->bits.end()), file.substr(54 + 12, 4));
}

TEST(ParseLogo, DamagedLogosAreNoLogo) {
    std::string notBm = MakeBitmap({});
    notBm[0] = 'X';
    std::string rle = MakeBitmap({});
    // Byte 16 of the info header is the low byte of biCompression, and 1 there means run-length
    // coding.
    rle[14 + 16] = 1;
    const struct { const char* what; std::string bytes; } cases[] = {
        {"empty", ""},
        {"file header only", MakeBitmap({}).substr(0, 14)},
        {"not BM", notBm},
        {"compressed", rle},
        {"bits cut", MakeBitmap({.cutBits = 1})},
        {"bfSize below the bits", MakeBitmap({.bfSize = 10})},
        {"huge biClrUsed", MakeBitmap({.clrUsed = 0xFFFFFFFF, .colours = 4})},
        {"16 bits a pixel", MakeBitmap({.bitsPerPixel = 16})},
        {"zero width", MakeBitmap({.width = 0})},
        {"zero height", MakeBitmap({.height = 0})},
        {"width past 16 bits", MakeBitmap({.width = 40000, .height = 1, .bitsPerPixel = 1})},
    };
    // The row 40000 wide has few pixels, so it is the width alone that has it refused.
    for (const auto& c : cases) EXPECT_FALSE(ParseLogo(c.bytes)) << c.what;
}

TEST(ParseLogo, ALogoOfMorePixelsThanItsBoundIsNoLogo) {
    // One bit a pixel packs many pixels into a small block; the picture made from them
    // takes four bytes each.
    const struct { int width, height; bool shown; } cases[] = {
        {4096, 4096, true},
        {4097, 4096, false},
        {4096, -4097, false},
        {32767, 512, true},
        {32767, 513, false},
    };
    // The bound is 4096 x 4096 = 16777216 pixels. 32767 x 512 gives 16776704 and passes, one row
    // more gives 16809471. A negative height counts by its magnitude.
    for (const auto& c : cases) {
        const auto logo = ParseLogo(MakeBitmap({.width = c.width, .height = c.height, .bitsPerPixel = 1}));
        EXPECT_EQ(logo.has_value(), c.shown) << c.width << " x " << c.height;
    }
}

TEST(ParseLogo, TopDownRowsAreAccepted) {
    const auto logo = ParseLogo(MakeBitmap({.width = 3, .height = -2}));
    ASSERT_TRUE(logo);
    EXPECT_TRUE(logo->TopDown());
    EXPECT_EQ(logo->Rows(), 2);
}

TEST(LogoPlacement, StretchesOnlyWhatDoesNotFitTheBox) {
    const struct { int w, h; LogoRect r; } cases[] = {
        {137, 137, {397, 21, 137, 137}},
        {138, 138, {396, 20, 138, 138}},
        {139, 100, {396, 20, 138, 138}},
        {100, 139, {396, 20, 138, 138}},
        {1, 1, {465, 89, 1, 1}},
        {128, 64, {401, 57, 128, 64}},
    };
    // The box is 138 square at (396, 20), with its centre at (465, 89). A picture that fits starts
    // at the centre less half its size, rounded down: 137 gives 465 - 68 = 397. One side too long
    // fills the whole box, without keeping the proportions.
    for (const auto& c : cases) EXPECT_EQ(LogoPlacement(c.w, c.h), c.r) << c.w << "x" << c.h;
}
