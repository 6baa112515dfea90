#pragma once

#include "platform/instance_lock.h"
#include "shell/desk.h"

#include <memory>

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
// are written back.
class DeskApp {
public:
    explicit DeskApp(DeskUi& ui);
    ~DeskApp();

    // Makes the main window and every feature with its windows, connected; nothing is
    // shown, no file read. Start does it; a test may do it alone.
    void Assemble();
    // Everything before the event loop. False when another copy of the desk runs: its
    // message has been shown, and no window was made and no file read or written. The
    // catalogue is read once the main window has first been painted (or by the first
    // command that needs it), so the window is up before the products are read.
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

    Desk desk;
    // What the features keep for the whole run.
    const std::unique_ptr<Catalogue> catalogue;
    const std::unique_ptr<CardKeyStore> cardKeys;

private:
    DeskUi& ui_;
    std::unique_ptr<TMain1> main1_;
    CatalogueCommands* catalogueCommands_ = nullptr;
    EmailCommands* emailCommands_ = nullptr;
    SalesCommands* salesCommands_ = nullptr;
    TAboutDlg* aboutDlg_ = nullptr;  // made on first use
    std::unique_ptr<platform::InstanceLock> lock_;
    std::unique_ptr<platform::InstanceLock> dataLock_;   // in the data folder
};

}  // namespace orvandel
