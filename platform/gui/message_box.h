#pragma once

#include <QMessageBox>
#include <QString>

#include <initializer_list>
#include <utility>

class QWidget;

namespace platform {

// A message box as the programs show them: the text, the caption and the icon given,
// centred on its owner, or on the screen when it has none. Returns the button pressed.
// buttonCaptions replaces the captions of standard buttons (such as "&Cancel").
QMessageBox::StandardButton ShowMessageBox(
    QWidget* owner, const QString& text, const QString& caption,
    QMessageBox::Icon icon = QMessageBox::NoIcon,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
    std::initializer_list<std::pair<QMessageBox::StandardButton, QString>> buttonCaptions = {});

// The desk's plain message box: the text, one OK button, no icon, the application's
// title as caption, centred on its owner.
void PlainMessage(QWidget* owner, const QString& text);
// The same, owned by the window the user works in (MessageOwner).
void PlainMessage(const QString& text);

// The window a message without a named owner belongs to: the modal dialog that is up, else
// the active window, else none (the box is then centred on the screen).
QWidget* MessageOwner();

}  // namespace platform
