#pragma once

#include "order/order_ui.h"

#include <QString>

namespace unlocker {

// The saved form's text as the clipboard takes it: Unicode, lines ending in a line feed.
QString FormClipboardText(const std::string& formText);

// The order form writer's boxes, shown without owner in the middle of the screen. The
// status box also offers "&Copy Form Text", which puts the form on the clipboard and
// leaves the box open, and for an e-mail order "&Open in Mail Program", which opens a new
// message to the publisher, the form as its body, in the desktop's mail program.
class QtOrderUi : public OrderUi {
public:
    void ErrorBox(const std::string& text) override;
    void StatusBox(const std::string& text, const std::string& formText,
                   const std::string& mailtoUrl) override;

    // The clipboard still holds the form copied from the status box: the program keeps
    // running, since without a clipboard manager the text goes when the program ends.
    bool FormOnClipboard() const;

private:
    QString copied_;
};

// Opens the URL ("mailto:...") through the desktop, as a link in any program is opened.
// False when the desktop names no mail program or cannot be asked.
bool OpenInMailProgram(const QString& mailtoUrl);

}  // namespace unlocker
