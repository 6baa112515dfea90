/*
 * Qt delivers events through notify, so catching there turns an exception from a handler into an
 * error box and reports the event as unhandled.
 */
#include "shell/gui/desk_application.h"

#include <exception>

namespace orvandel {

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
