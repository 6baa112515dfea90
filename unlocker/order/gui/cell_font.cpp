/*
 * Fits fonts to pixel space by shrinking them step by step, either to a cell height or to a
 * label's box, and stops at a smallest size even if the text is still too large.
 */
#include "order/gui/cell_font.h"

#include "platform/gui/fonts.h"

#include <QFontMetrics>
#include <QLabel>

namespace unlocker {

constexpr int kSmallestPixels = 8;

QFont CellFont(int cellHeight, bool bold) {
    QFont font = platform::MapFont(QStringLiteral("Arial"), cellHeight, bold);
    while (font.pixelSize() > kSmallestPixels && QFontMetrics(font).height() > cellHeight)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// The label needs its final geometry, text and word wrap beforehand, as these are measured here.
void SetFittingFont(QLabel* label, QFont font) {
    const QSize box = label->contentsRect().size();
    const int flags = Qt::AlignLeft | Qt::AlignTop | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const auto fits = [&](const QFont& f) {
        // The huge height lets wrapped text report its full need.
        const QRect need = QFontMetrics(f).boundingRect(QRect(0, 0, box.width(), 1 << 20), flags,
                                                        label->text());
        return need.width() <= box.width() && need.height() <= box.height();
    };
    while (font.pixelSize() > kSmallestPixels && !fits(font)) font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
}

}  // namespace unlocker
