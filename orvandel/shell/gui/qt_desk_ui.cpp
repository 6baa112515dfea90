/*
 * Turns the desk's UTF-8 texts into Qt strings for the platform's message boxes; an error also
 * gets the critical icon, the application's name and an owner window.
 */
#include "shell/gui/qt_desk_ui.h"

#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"

#include <QApplication>

namespace orvandel {

void QtDeskUi::Message(const std::string& text) {
    platform::PlainMessage(platform::FromUtf8(text));
}

void QtDeskUi::ErrorBox(const std::string& text) {
    platform::ShowMessageBox(platform::MessageOwner(), platform::FromUtf8(text),
                             QApplication::applicationName(),
                             QMessageBox::Critical);
}

}  // namespace orvandel
