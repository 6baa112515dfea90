/*
 * Writes a picture as a complete bitmap file in memory. A first pass over the pixels gathers the
 * distinct colours, which decides between palette and true colour; that choice fixes the row
 * length, the offsets and the size before a byte is written. The picture must hold at least width
 * times height pixels.
 */
#include "bitmap_writer.h"

#include <algorithm>
#include <map>

namespace packager {
namespace {

// Stores the low `width` bytes of `v`, least significant first, whatever the host's byte order.
void Put(std::string& b, std::size_t at, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) b[at + std::size_t(i)] = static_cast<char>(v >> (8 * i));
}

}  // namespace

LogoBlock EncodeBitmap(const RgbPicture& p) {
    std::map<std::uint32_t, std::uint8_t> palette;
    for (const std::uint32_t c : p.pixels) {
        // The 257th colour settles the choice, so counting stops there.
        if (palette.size() > 256) break;
        palette.emplace(c & 0xFFFFFF, 0);
    }
    LogoBlock logo;
    logo.width = p.width;
    logo.height = p.height;
    logo.bitsPerPixel = palette.size() <= 256 ? 8 : 24;
    logo.colours = logo.bitsPerPixel == 8 ? int(palette.size()) : 0;
    std::uint8_t next = 0;
    // The map is sorted, so indices follow the colours' numeric order, not that of the pixels.
    // With 257 colours `next` wraps, but then no index is read.
    for (auto& [colour, index] : palette) index = next++;

    // Rows are padded to a multiple of four bytes: 138 pixels at 8 bits take 140.
    const std::size_t stride = (std::size_t(p.width) * std::size_t(logo.bitsPerPixel) + 31) / 32 * 4;
    const std::size_t table = 4 * std::size_t(logo.colours);
    const std::size_t offset = 14 + 40 + table;
    const std::size_t size = offset + stride * std::size_t(p.height);
    std::string& b = logo.bitmap;
    b.assign(size, '\0');
    b[0] = 'B', b[1] = 'M';
    Put(b, 2, std::uint32_t(size), 4);
    Put(b, 10, std::uint32_t(offset), 4);
    Put(b, 14, 40, 4);
    Put(b, 18, std::uint32_t(p.width), 4);
    Put(b, 22, std::uint32_t(p.height), 4);   // positive: rows bottom-up
    Put(b, 26, 1, 2);
    Put(b, 28, std::uint32_t(logo.bitsPerPixel), 2);
    Put(b, 34, std::uint32_t(stride * std::size_t(p.height)), 4);
    Put(b, 38, 2835, 4);   // 72 dots an inch
    Put(b, 42, 2835, 4);
    Put(b, 46, std::uint32_t(logo.colours), 4);
    Put(b, 50, std::uint32_t(logo.colours), 4);
    for (const auto& [colour, index] : palette) {
        if (logo.bitsPerPixel != 8) break;
        Put(b, 54 + 4 * std::size_t(index), colour, 4);   // blue, green, red, 0
    }
    for (int y = 0; y < p.height; ++y) {
        char* row = b.data() + offset + stride * std::size_t(p.height - 1 - y);
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t c = p.pixels[std::size_t(y) * std::size_t(p.width) + std::size_t(x)] & 0xFFFFFF;
            if (logo.bitsPerPixel == 8) {
                row[x] = static_cast<char>(palette.at(c));
            } else {
                row[3 * x] = static_cast<char>(c & 0xFF);
                row[3 * x + 1] = static_cast<char>((c >> 8) & 0xFF);
                row[3 * x + 2] = static_cast<char>((c >> 16) & 0xFF);
            }
        }
    }
    return logo;
}

}  // namespace packager
