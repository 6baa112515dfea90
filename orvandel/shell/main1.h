#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPrinter>

#include <string>

class QAction;
class QFileDialog;
class QMenu;
class QPrintDialog;

namespace orvandel {

struct Desk;
class TAboutDlg;
class TCardKeysDlg;
class TDirDialog;
class TEmailStats;
class TImportDlg;
class TImportResults;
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

// The desk's main window: the logo and the menu bar from which every other window is
// reached. Closing it ends the program.
class TMain1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TMain1(Desk& desk, QWidget* parent = nullptr);

    // The other windows, created once at start-up and reused; set by the start-up code.
    TPrefsDlg* PrefsDlg = nullptr;
    TProdWindow* ProdWindow = nullptr;
    TAboutDlg* AboutDlg = nullptr;
    TDirDialog* DirDialog = nullptr;
    TEmailStats* EmailStats = nullptr;

    ClickableLabel* Logo;
    QMenu* FileMenu;
    QAction* ImportOrders;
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

    // The hidden common dialogs of the e-mail commands.
    QFileDialog* EmailDlg;
    QPrinter Printer;
    QPrintDialog* PrintDialog1;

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
    void RecordPosition();  // MainTop and MainLeft from the window's place
    bool ChooseEmailFile(std::string& path);
    bool ChooseEmailFolder(std::string& path);
    void RunDecode(const std::string& name, bool wholeFolder);
    void RunReply(const std::string& name, bool wholeFolder);

    Desk& desk_;
    TCardKeysDlg* cardKeysDlg_ = nullptr;
    TImportDlg* importDlg_ = nullptr;
    TImportResults* importResults_ = nullptr;
};

}  // namespace orvandel
