#pragma once

#include "platform/instance_lock.h"
#include "shell/desk.h"

#include <memory>

namespace platform {
class UnixSignals;
}

namespace orvandel {

struct DeskWindows;
class TMain1;

// Every window of the desk but the main window, made once and not shown: the catalogue
// with its edit dialog, the preferences, the about box, the folder chooser and the
// results dialog of the e-mail commands.
DeskWindows MakeDeskWindows(Desk& desk);

// The desk's run from start to end: one copy only, every window made once, the settings
// loaded, the product data file opened, the main window placed; after the event loop the
// settings are written back. The end of a session ends the desk the same way: SIGTERM,
// SIGHUP and SIGINT close the main window as File > Exit does, and the session manager's
// request to save has the settings written there and then. A second copy started meanwhile
// brings this one's main window forward (SIGUSR1) and ends.
class DeskApp {
public:
    explicit DeskApp(DeskUi& ui);
    ~DeskApp();

    // Everything before the event loop. False when another copy of the desk runs: it has
    // been asked to come forward, or, when it cannot be, the message has been shown; no
    // window was made and no file read or written.
    bool Start();
    // Shows the main window at its place.
    void Show();
    // Writes the settings back; once, after the main window has closed.
    void Finish();
    // Start, the event loop, Finish; the exit code.
    int Run();

    // The main window, which owns every other window; null until Start has made it.
    TMain1* Main1() const { return main1_.get(); }

    Desk desk;

private:
    DeskUi& ui_;
    std::unique_ptr<TMain1> main1_;
    void BringForward();
    void SaveNow();

    std::unique_ptr<platform::InstanceLock> lock_;
    std::unique_ptr<platform::UnixSignals> signals_;
};

}  // namespace orvandel
