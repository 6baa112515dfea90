#pragma once

#include "shell/desk_ui.h"

#include <string>
#include <vector>

namespace support {

// Stands in for the desk's message boxes: what was shown, in order. An error box is
// recorded in `errors`, and in `messages` with "error: " in front, so a test can check
// the whole sequence at once.
struct RecordingDeskUi : orvandel::DeskUi {
    std::vector<std::string> messages, errors;
    void Message(const std::string& t) override { messages.push_back(t); }
    void ErrorBox(const std::string& t) override {
        errors.push_back(t);
        messages.push_back("error: " + t);
    }
};

}  // namespace support
