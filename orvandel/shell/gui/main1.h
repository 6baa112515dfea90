#pragma once

#include <QLabel>
#include <QMainWindow>

#include <functional>

class QAction;
class QMenu;

namespace orvandel {

struct Desk;
class TPrefsDlg;

// What the menu items of the desk's features do. The desk's start-up, which assembles the
// features, fills it in; an item left empty does nothing.
struct DeskCommands {
    std::function<void()> importOrders;
    std::function<void()> fetchOrders;
    std::function<void()> mailAccount;
    std::function<void()> fileDecode;
    std::function<void()> dirDecode;
    std::function<void()> fileReply;
    std::function<void()> dirReply;
    std::function<void()> products;
    std::function<void()> sales;
    std::function<void()> cardKeys;
    std::function<void()> about;
};

// The desk's logo picture; a click on it opens the about box.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The desk's main window: the logo and the menu bar from which every other window is
// reached. It builds its menus and connects them: its own items (preferences, exit) to
// itself, the features' items to what `Connect` hands it. Closing it ends the program.
class TMain1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TMain1(Desk& desk, QWidget* parent = nullptr);
    ~TMain1() override;

    // Connects the features' menu items to their commands.
    void Connect(const DeskCommands& commands);

    void RecordPosition();  // MainTop and MainLeft from the window's place

signals:
    // The window has closed: the desk's run is over.
    void Closed();
    // The window has been painted for the first time: what the desk reads after start-up
    // can be read now.
    void FirstPainted();

public slots:
    void PreferencesClick();
    void LogoClick();
    void ExitCommandClick();

    // Places the window where the settings say, its whole frame within the available area
    // of its screen; once the window has a frame, the frame's full size counts.
    void PlaceOnScreen();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildMenu();
    bool framePlaced_ = false;  // placed again once the window manager gave it its frame

    ClickableLabel* Logo;
    QMenu* FileMenu;
    QAction* ImportOrders;
    QAction* FetchOrders;
    QAction* MailAccount;
    QMenu* Decode;
    QAction* M_FileDecode;
    QAction* M_DirDecode;
    QMenu* Reply;
    QAction* M_FileReply;
    QAction* M_DirReply;
    QAction* N1;
    QAction* Products;
    QAction* Sales;
    QAction* Preferences;
    QAction* CardKeys;
    QAction* N2;
    QAction* ExitCommand;
    QMenu* HelpMenu;
    QAction* AboutOrvandel1;

    TPrefsDlg* PrefsDlg = nullptr;  // made on first use
    Desk& desk_;
    bool painted_ = false;
};

}  // namespace orvandel
