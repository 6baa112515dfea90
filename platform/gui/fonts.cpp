/*
 * Picks a desktop font by name, then sets size and weight on top; a name without a case of its own
 * gets the application's font.
 */
#include "platform/gui/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace platform {

QFont MapFont(const QString& windowsName, int pixelSize, bool bold) {
    QFont font;
    if (windowsName == QStringLiteral("QuickType Mono")) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    } else if (windowsName == QStringLiteral("Arial")) {
        font = QGuiApplication::font();
        // Qt tries the families in order, so the later ones serve where Arial is not installed.
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                          QStringLiteral("DejaVu Sans")});
        font.setStyleHint(QFont::SansSerif);
    } else {
        font = QGuiApplication::font();
    }
    // Qt accepts only pixel sizes above zero; otherwise the chosen font keeps its own size.
    if (pixelSize > 0) font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace platform
