#include "shell/desk_app.h"

#include "platform/config_dir.h"

#include "about/about_dlg.h"
#include "catalogue/pr_edit_dlg.h"
#include "catalogue/prod_window.h"
#include "email/dir_dialog.h"
#include "email/email_stats.h"
#include "shell/main1.h"
#include "shell/prefs_dlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include <filesystem>

namespace orvandel {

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

    // Every window once, the main window first; creating one does not show it.
    Main1 = std::make_unique<TMain1>(desk);
    // The desk's own icon on every window (the main window registered the pictures).
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvandel/orvandel.png")));
    // The catalogue window works with the edit dialog, so the dialog is made just before it.
    PrEditDlg = new TPrEditDlg(Main1.get());
    ProdWindow = new TProdWindow(desk, *PrEditDlg, Main1.get());
    Main1->ProdWindow = ProdWindow;
    // The edit dialog belongs to the catalogue: it stays over it, and when it closes the
    // keyboard goes back there rather than to the main window.
    PrEditDlg->setParent(ProdWindow, PrEditDlg->windowFlags());
    PrefsDlg = new TPrefsDlg(desk, Main1.get());
    Main1->PrefsDlg = PrefsDlg;
    AboutDlg = new TAboutDlg(Main1.get());
    Main1->AboutDlg = AboutDlg;
    Main1->DirDialog = new TDirDialog(Main1.get());
    Main1->EmailStats = new TEmailStats(Main1.get());

    desk.settings.Load();
    desk.OpenProductFile();
    desk.LoadCardKeys();

    const QSize outer = Main1->frameGeometry().size();
    QRect screen(0, 0, 1024, 768);
    if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->geometry();
    const WindowPlace place = PlaceMainWindow(desk.settings.MainTop, desk.settings.MainLeft,
                                              outer.height(), outer.width(), screen.height(),
                                              screen.width());
    Main1->move(place.Left, place.Top);
    return true;
}

void DeskApp::Show() {
    Main1->show();
}

void DeskApp::Finish() {
    desk.settings.Save(ui_);
}

int DeskApp::Run() {
    if (!Start()) return 0;
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(Main1.get(), &TMain1::Closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    Show();
    QApplication::exec();
    Finish();
    return 0;
}

}  // namespace orvandel
