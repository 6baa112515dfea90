/*
 * Builds modal message boxes and finds a window to own them. The plain forms fill in owner and
 * caption and end in ShowMessageBox, which returns only when the user has answered. A QApplication
 * must exist by then.
 */
#include "platform/gui/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace platform {

QMessageBox::StandardButton ShowMessageBox(QWidget* owner, const QString& text,
                                           const QString& caption, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton,
                                           std::initializer_list<std::pair<QMessageBox::StandardButton, QString>> buttonCaptions) {
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setObjectName(QStringLiteral("MessageBox"));
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    // button() gives null for a standard button the box was not given, so a caption for such a one
    // is passed over.
    for (const auto& [button, label] : buttonCaptions)
        if (QAbstractButton* b = box.button(button)) b->setText(label);
    if (!owner) {
        // The box is not shown yet, so its size is settled first; centring an unsettled size would
        // put it off the middle. The available area leaves out panels and taskbars.
        box.adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect r = box.frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            box.move(r.topLeft());
        }
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void PlainMessage(QWidget* owner, const QString& text) {
    ShowMessageBox(owner, text, QApplication::applicationDisplayName());
}

void PlainMessage(const QString& text) {
    PlainMessage(MessageOwner(), text);
}

QWidget* MessageOwner() {
    // The order of the list is the order of preference. A hidden window is passed over, so that a
    // box is not tied to one the user cannot see.
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()})
        if (w && w->isVisible()) return w->window();
    return nullptr;
}

}  // namespace platform
