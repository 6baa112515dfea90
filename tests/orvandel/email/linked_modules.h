#pragma once

// The desk's modules linked into the test program itself, for the tests that drive the
// desk's commands: the windows the commands make are then of the classes the test names.
// The program compiles the modules' entries (email/gui/mail_module.cpp, print_module.cpp).

#include "email/gui/mail_feature.h"
#include "email/gui/print_feature.h"
#include "platform/module.h"

namespace support {

struct LinkedDeskModules {
    LinkedDeskModules() {
        platform::SetLinkedModuleForTests(orvandel::kMailModuleFile, reinterpret_cast<const void*>(&orvandel_mail_module));
        platform::SetLinkedModuleForTests(orvandel::kPrintModuleFile, reinterpret_cast<const void*>(&orvandel_print_module));
    }
    ~LinkedDeskModules() {
        platform::SetLinkedModuleForTests(orvandel::kMailModuleFile, nullptr);
        platform::SetLinkedModuleForTests(orvandel::kPrintModuleFile, nullptr);
    }
    LinkedDeskModules(const LinkedDeskModules&) = delete;
    LinkedDeskModules& operator=(const LinkedDeskModules&) = delete;
};

}  // namespace support
