#pragma once

#include "shell/desk_ui.h"

#include <string>

namespace orvandel {

// The desk's message boxes: the plain one and the general error box, both captioned with
// the application title "Orvandel" and centred on the window the user works in.
class QtDeskUi : public DeskUi {
public:
    void Message(const std::string& text) override;
    void ErrorBox(const std::string& text) override;
};

}  // namespace orvandel
