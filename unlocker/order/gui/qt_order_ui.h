#pragma once

#include "order/order_ui.h"

#include <QString>

namespace unlocker {

// The saved form's text as the clipboard takes it: Unicode, lines ending in a line feed.
QString FormClipboardText(const std::string& formText);

// The order form writer's boxes, shown without owner in the middle of the screen. The
// status box also offers "&Copy Form Text", which puts the form on the clipboard and
// leaves the box open, so the customer can paste it into an e-mail before pressing OK.
class QtOrderUi : public OrderUi {
public:
    void ErrorBox(const std::string& text) override;
    void StatusBox(const std::string& text, const std::string& formText) override;
};

}  // namespace unlocker
