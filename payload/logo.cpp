/*
 * Turns the bytes of a bitmap into a Logo and works out where it is drawn. ParseLogo decodes the
 * headers, bounds the dimensions, then checks the colour table and the pixel rows against the
 * block's real length before copying either. Stride and Rows give the byte count the rows need, so
 * they must agree with how the bits are later read.
 */
#include "payload/logo.h"

#include "payload/payload_layout.h"

#include <cstring>

namespace payload {

// The caller must supply all 40 bytes; no length is checked here.
BitmapInfoHeader BitmapInfoHeader::Decode(const char* b) {
    BitmapInfoHeader h;
    h.biSize = GetU32(b + 0);
    h.biWidth = static_cast<std::int32_t>(GetU32(b + 4));
    h.biHeight = static_cast<std::int32_t>(GetU32(b + 8));
    h.biPlanes = GetU16(b + 12);
    h.biBitCount = GetU16(b + 14);
    h.biCompression = GetU32(b + 16);
    h.biSizeImage = GetU32(b + 20);
    h.biXPelsPerMeter = static_cast<std::int32_t>(GetU32(b + 24));
    h.biYPelsPerMeter = static_cast<std::int32_t>(GetU32(b + 28));
    h.biClrUsed = GetU32(b + 32);
    h.biClrImportant = GetU32(b + 36);
    return h;
}

// Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes.
std::size_t Logo::Stride() const {
    const std::uint64_t bitsPerRow = std::uint64_t(info.biWidth) * info.biBitCount;
    return static_cast<std::size_t>((bitsPerRow + 31) / 32 * 4);
}

std::optional<Logo> ParseLogo(std::string_view block) {
    constexpr std::size_t headers = kBitmapFileHeaderSize + kBitmapInfoHeaderSize;
    if (block.size() < headers || block[0] != 'B' || block[1] != 'M') return std::nullopt;
    Logo logo;
    logo.bfSize = GetU32(block.data() + 2);
    logo.info = BitmapInfoHeader::Decode(block.data() + kBitmapFileHeaderSize);
    const BitmapInfoHeader& h = logo.info;
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return std::nullopt;
    if (h.biCompression != 0) return std::nullopt;
    if (h.biWidth < 1 || h.biWidth > kMaxLogoSide) return std::nullopt;
    // Keeping the height within these bounds also lets Rows negate it without overflow.
    if (h.biHeight == 0 || h.biHeight < -kMaxLogoSide || h.biHeight > kMaxLogoSide)
        return std::nullopt;
    if (std::uint64_t(h.biWidth) * std::uint64_t(logo.Rows()) > kMaxLogoPixels) return std::nullopt;

    // A count of zero means the full table for the depth, such as 256 entries for 8 bits. The
    // count comes from the block, so the table's end is computed in 64 bits and checked before the
    // resize.
    const std::uint64_t n = h.biClrUsed != 0 ? h.biClrUsed : bpp <= 8 ? (1u << bpp) : 0;
    const std::uint64_t bitsStart = headers + 4 * n;
    if (bitsStart > block.size()) return std::nullopt;
    logo.colours.resize(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < n; ++k) {
        const char* q = block.data() + headers + 4 * k;
        logo.colours[k] = {static_cast<std::uint8_t>(q[0]), static_cast<std::uint8_t>(q[1]),
                           static_cast<std::uint8_t>(q[2]), static_cast<std::uint8_t>(q[3])};
    }

    const std::uint64_t available = block.size() - bitsStart;
    const std::uint64_t taken = logo.bfSize < available ? logo.bfSize : available;
    const std::uint64_t needed = std::uint64_t(logo.Stride()) * std::uint64_t(logo.Rows());
    // A 2 by 2 picture of 24 bits needs 2 rows of 8 bytes; with a bfSize of 10 it is refused even
    // if the block holds more.
    if (taken < needed) return std::nullopt;
    const auto* bits = reinterpret_cast<const unsigned char*>(block.data() + bitsStart);
    logo.bits.assign(bits, bits + needed);
    return logo;
}

LogoRect LogoPlacement(int width, int height) {
    constexpr int left = 396, top = 20, side = kLogoBox;
    if (width > side || height > side) return {left, top, side, side};
    // A 100 by 50 logo lands at x = 396 + 69 - 50 = 415, y = 20 + 69 - 25 = 64.
    return {left + side / 2 - width / 2, top + side / 2 - height / 2, width, height};
}

}  // namespace payload
