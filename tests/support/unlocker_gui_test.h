#pragma once

// What the unlocker's dialog tests share: the names they use, and a fixture that writes the
// unlocker file the main dialog opens.

#include "shell/gui/main_dlg.h"

#include "support/gui_test.h"
#include "support/payload_builder.h"

#include <string>

namespace support {

using support::Find;
using support::ModalDriver;
using support::PayloadSpec;
using support::SeenBox;
using unlocker::MainDlg;

class UnlockerGuiTest : public support::GuiTest {
protected:
    // Writes the unlocker for `plan` into the test's folder; its path, for MainDlg.
    std::string Write(const PayloadSpec& plan) {
        return support::WriteUnlocker(env_.Root() / "unlocker", plan);
    }
};

}  // namespace support
