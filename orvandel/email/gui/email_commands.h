#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QDialog;
class QFileDialog;
class QWidget;

namespace orvandel {

class CardKeyStore;
struct Desk;
class TCardKeysDlg;
class TDirDialog;
class TEmailStats;
class MailFeature;
class PrintFeature;

// The desk's e-mail feature: its commands (import, decode, reply, card keys) and the
// windows they use. The folder chooser is made with it, so the folder chosen stays from one
// command to the next; the other dialogs on first use, and kept. Every window is a child
// of `window`, the main window the commands are started from.
class EmailCommands : public QObject {
    Q_OBJECT
public:
    EmailCommands(Desk& desk, CardKeyStore& keys, QWidget* window);
    ~EmailCommands() override;

    // The commands' common dialogs, made on first use and kept: the print dialog loads the
    // print system's client, which the desk should not wait for at start-up. The print
    // dialog (a QPrintDialog) comes with its module; null, the reason shown, when that
    // cannot be loaded.
    QFileDialog* EmailDialog();
    QDialog* PrintDialog();
    // The results dialog of decode and reply.
    TEmailStats* ResultsDialog();
    // The commands with mail (the import, the mail servers), their module loaded on first
    // use; null, the reason shown, when it cannot be (the next use tries again).
    MailFeature* Mail();
    // Printing, the same way.
    PrintFeature* Print();

public slots:
    // Orders from mail into order files, which decode and reply then work on.
    void ImportOrdersClick();
    void M_FileDecodeClick();
    void M_DirDecodeClick();
    void M_FileReplyClick();
    void M_DirReplyClick();
    void CardKeysClick();
    // With the mail servers (these and the import: email/gui/mail_feature.h).
    void FetchOrdersClick();
    void MailAccountClick();

public:
    // The catalogue's name of a product code (UTF-8), for the replies sent; empty: none.
    std::function<std::string(const std::string& code)> productName;

private:
    bool ChooseEmailFile(std::string& path);
    bool ChooseEmailFolder(std::string& path);
    void RunDecode(const std::string& name, bool wholeFolder);
    void RunReply(const std::string& name, bool wholeFolder);

    Desk& desk_;
    CardKeyStore& keys_;
    QWidget* window_;

    TDirDialog* DirDialog;
    // Null until first used.
    TEmailStats* EmailStats = nullptr;
    QFileDialog* EmailDlg = nullptr;
    PrintFeature* print_ = nullptr;  // a child of the window
    TCardKeysDlg* cardKeysDlg_ = nullptr;
    MailFeature* mail_ = nullptr;  // a child of the window
};

}  // namespace orvandel
