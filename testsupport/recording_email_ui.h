#pragma once

// The stand-in for what the e-mail runs show, shared as the desk's one is.

#include "email/email_ui.h"

#include <iostream>
#include <string>
#include <vector>

namespace testsupport {

// What a run showed, in order: messages and error boxes apart, the results, the hourglass.
// The date is the one the log is written with. With `echo` each is also written to standard
// error as it comes.
struct RecordingEmailUi : orvandel::EmailUi {
    std::vector<std::string> messages, errors;
    struct Results { std::string examined, email, processed; };
    std::vector<Results> results;
    std::vector<bool> busy;
    std::string date = "22/12/2026";
    orvandel::ShortDateStyle dateStyle;  // none noted unless a test sets one
    bool echo = false;

    void Message(const std::string& t) override {
        Echo("message", t);
        messages.push_back(t);
    }
    void ErrorBox(const std::string& t) override {
        Echo("error", t);
        errors.push_back(t);
    }
    void ShowResults(const std::string& e, const std::string& m, const std::string& p) override {
        if (echo) std::cerr << "results:" << e << m << p << "\n";
        results.push_back({e, m, p});
    }
    std::string ShortDate() override { return date; }
    orvandel::ShortDateStyle ShortDateFormat() override { return dateStyle; }
    void SetBusy(bool b) override { busy.push_back(b); }
    void Echo(const char* kind, const std::string& t) const {
        if (echo) std::cerr << kind << ": " << t << "\n";
    }
};

}  // namespace testsupport
