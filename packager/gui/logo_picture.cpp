#include "gui/logo_picture.h"

#include "product_file.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

namespace packager {

LogoBlock ReadLogoPicture(const std::filesystem::path& path) {
    QImageReader reader(QFile::decodeName(QByteArray::fromStdString(path.string())));
    QImage image = reader.read();
    if (image.isNull())
        throw PackError("logo: " + path.string() + ": not a picture that can be read (" +
                        reader.errorString().toStdString() + ")");
    if (image.width() > kLogoBox || image.height() > kLogoBox)
        image = image.scaled(kLogoBox, kLogoBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);

    RgbPicture picture;
    picture.width = argb.width();
    picture.height = argb.height();
    picture.pixels.reserve(std::size_t(picture.width) * std::size_t(picture.height));
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Transparent parts are laid on white; the bitmap holds no transparency.
            const QRgb c = row[x];
            const int a = qAlpha(c);
            const auto over = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
            picture.pixels.push_back(std::uint32_t(over(qRed(c)) << 16 | over(qGreen(c)) << 8 |
                                                   over(qBlue(c))));
        }
    }
    return EncodeBitmap(picture);
}

}  // namespace packager
