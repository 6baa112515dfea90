#pragma once

// The payload's logo: a bitmap file image, read into its parts without trusting a size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace payload {

inline constexpr std::size_t kBitmapFileHeaderSize = 14;
inline constexpr std::size_t kBitmapInfoHeaderSize = 40;

// The 40-byte information header of a bitmap.
struct BitmapInfoHeader {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;   // positive: rows bottom-up
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;

    static BitmapInfoHeader Decode(const char* bytes);
};

struct RgbQuad {
    std::uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

// A logo that has been checked whole: `bits` holds at least `Stride() * Rows()` bytes,
// the colour table as many entries as the header asks for.
struct Logo {
    std::uint32_t bfSize = 0;
    BitmapInfoHeader info;
    std::vector<RgbQuad> colours;
    std::vector<unsigned char> bits;

    int Width() const { return info.biWidth; }
    int Rows() const { return info.biHeight < 0 ? -info.biHeight : info.biHeight; }
    bool TopDown() const { return info.biHeight < 0; }
    // Bytes per row of pixel bits, padded to four.
    std::size_t Stride() const;
};

// The side of the main dialog's logo box: a larger logo is stretched into it, and the
// packer scales a larger picture into it.
inline constexpr int kLogoBox = 138;

// The largest logo side we draw; the original drawing calls took 16-bit coordinates.
inline constexpr int kMaxLogoSide = 32767;
// The most pixels a logo may have. A one-bit logo packs eight pixels into a byte and its
// picture takes four bytes a pixel, so a small block could otherwise ask for gigabytes;
// this keeps the picture at 64 MB, far more than the 138 by 138 box needs.
inline constexpr std::uint64_t kMaxLogoPixels = 4096 * 4096;

// The largest logo block ParseLogo takes: both headers, a full colour table and the bits of
// the largest 24-bit picture. A payload whose logo size says more has no logo, and nothing
// of its block is read.
inline constexpr std::uint64_t kMaxLogoBlockSize =
    kBitmapFileHeaderSize + kBitmapInfoHeaderSize + 256 * 4 + kMaxLogoPixels * 3;

// Reads a logo block: the file header, the information header, the colour table (biClrUsed
// entries, else 2, 16 or 256 for 1, 4 and 8 bits a pixel, none for 24) and, right behind
// it, up to bfSize bytes of bits. Uncompressed 1, 4, 8 and 24 bits a pixel only. Nothing
// when the block is not such a bitmap, holds fewer bits than its rows need or has more
// than kMaxLogoPixels pixels: a damaged logo is no logo. Nothing is sized from the block's
// numbers beyond what it holds.
std::optional<Logo> ParseLogo(std::string_view block);

// Where the main dialog draws a logo of this size: stretched into the 138 by 138 box at
// (396, 20) when wider or taller than it, else unscaled and centred in it.
struct LogoRect {
    int x, y, width, height;
    bool operator==(const LogoRect&) const = default;
};
LogoRect LogoPlacement(int width, int height);

}  // namespace payload
