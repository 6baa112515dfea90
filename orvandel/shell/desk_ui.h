#pragma once

#include <string>

namespace orvandel {

// What the desk's core asks of the window system. The gui implements it with message
// boxes; tests replace it with a recorder. Texts are UTF-8.
class DeskUi {
public:
    virtual ~DeskUi() = default;
    // The plain message box: the text, one OK button, no icon, caption "Orvandel".
    virtual void Message(const std::string& text) = 0;
    // The desk's general error box, for errors no command handles itself.
    virtual void ErrorBox(const std::string& text) = 0;
};

}  // namespace orvandel
