/*
 * Converts a logo's packed rows into a 32-bit QImage, looking palette indexes up in the colour
 * table and copying 24-bit pixels directly. Every check on size and depth comes before the first
 * pixel is read, and a failed one gives a null image.
 */
#include "shell/gui/logo_image.h"

namespace unlocker {

QImage MakeLogoImage(const payload::Logo& logo) {
    const int width = logo.Width(), rows = logo.Rows();
    // Only a picture the bits fill, within the bound a read logo keeps, is made.
    if (width < 1 || rows < 1 || std::uint64_t(width) * std::uint64_t(rows) > payload::kMaxLogoPixels)
        return QImage();
    const int bpp = logo.info.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return QImage();
    // The pixel loop does no bounds checks on the bits; it relies on this test.
    if (logo.bits.size() < logo.Stride() * std::size_t(rows)) return QImage();
    QImage image(width, rows, QImage::Format_RGB32);
    if (image.isNull()) return image;
    const std::size_t stride = logo.Stride();
    for (int row = 0; row < rows; ++row) {
        // Rows are stored bottom-up unless the height is negative.
        const unsigned char* src = logo.bits.data() + stride * std::size_t(row);
        // With 3 rows stored bottom-up, row 0 lands on y = 2 and row 2 on y = 0.
        const int y = logo.TopDown() ? row : rows - 1 - row;
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bpp == 24) {
                const unsigned char* p = src + 3 * std::size_t(x);
                // The bytes are stored as blue, green, red.
                dst[x] = qRgb(p[2], p[1], p[0]);
                continue;
            }
            unsigned index = 0;
            if (bpp == 8) {
                index = src[x];
            } else if (bpp == 4) {
                const unsigned char b = src[x / 2];
                // The left pixel is the high half: 0xA3 gives 10, then 3.
                index = x % 2 ? b & 0x0F : b >> 4;
            } else {
                // The leftmost pixel is the highest bit.
                index = (src[x / 8] >> (7 - x % 8)) & 1;
            }
            if (index < logo.colours.size()) {
                const payload::RgbQuad& c = logo.colours[index];
                dst[x] = qRgb(c.red, c.green, c.blue);
            } else {
                dst[x] = qRgb(0, 0, 0);
            }
        }
    }
    return image;
}

}  // namespace unlocker
