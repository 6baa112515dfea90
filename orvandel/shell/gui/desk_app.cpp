#include "shell/gui/desk_app.h"

#include "platform/config_dir.h"

// The features of the desk are named here and nowhere else in the shell.
#include "about/gui/about_dlg.h"
#include "catalogue/catalogue.h"
#include "catalogue/gui/catalogue_commands.h"
#include "email/card_keys.h"
#include "email/gui/email_commands.h"
#include "sales/gui/sales_commands.h"
#include "shell/default_boilerplate.h"
#include "shell/gui/main1.h"

#include "platform/gui/unix_signals.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QSessionManager>

#include <signal.h>

#include <filesystem>

namespace orvandel {
namespace {

const char* const kLockName = "orvandel";

}  // namespace

DeskApp::DeskApp(DeskUi& ui)
    : desk_(ui), catalogue_(std::make_unique<Catalogue>(desk_)),
      cardKeys_(std::make_unique<CardKeyStore>()), ui_(ui) {
    // The lock moves with the data folder, first of all; a folder another desk holds is
    // told, and this desk goes on without a lock on it.
    desk_.dataFolderListeners.push_back([this] {
        dataLock_.reset();
        dataLock_ = LockDataFolder(desk_.settings);
        if (!dataLock_) ui_.Message(AlreadyRunningText(desk_.settings));
    });
    desk_.dataFolderListeners.push_back([this] { catalogue_->OpenProductFile(); });
}

DeskApp::~DeskApp() = default;

void DeskApp::Assemble() {
    // Every window once; creating one does not show it. The main window owns the others.
    main1_ = std::make_unique<TMain1>(desk_);
    catalogueCommands_ = new CatalogueCommands(*catalogue_, main1_.get());
    emailCommands_ = new EmailCommands(desk_, *cardKeys_, main1_.get());
    salesCommands_ = new SalesCommands(desk_, *catalogue_, main1_.get());

    DeskCommands commands;
    commands.importOrders = [e = emailCommands_] { e->ImportOrdersClick(); };
    commands.fetchOrders = [e = emailCommands_] { e->FetchOrdersClick(); };
    commands.mailAccount = [e = emailCommands_] { e->MailAccountClick(); };
    // The replies name the product as the catalogue does.
    emailCommands_->productName = [c = catalogue_.get()](const std::string& code) { return c->NameOf(code); };
    commands.fileDecode = [e = emailCommands_] { e->M_FileDecodeClick(); };
    commands.dirDecode = [e = emailCommands_] { e->M_DirDecodeClick(); };
    commands.fileReply = [e = emailCommands_] { e->M_FileReplyClick(); };
    commands.dirReply = [e = emailCommands_] { e->M_DirReplyClick(); };
    commands.cardKeys = [e = emailCommands_] { e->CardKeysClick(); };
    commands.products = [c = catalogueCommands_] { c->ProductsClick(); };
    commands.sales = [c = salesCommands_] { c->SalesClick(); };
    commands.about = [this] {
        if (!aboutDlg_) aboutDlg_ = new TAboutDlg(main1_.get());
        aboutDlg_->exec();
    };
    main1_->Connect(commands);
}

bool DeskApp::Start() {
    lock_ = platform::InstanceLock::Acquire(kLockName);
    if (!lock_) {
        const int running = platform::InstanceLock::Holder(kLockName);
        if (running <= 0 || ::kill(running, SIGUSR1) != 0)
            ui_.Message("Tessaline Orvandel is already running!");
        return false;
    }

    // The configuration folder holds the settings and the key pairs, the data home the data
    // folder; a fresh account may have neither yet.
    std::error_code ec;
    std::filesystem::create_directories(platform::ConfigDirectory(), ec);
    std::filesystem::create_directories(platform::DataDirectory(), ec);

    Assemble();
    // The desk's own icon on every window (the main window registered the pictures).
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvandel/orvandel.png")));

    desk_.settings.Load();
    dataLock_ = LockDataFolder(desk_.settings);
    if (!dataLock_) {
        ui_.Message(AlreadyRunningText(desk_.settings));
        return false;
    }
    // A boilerplate that cannot be written is no reason to stop: a reply then asks for one.
    static_cast<void>(ChooseDefaultBoilerplate(desk_.settings));
    QObject::connect(main1_.get(), &TMain1::FirstPainted, main1_.get(),
                     [this] { catalogue_->OpenIfClosed(); }, Qt::QueuedConnection);
    LoadCardKeys(*cardKeys_, ui_);

    main1_->PlaceOnScreen();

    // From here on the desk runs: the session's end and a later copy's call (SIGUSR1, which
    // main() ignores until now) reach the event loop.
    signals_ = std::make_unique<platform::UnixSignals>(
        std::initializer_list<int>{SIGTERM, SIGHUP, SIGINT, SIGUSR1});
    QObject::connect(signals_.get(), &platform::UnixSignals::Caught, main1_.get(), [this](int signal) {
        if (signal == SIGUSR1) BringForward();
        else main1_->ExitCommandClick();   // the run ends as by File > Exit, settings written
    });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, main1_.get(),
                     [this](QSessionManager&) { SaveNow(); }, Qt::DirectConnection);
    return true;
}

void DeskApp::BringForward() {
    // The window a modal dialog sits on stays under it; that dialog comes forward instead.
    QWidget* window = QApplication::activeModalWidget();
    if (!window) window = main1_.get();
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

void DeskApp::SaveNow() {
    main1_->RecordPosition();
    desk_.settings.Save(ui_);
}

void DeskApp::Show() {
    main1_->show();
}

void DeskApp::Finish() {
    desk_.settings.Save(ui_);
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
