/*
 * Places a dialog on its screen and gives it the product's offer as caption.
 */
#include "shell/window_helpers.h"

#include "shell/product_info.h"

#include "platform/qt_text.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace unlocker {

void CentreWindow(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The screen's own origin counts: for a screen at x 1920, 1920 wide, a 400-wide window goes to
    // 1920 + 960 - 200 = 2680.
    const QRect desktop = screen->geometry();
    const QSize size = window->frameGeometry().size();
    window->move(desktop.x() + desktop.width() / 2 - size.width() / 2,
                 desktop.y() + desktop.height() / 2 - size.height() / 2);
}

void SetUnlockCaption(QWidget* window, const TProductInfo& product) {
    window->setWindowTitle(platform::FromCp1252(UnlockCaption(product)));
}

}  // namespace unlocker
