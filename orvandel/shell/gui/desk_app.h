#pragma once

#include "platform/instance_lock.h"
#include "shell/desk.h"

#include <memory>

namespace platform {
class UnixSignals;
}

namespace orvandel {

struct Catalogue;
class CardKeyStore;
class CatalogueCommands;
class EmailCommands;
class SalesCommands;
class TAboutDlg;
class TMain1;

// The desk's run from start to end, and the one place that assembles its features: the
// catalogue, the e-mail commands and the about box are made here, each with its windows,
// and their menu items connected to the main window. One copy only; the settings loaded,
// the product data file opened, the main window placed; after the event loop the settings
// are written back. The end of a session ends the desk the same way: SIGTERM, SIGHUP and
// SIGINT close the main window as File > Exit does, and the session manager's request to
// save has the settings written there and then. A second copy started meanwhile brings
// this one's main window forward (SIGUSR1) and ends.
class DeskApp {
public:
    explicit DeskApp(DeskUi& ui);
    ~DeskApp();

    // Makes the main window and every feature with its windows, connected; nothing is
    // shown, no file read. Start does it; a test may do it alone.
    void Assemble();
    // Everything before the event loop. False when another copy of the desk runs: it has
    // been asked to come forward, or, when it cannot be, the message has been shown; no
    // window was made and no file read or written. The catalogue is read once the main
    // window has first been painted (or by the first command that needs it), so the window
    // is up before the products are read.
    bool Start();
    // Shows the main window at its place.
    void Show();
    // Writes the settings back; once, after the main window has closed.
    void Finish();
    // Start, the event loop, Finish; the exit code.
    int Run();

    // The main window, which owns every other window; null until assembled.
    TMain1* Main1() const { return main1_.get(); }
    // The features, for the tests; null until assembled.
    CatalogueCommands* CatalogueFeature() const { return catalogueCommands_; }
    EmailCommands* EmailFeature() const { return emailCommands_; }
    SalesCommands* SalesFeature() const { return salesCommands_; }

    // What the features share, and what they keep for the whole run.
    Desk& State() { return desk_; }
    Catalogue& Products() { return *catalogue_; }
    CardKeyStore& Keys() { return *cardKeys_; }

private:
    Desk desk_;
    const std::unique_ptr<Catalogue> catalogue_;
    const std::unique_ptr<CardKeyStore> cardKeys_;
    DeskUi& ui_;
    void BringForward();
    void SaveNow();

    std::unique_ptr<TMain1> main1_;
    CatalogueCommands* catalogueCommands_ = nullptr;
    EmailCommands* emailCommands_ = nullptr;
    SalesCommands* salesCommands_ = nullptr;
    TAboutDlg* aboutDlg_ = nullptr;  // made on first use
    std::unique_ptr<platform::InstanceLock> lock_;
    std::unique_ptr<platform::InstanceLock> dataLock_;   // in the data folder
    std::unique_ptr<platform::UnixSignals> signals_;
};

}  // namespace orvandel
