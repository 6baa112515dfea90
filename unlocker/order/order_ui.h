#pragma once

#include <string>

namespace unlocker {

// What the order form writer asks of the window system. The gui shows message boxes
// without owner; tests replace it with a recorder. Texts are UTF-8.
class OrderUi {
public:
    virtual ~OrderUi() = default;
    // A failed operation: caption "Unlocker Error", exclamation icon.
    virtual void ErrorBox(const std::string& text) = 0;
    // The outcome of saving the form: caption "Unlocker Order Status", information icon.
    // `formText` is the saved form as written (Windows-1252, CR LF), which the customer
    // may copy from the box to paste into an e-mail; `mailtoUrl`, for an e-mail order, the
    // new message to the publisher that the box offers to open in the mail program (empty
    // for a fax order).
    virtual void StatusBox(const std::string& text, const std::string& formText,
                           const std::string& mailtoUrl) = 0;
};

}  // namespace unlocker
