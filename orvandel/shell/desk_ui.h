#pragma once

#include "platform/result.h"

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

// The text the desk shows for a failure its core reports: every command that shows one
// makes it here, so a failure reads the same wherever it is met.
inline std::string ErrorText(const platform::Error& error) { return error.Describe(); }

}  // namespace orvandel
