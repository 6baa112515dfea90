#pragma once

// The logo as the unlocker reads it: a bitmap file with the 40-byte information header,
// uncompressed, 8 bits a pixel with a palette when the picture has at most 256 colours,
// else 24 bits a pixel.

#include <cstdint>
#include <string>
#include <vector>

namespace packager {

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;   // 0xRRGGBB, rows top-down
};

struct LogoBlock {
    std::string bitmap;    // the bitmap file's bytes
    int width = 0, height = 0;
    int bitsPerPixel = 0;
    int colours = 0;       // palette entries; 0 for 24 bits a pixel
};

LogoBlock EncodeBitmap(const RgbPicture& picture);

}  // namespace packager
