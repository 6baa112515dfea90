#pragma once

// What the desk's core would show, counted: a fuzz target on a regular file expects none.

#include "shell/desk_ui.h"

#include <string>

namespace fuzz {

struct CountingDeskUi : orvandel::DeskUi {
    int shown = 0;
    void Message(const std::string&) override { ++shown; }
    void ErrorBox(const std::string&) override { ++shown; }
};

}  // namespace fuzz
