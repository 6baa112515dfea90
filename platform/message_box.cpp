/*
 * Shows a modal message box and returns the button that closed it; PlainMessage is the short form
 * with no owner, captioned with the program's display name.
 */
#include "platform/message_box.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace platform {

QMessageBox::StandardButton ShowMessageBox(QWidget* owner, const QString& text,
                                           const QString& caption, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setObjectName(QStringLiteral("MessageBox"));
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    // Without an owner the box is centred by hand on the primary screen's free area. adjustSize
    // comes first, since a box not yet shown has no fitted size to centre.
    if (!owner) {
        box.adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect r = box.frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            box.move(r.topLeft());
        }
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void PlainMessage(const QString& text) {
    ShowMessageBox(nullptr, text, QApplication::applicationDisplayName());
}

}  // namespace platform
