#pragma once

#include "platform/instance_lock.h"
#include "shell/desk.h"

#include <memory>

namespace orvandel {

class TAboutDlg;
class TMain1;
class TPrEditDlg;
class TPrefsDlg;
class TProdWindow;

// The desk's run from start to end: one copy only, every window made once, the settings
// loaded, the product data file opened, the main window placed; after the event loop the
// settings are written back.
class DeskApp {
public:
    explicit DeskApp(DeskUi& ui);
    ~DeskApp();

    // Everything before the event loop. False when another copy of the desk runs: its
    // message has been shown, and no window was made and no file read or written.
    bool Start();
    // Shows the main window at its place.
    void Show();
    // Writes the settings back; once, after the main window has closed.
    void Finish();
    // Start, the event loop, Finish; the exit code.
    int Run();

    Desk desk;
    std::unique_ptr<TMain1> Main1;
    TProdWindow* ProdWindow = nullptr;
    TPrEditDlg* PrEditDlg = nullptr;
    TPrefsDlg* PrefsDlg = nullptr;
    TAboutDlg* AboutDlg = nullptr;

private:
    DeskUi& ui_;
    std::unique_ptr<platform::InstanceLock> lock_;
};

}  // namespace orvandel
