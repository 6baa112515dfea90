#include "shell/gui/qt_desk_ui.h"

#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"

#include <exception>

namespace orvandel {

void QtDeskUi::Message(const std::string& text) {
    platform::PlainMessage(platform::FromUtf8(text));
}

void QtDeskUi::ErrorBox(const std::string& text) {
    platform::ShowMessageBox(platform::MessageOwner(), platform::FromUtf8(text),
                             QApplication::applicationName(),
                             QMessageBox::Critical);
}

DeskApplication::DeskApplication(int& argc, char** argv, DeskUi& ui)
    : QApplication(argc, argv), ui_(ui) {}

bool DeskApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ui_.ErrorBox(e.what());
    } catch (...) {
        ui_.ErrorBox("Unexpected error");
    }
    return false;
}

}  // namespace orvandel
