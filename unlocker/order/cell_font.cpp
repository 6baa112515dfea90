/*
 * Steps a mapped face down one pixel at a time until its height fits the cell, stopping at 6.
 */
#include "order/cell_font.h"

#include "platform/fonts.h"

#include <QFontMetrics>

namespace unlocker {

QFont CellFont(int cellHeight, bool bold) {
    QFont font = platform::MapFont(QStringLiteral("Arial"), cellHeight, bold);
    while (font.pixelSize() > 6 && QFontMetrics(font).height() > cellHeight)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

}  // namespace unlocker
