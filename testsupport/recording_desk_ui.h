#pragma once

// The stand-in for the desk's message boxes that the tests, the fuzz targets, the benchmarks
// and the kill driver share. Header only: it needs the desk's include path, nothing linked.

#include "shell/desk_ui.h"

#include <iostream>
#include <string>
#include <vector>

namespace testsupport {

// What was shown, in order. An error box is recorded in `errors`, and in `messages` with
// "error: " in front, so a test can check the whole sequence at once. With `echo` each one
// is also written to standard error as it comes, for a run watched by hand.
struct RecordingDeskUi : orvandel::DeskUi {
    std::vector<std::string> messages, errors;
    bool echo = false;

    void Message(const std::string& t) override {
        Echo("message", t);
        messages.push_back(t);
    }
    void ErrorBox(const std::string& t) override {
        Echo("error", t);
        errors.push_back(t);
        messages.push_back("error: " + t);
    }
    void Echo(const char* kind, const std::string& t) const {
        if (echo) std::cerr << kind << ": " << t << "\n";
    }
};

}  // namespace testsupport
