#pragma once

#include <QLabel>
#include <QMainWindow>

#include <memory>
#include <string>

class QAction;
class QFileDialog;
class QMenu;
class QPrintDialog;
class QPrinter;

namespace orvandel {

struct Desk;
class TAboutDlg;
class TCardKeysDlg;
class TDirDialog;
class TEmailStats;
class TImportDlg;
class TImportResults;
class MailCommands;
class TPrefsDlg;
class TProdWindow;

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

// The windows the main window opens, made at start-up and handed to it; it owns them from
// then on (they become its children).
struct DeskWindows {
    DeskWindows();
    DeskWindows(DeskWindows&&) noexcept;
    DeskWindows& operator=(DeskWindows&&) noexcept;
    ~DeskWindows();

    std::unique_ptr<TProdWindow> prodWindow;
    std::unique_ptr<TPrefsDlg> prefsDlg;
    std::unique_ptr<TAboutDlg> aboutDlg;
    std::unique_ptr<TDirDialog> dirDialog;
    std::unique_ptr<TEmailStats> emailStats;
};

// The desk's main window: the logo and the menu bar from which every other window is
// reached. Closing it ends the program.
class TMain1 : public QMainWindow {
    Q_OBJECT
public:
    // Every one of `windows` is needed; a missing one throws std::invalid_argument.
    TMain1(Desk& desk, DeskWindows windows, QWidget* parent = nullptr);
    ~TMain1() override;

    // The e-mail commands' common dialogs, made on first use and kept: the print dialog
    // loads the print system's client, which the desk should not wait for at start-up.
    QFileDialog* EmailDialog();
    QPrintDialog* PrintDialog();

signals:
    // The window has closed: the desk's run is over.
    void Closed();

public slots:
    void ProductsClick();
    void PreferencesClick();
    void CardKeysClick();
    void AboutOrvandel1Click();
    void LogoClick();
    void ExitCommandClick();
    // Orders from mail into order files (email/mail_import_command.cpp).
    void ImportOrdersClick();
    // The e-mail commands (email/email_commands.cpp).
    void M_FileDecodeClick();
    void M_DirDecodeClick();
    void M_FileReplyClick();
    void M_DirReplyClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenu();
    // Takes `window` over as a child; a missing one is a fault of the start-up code.
    template <class Window>
    Window* Adopt(std::unique_ptr<Window>& window);
    void RecordPosition();  // MainTop and MainLeft from the window's place
    bool ChooseEmailFile(std::string& path);
    bool ChooseEmailFolder(std::string& path);
    void RunDecode(const std::string& name, bool wholeFolder);
    void RunReply(const std::string& name, bool wholeFolder);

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
    QAction* Preferences;
    QAction* CardKeys;
    QAction* N2;
    QAction* ExitCommand;
    QMenu* HelpMenu;
    QAction* AboutOrvandel1;

    // The hidden common dialogs of the e-mail commands; null until first used.
    QFileDialog* EmailDlg = nullptr;
    std::unique_ptr<QPrinter> Printer;
    QPrintDialog* PrintDialog1 = nullptr;

    // The other windows, created once at start-up and reused.
    TProdWindow* ProdWindow;
    TPrefsDlg* PrefsDlg;
    TAboutDlg* AboutDlg;
    TDirDialog* DirDialog;
    TEmailStats* EmailStats;

    Desk& desk_;
    TCardKeysDlg* cardKeysDlg_ = nullptr;  // made on first use
    TImportDlg* importDlg_ = nullptr;      // made on first use
    TImportResults* importResults_ = nullptr;
    MailCommands* mail_ = nullptr;  // the commands with the mail servers (email/gui/mail_commands.h)
};

}  // namespace orvandel
