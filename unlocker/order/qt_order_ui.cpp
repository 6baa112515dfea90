/*
 * Turns the UTF-8 texts of an order into ownerless message boxes, with a warning icon for errors
 * and an information icon for status, each under a fixed title.
 */
#include "order/qt_order_ui.h"

#include "platform/message_box.h"
#include "platform/qt_text.h"

namespace unlocker {

void QtOrderUi::ErrorBox(const std::string& text) {
    platform::ShowMessageBox(nullptr, platform::FromUtf8(text), QStringLiteral("Unlocker Error"),
                             QMessageBox::Warning);
}

void QtOrderUi::StatusBox(const std::string& text) {
    platform::ShowMessageBox(nullptr, platform::FromUtf8(text),
                             QStringLiteral("Unlocker Order Status"), QMessageBox::Information);
}

}  // namespace unlocker
