/*
 * Builds the desk's fixed-size main window and its menus. Feature items do nothing until Connect
 * binds them to the callbacks it receives, while Preferences and Exit are wired here. The window's
 * position travels through the shared settings: PlaceOnScreen reads the stored top and left, and
 * RecordPosition writes them on exit and on close. Two signals let the owner hang work on the
 * window's life: FirstPainted after the first paint, and Closed after an accepted close.
 */
#include "shell/gui/main1.h"

#include "platform/gui/fonts.h"
#include "platform/gui/smooth_picture.h"
#include "shell/desk.h"
#include "shell/gui/prefs_dlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>

// The desk's pictures live in a static library, whose resources must be registered by hand.
static void InitDeskResources() {
    // The macro declares an external function, so it has to expand at global scope; inside the
    // namespace the name would not link.
    Q_INIT_RESOURCE(shell);
}

namespace orvandel {

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A press counts as a click only if the left button is released over the label, so dragging
    // off it cancels.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

TMain1::TMain1(Desk& desk, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      desk_(desk) {
    // Must come before the logo is loaded: without the registered resources the pixmap is null and
    // the label gets a size of 0 by 0.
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

    // The menus must exist before the window size is fixed, since the menu bar's height hint
    // depends on them; a hint of 22 gives a window of 542 by 284.
    BuildMenu();

    // The window is fixed: the client area and the menu bar above it.
    setFixedSize(542, 262 + menuBar()->sizeHint().height());
}

TMain1::~TMain1() = default;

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
    M_FileDecode = action(Decode, QStringLiteral("&File..."), "M_FileDecode");
    M_DirDecode = action(Decode, QStringLiteral("&Directory..."), "M_DirDecode");
    Reply = FileMenu->addMenu(QStringLiteral("&Reply to Email Orders..."));
    Reply->setObjectName(QStringLiteral("Reply"));
    M_FileReply = action(Reply, QStringLiteral("&File..."), "M_FileReply");
    M_DirReply = action(Reply, QStringLiteral("&Directory..."), "M_DirReply");
    N1 = FileMenu->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Products = action(FileMenu, QStringLiteral("Pro&ducts..."), "Products");
    Products->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    Sales = action(FileMenu, QStringLiteral("&Sales..."), "Sales");
    Sales->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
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

    connect(Preferences, &QAction::triggered, this, &TMain1::PreferencesClick);
    connect(ExitCommand, &QAction::triggered, this, &TMain1::ExitCommandClick);
}

void TMain1::Connect(const DeskCommands& commands) {
    const auto bind = [this](QAction* item, const std::function<void()>& command) {
        // An empty callback leaves its item unconnected, so choosing it does nothing. Connections
        // add up: a second Connect would make each bound command run twice per click.
        if (command) connect(item, &QAction::triggered, this, command);
    };
    bind(ImportOrders, commands.importOrders);
    bind(FetchOrders, commands.fetchOrders);
    bind(MailAccount, commands.mailAccount);
    bind(M_FileDecode, commands.fileDecode);
    bind(M_DirDecode, commands.dirDecode);
    bind(M_FileReply, commands.fileReply);
    bind(M_DirReply, commands.dirReply);
    bind(Products, commands.products);
    bind(Sales, commands.sales);
    bind(CardKeys, commands.cardKeys);
    bind(AboutOrvandel1, commands.about);
}

void TMain1::PreferencesClick() {
    // Made on first use and kept as a child of this window, so later calls show the same dialog
    // again.
    if (!PrefsDlg) PrefsDlg = new TPrefsDlg(desk_, this);
    PrefsDlg->exec();
}

void TMain1::LogoClick() {
    // Going through the menu item means the logo runs whatever command Connect bound to it.
    if (AboutOrvandel1->isEnabled()) AboutOrvandel1->trigger();
}

void TMain1::RecordPosition() {
    // x() and y() include the window frame, as move() expects, so a stored place comes back
    // without drifting by the frame's width.
    desk_.settings.MainTop = StoredCoordinate(y());
    desk_.settings.MainLeft = StoredCoordinate(x());
}

void TMain1::ExitCommandClick() {
    RecordPosition();
    // close() leads to closeEvent, so Exit and the title bar's button end the same way.
    close();
}

void TMain1::closeEvent(QCloseEvent* event) {
    RecordPosition();
    QMainWindow::closeEvent(event);
    // An ignored close leaves the window open, so Closed is held back until the base class has
    // handled the event.
    if (event->isAccepted()) emit Closed();
}

void TMain1::PlaceOnScreen() {
    const QSize outer = frameGeometry().size();
    // QPoint takes left before top, while PlaceMainWindow takes top before left; a stored top of
    // 50 and left of 100 is looked up as (100, 50). If no screen covers that point, the primary
    // one is used.
    QScreen* screen = QGuiApplication::screenAt(QPoint(desk_.settings.MainLeft, desk_.settings.MainTop));
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const WindowPlace place = PlaceMainWindow(desk_.settings.MainTop, desk_.settings.MainLeft,
                                              outer.height(), outer.width(),
                                              {area.left(), area.top(), area.width(), area.height()});
    if (pos() != QPoint(place.Left, place.Top)) move(place.Left, place.Top);
}

bool TMain1::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // Before it is shown the window has no frame, and a place tested with its bare size may
    // leave the title bar or the bottom edge off the screen.
    if (!framePlaced_ && isVisible() && frameGeometry().size() != size()) {
        // Set before placing, because the move can send further events through this handler, which
        // would otherwise place the window again.
        framePlaced_ = true;
        PlaceOnScreen();
    }
    return handled;
}

void TMain1::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (painted_) return;
    // Set before the signal goes out, so that a repaint caused by a slot cannot emit it twice.
    painted_ = true;
    emit FirstPainted();
}

void TMain1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Asks for the painting at once instead of leaving it to a later pass of the event loop.
    repaint();
}

}  // namespace orvandel
