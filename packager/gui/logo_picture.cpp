#include "gui/logo_picture.h"

#include "product_file.h"

#include "payload/logo.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>

namespace packager {

platform::Result<LogoBlock> ReadLogoPicture(const std::filesystem::path& path) {
    QImageReader reader(QFile::decodeName(QByteArray::fromStdString(path.string())));
    QImage image = reader.read();
    if (image.isNull())
        return Refusal("logo: " + path.string() + ": not a picture that can be read (" +
                       reader.errorString().toStdString() + ")");
    // A picture with a colour table may use indices past its end (a bitmap's table can be
    // short); Qt's scaling would read colours beyond the table. Such pixels are black, as
    // the unlocker draws them, and the picture is made true colour before it is scaled.
    if (image.colorCount() > 0) {
        QList<QRgb> table = image.colorTable();
        const qsizetype all = qsizetype(1) << std::min(image.depth(), 8);
        while (table.size() < all) table.push_back(qRgb(0, 0, 0));
        image.setColorTable(table);
    }
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.width() > payload::kLogoBox || argb.height() > payload::kLogoBox)
        argb = argb.scaled(payload::kLogoBox, payload::kLogoBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);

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
