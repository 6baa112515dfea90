#include "shell/gui/desk_app.h"

#include "platform/config_dir.h"

#include "about/gui/about_dlg.h"
#include "catalogue/gui/prod_window.h"
#include "email/gui/dir_dialog.h"
#include "email/gui/email_stats.h"
#include "shell/gui/main1.h"
#include "shell/gui/prefs_dlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include <filesystem>

namespace orvandel {

DeskWindows MakeDeskWindows(Desk& desk) {
    DeskWindows windows;
    // The catalogue window makes its edit dialog on first use and owns it.
    windows.prodWindow = std::make_unique<TProdWindow>(desk);
    windows.prefsDlg = std::make_unique<TPrefsDlg>(desk);
    windows.aboutDlg = std::make_unique<TAboutDlg>();
    windows.dirDialog = std::make_unique<TDirDialog>();
    windows.emailStats = std::make_unique<TEmailStats>();
    return windows;
}

DeskApp::DeskApp(DeskUi& ui) : desk(ui), ui_(ui) {}

DeskApp::~DeskApp() = default;

bool DeskApp::Start() {
    lock_ = platform::InstanceLock::Acquire("orvandel");
    if (!lock_) {
        ui_.Message("Tessaline Orvandel is already running!");
        return false;
    }

    // The configuration folder holds the settings and the key pairs;
    // a fresh account may not have it yet.
    std::error_code ec;
    std::filesystem::create_directories(platform::ConfigDirectory(), ec);

    // Every window once; creating one does not show it. The main window owns the others.
    main1_ = std::make_unique<TMain1>(desk, MakeDeskWindows(desk));
    // The desk's own icon on every window (the main window registered the pictures).
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvandel/orvandel.png")));

    desk.settings.Load();
    desk.OpenProductFile();
    desk.LoadCardKeys();

    main1_->PlaceOnScreen();
    return true;
}

void DeskApp::Show() {
    main1_->show();
}

void DeskApp::Finish() {
    desk.settings.Save(ui_);
}

int DeskApp::Run() {
    if (!Start()) return 0;
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(main1_.get(), &TMain1::Closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    Show();
    QApplication::exec();
    Finish();
    return 0;
}

}  // namespace orvandel
