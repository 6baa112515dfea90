#include "shell/gui/main1.h"

#include "about/gui/about_dlg.h"
#include "catalogue/gui/prod_window.h"
#include "email/gui/card_keys_dlg.h"
#include "email/gui/dir_dialog.h"
#include "email/gui/email_stats.h"
#include "email/gui/mail_commands.h"
#include "platform/gui/completion_guard.h"
#include "platform/gui/fonts.h"
#include "platform/gui/smooth_picture.h"
#include "shell/desk.h"
#include "shell/gui/prefs_dlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>

#include <stdexcept>

// The desk's pictures live in a static library, whose resources must be registered by hand.
static void InitDeskResources() {
    Q_INIT_RESOURCE(shell);
}

namespace orvandel {

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

DeskWindows::DeskWindows() = default;
DeskWindows::DeskWindows(DeskWindows&&) noexcept = default;
DeskWindows& DeskWindows::operator=(DeskWindows&&) noexcept = default;
DeskWindows::~DeskWindows() = default;

template <class Window>
Window* TMain1::Adopt(std::unique_ptr<Window>& window) {
    Window* adopted = window.release();
    adopted->setParent(this, adopted->windowFlags());
    return adopted;
}

TMain1::TMain1(Desk& desk, DeskWindows windows, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      desk_(desk) {
    if (!windows.prodWindow || !windows.prefsDlg || !windows.aboutDlg || !windows.dirDialog ||
        !windows.emailStats)
        throw std::invalid_argument("The main window needs every window of the desk.");
    InitDeskResources();
    setObjectName(QStringLiteral("Main1"));
    setWindowTitle(QStringLiteral("Tessaline Orvandel"));
    setFont(platform::MapFont(QStringLiteral("System"), 13));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    client->setFixedSize(542, 262);
    setCentralWidget(client);

    Logo = new ClickableLabel(client);
    Logo->setObjectName(QStringLiteral("Logo"));
    Logo->setAccessibleName(QStringLiteral("Orvandel logo"));
    Logo->setToolTip(QStringLiteral("About Orvandel"));
    const QPixmap logo(QStringLiteral(":/orvandel/logo.png"));
    Logo->setGeometry(8, 12, logo.width(), logo.height());
    platform::ShowSmoothPicture(Logo, logo);
    connect(Logo, &ClickableLabel::clicked, this, &TMain1::LogoClick);

    BuildMenu();

    // The window is fixed: the client area and the menu bar above it.
    setFixedSize(542, 262 + menuBar()->sizeHint().height());

    ProdWindow = Adopt(windows.prodWindow);
    PrefsDlg = Adopt(windows.prefsDlg);
    AboutDlg = Adopt(windows.aboutDlg);
    DirDialog = Adopt(windows.dirDialog);
    EmailStats = Adopt(windows.emailStats);
}

// The printer goes after the print dialog, which refers to it.
TMain1::~TMain1() {
    delete PrintDialog1;
}

QFileDialog* TMain1::EmailDialog() {
    if (!EmailDlg) {
        EmailDlg = new QFileDialog(this, QStringLiteral("Select a file containing an Email order"));
        EmailDlg->setObjectName(QStringLiteral("EmailDlg"));
        EmailDlg->setOption(QFileDialog::DontUseNativeDialog);
        EmailDlg->setFileMode(QFileDialog::ExistingFile);
        EmailDlg->setAcceptMode(QFileDialog::AcceptOpen);
        EmailDlg->setDefaultSuffix(QStringLiteral("txt"));
        EmailDlg->setNameFilter(QStringLiteral("Text Files (*)"));
        EmailDlg->selectFile(QStringLiteral("*.txt"));
        platform::GuardCompletions(EmailDlg);
    }
    return EmailDlg;
}

QPrintDialog* TMain1::PrintDialog() {
    if (!PrintDialog1) {
        Printer = std::make_unique<QPrinter>();
        PrintDialog1 = new QPrintDialog(Printer.get(), this);
        PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));
    }
    return PrintDialog1;
}

void TMain1::BuildMenu() {
    const auto action = [this](QMenu* menu, const QString& caption, const char* name) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    ImportOrders = action(FileMenu, QStringLiteral("&Import Email Orders..."), "ImportOrders");
    FetchOrders = action(FileMenu, QStringLiteral("&Fetch Orders from Server..."), "FetchOrders");
    Decode = FileMenu->addMenu(QStringLiteral("Decode &Email Orders..."));
    Decode->setObjectName(QStringLiteral("Decode"));
    M_FileDecode = action(Decode, QStringLiteral("File..."), "M_FileDecode");
    M_DirDecode = action(Decode, QStringLiteral("Directory..."), "M_DirDecode");
    Reply = FileMenu->addMenu(QStringLiteral("&Reply to Email Orders..."));
    Reply->setObjectName(QStringLiteral("Reply"));
    M_FileReply = action(Reply, QStringLiteral("File..."), "M_FileReply");
    M_DirReply = action(Reply, QStringLiteral("Directory..."), "M_DirReply");
    N1 = FileMenu->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Products = action(FileMenu, QStringLiteral("Pro&ducts..."), "Products");
    Products->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    Preferences = action(FileMenu, QStringLiteral("&Preferences..."), "Preferences");
    Preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    CardKeys = action(FileMenu, QStringLiteral("Card &Keys..."), "CardKeys");
    MailAccount = action(FileMenu, QStringLiteral("&Mail Account..."), "MailAccount");
    N2 = FileMenu->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    ExitCommand = action(FileMenu, QStringLiteral("E&xit"), "ExitCommand");
    HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    AboutOrvandel1 = action(HelpMenu, QStringLiteral("About Orvandel"), "AboutOrvandel1");

    connect(Products, &QAction::triggered, this, &TMain1::ProductsClick);
    connect(Preferences, &QAction::triggered, this, &TMain1::PreferencesClick);
    connect(CardKeys, &QAction::triggered, this, &TMain1::CardKeysClick);
    connect(ExitCommand, &QAction::triggered, this, &TMain1::ExitCommandClick);
    connect(AboutOrvandel1, &QAction::triggered, this, &TMain1::AboutOrvandel1Click);
    connect(ImportOrders, &QAction::triggered, this, &TMain1::ImportOrdersClick);
    mail_ = new MailCommands(desk_, this);
    connect(FetchOrders, &QAction::triggered, mail_, &MailCommands::FetchOrdersClick);
    connect(MailAccount, &QAction::triggered, mail_, &MailCommands::MailAccountClick);
    connect(M_FileDecode, &QAction::triggered, this, &TMain1::M_FileDecodeClick);
    connect(M_DirDecode, &QAction::triggered, this, &TMain1::M_DirDecodeClick);
    connect(M_FileReply, &QAction::triggered, this, &TMain1::M_FileReplyClick);
    connect(M_DirReply, &QAction::triggered, this, &TMain1::M_DirReplyClick);
}

// The catalogue is shown without blocking; when it is open already it only comes to the front.
void TMain1::ProductsClick() {
    // Beside the main window, whose menu stays in reach.
    if (!ProdWindow->isVisible()) ProdWindow->PlaceBeside(*this, menuBar()->height());
    ProdWindow->show();
    ProdWindow->raise();
    ProdWindow->activateWindow();
}

void TMain1::PreferencesClick() {
    PrefsDlg->exec();
}

// Made on first use and kept.
void TMain1::CardKeysClick() {
    if (!cardKeysDlg_) cardKeysDlg_ = new TCardKeysDlg(desk_, this);
    cardKeysDlg_->exec();
}

void TMain1::AboutOrvandel1Click() {
    AboutDlg->exec();
}

void TMain1::LogoClick() {
    if (AboutOrvandel1->isEnabled()) AboutOrvandel1Click();
}

void TMain1::RecordPosition() {
    desk_.settings.MainTop = StoredCoordinate(y());
    desk_.settings.MainLeft = StoredCoordinate(x());
}

void TMain1::ExitCommandClick() {
    RecordPosition();
    close();
}

void TMain1::closeEvent(QCloseEvent* event) {
    RecordPosition();
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) emit Closed();
}

void TMain1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    repaint();
}

}  // namespace orvandel
