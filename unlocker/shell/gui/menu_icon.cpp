/*
 * Composes the picture on a square canvas and encodes it to PNG in memory; an empty string means
 * there was no picture to draw or the encoding failed.
 */
#include "shell/gui/menu_icon.h"

#include "shell/menu_entry.h"
#include "shell/gui/window_helpers.h"

#include <QBuffer>
#include <QIcon>
#include <QPainter>

namespace unlocker {

std::string MenuIconPng(const QImage& logo) {
    QImage icon(kMenuIconSide, kMenuIconSide, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so without this the margins around a logo that is not
    // square would show rubbish.
    icon.fill(Qt::transparent);
    {
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage picture = logo.isNull()
                                   ? UnlockerIcon().pixmap(kMenuIconSide, kMenuIconSide).toImage()
                                   : logo;
        if (picture.isNull()) return {};
        // A logo twice as wide as high fills the width, takes half the height and starts a quarter
        // of the side down.
        const QSize fitted = picture.size().scaled(kMenuIconSide, kMenuIconSide, Qt::KeepAspectRatio);
        const QRect target((kMenuIconSide - fitted.width()) / 2, (kMenuIconSide - fitted.height()) / 2,
                           fitted.width(), fitted.height());
        painter.drawImage(target, picture);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!icon.save(&buffer, "PNG")) return {};
    return bytes.toStdString();
}

}  // namespace unlocker
