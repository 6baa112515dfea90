#pragma once

// What the e-mail jobs show, swallowed: a fuzz run has no one to read it.

#include "email/email_ui.h"

#include <string>

namespace fuzz {

struct QuietUi : orvandel::EmailUi {
    void Message(const std::string&) override {}
    void ErrorBox(const std::string&) override {}
    void ShowResults(const std::string&, const std::string&, const std::string&) override {}
    std::string ShortDate() override { return "22/12/2026"; }
    void SetBusy(bool) override {}
};

}  // namespace fuzz
