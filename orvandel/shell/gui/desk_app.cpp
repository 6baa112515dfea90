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

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include <filesystem>

namespace orvandel {

DeskApp::DeskApp(DeskUi& ui)
    : desk(ui), catalogue(std::make_unique<Catalogue>(desk)),
      cardKeys(std::make_unique<CardKeyStore>()), ui_(ui) {
    // The lock moves with the data folder, first of all; a folder another desk holds is
    // told, and this desk goes on without a lock on it.
    desk.dataFolderListeners.push_back([this] {
        dataLock_.reset();
        dataLock_ = LockDataFolder(desk.settings);
        if (!dataLock_) ui_.Message(AlreadyRunningText(desk.settings));
    });
    desk.dataFolderListeners.push_back([this] { catalogue->OpenProductFile(); });
}

DeskApp::~DeskApp() = default;

void DeskApp::Assemble() {
    // Every window once; creating one does not show it. The main window owns the others.
    main1_ = std::make_unique<TMain1>(desk);
    catalogueCommands_ = new CatalogueCommands(*catalogue, main1_.get());
    emailCommands_ = new EmailCommands(desk, *cardKeys, main1_.get());
    salesCommands_ = new SalesCommands(desk, *catalogue, main1_.get());

    DeskCommands commands;
    commands.importOrders = [e = emailCommands_] { e->ImportOrdersClick(); };
    commands.fetchOrders = [e = emailCommands_] { e->FetchOrdersClick(); };
    commands.mailAccount = [e = emailCommands_] { e->MailAccountClick(); };
    // The replies name the product as the catalogue does.
    emailCommands_->productName = [c = catalogue.get()](const std::string& code) { return c->NameOf(code); };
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
    lock_ = platform::InstanceLock::Acquire("orvandel");
    if (!lock_) {
        ui_.Message("Tessaline Orvandel is already running!");
        return false;
    }

    // The configuration folder holds the settings and the key pairs;
    // a fresh account may not have it yet.
    std::error_code ec;
    std::filesystem::create_directories(platform::ConfigDirectory(), ec);

    Assemble();
    // The desk's own icon on every window (the main window registered the pictures).
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvandel/orvandel.png")));

    desk.settings.Load();
    dataLock_ = LockDataFolder(desk.settings);
    if (!dataLock_) {
        ui_.Message(AlreadyRunningText(desk.settings));
        return false;
    }
    // A boilerplate that cannot be written is no reason to stop: a reply then asks for one.
    static_cast<void>(ChooseDefaultBoilerplate(desk.settings));
    QObject::connect(main1_.get(), &TMain1::FirstPainted, main1_.get(),
                     [this] { catalogue->OpenIfClosed(); }, Qt::QueuedConnection);
    LoadCardKeys(*cardKeys, ui_);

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
