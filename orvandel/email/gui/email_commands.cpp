// The e-mail commands: each decode or reply makes one run, runs it to its end and
// destroys it.
#include "email/gui/email_commands.h"

#include "email/decode_run.h"
#include "email/reply_run.h"
#include "email/gui/card_keys_dlg.h"
#include "email/gui/dir_dialog.h"
#include "email/gui/email_stats.h"
#include "email/gui/mail_feature.h"
#include "email/gui/print_feature.h"
#include "email/gui/qt_email_ui.h"
#include "platform/gui/completion_guard.h"
#include "platform/gui/qt_text.h"
#include "shell/desk.h"

#include <QFileDialog>
#include <QDialog>

namespace orvandel {
namespace {

// Names the menu item as it reads.
const char* const kNoBoilerplate =
    "No boilerplate file has been selected. Choose Preferences... from the File menu.";

}  // namespace

EmailCommands::EmailCommands(Desk& desk, CardKeyStore& keys, QWidget* window)
    : QObject(window), desk_(desk), keys_(keys), window_(window),
      DirDialog(new TDirDialog(window)) {}

// The pointer is stored only after a successful load, so a failure leaves it null and the caller
// must test the result. The message has been shown by then, which lets the commands return without
// another word.
MailFeature* EmailCommands::Mail() {
    if (!mail_) {
        auto loaded = LoadMailFeature(desk_, window_);
        if (!loaded) {
            desk_.ui.Message("The mail commands cannot be used. " + ErrorText(loaded.GetError()));
            return nullptr;
        }
        mail_ = *loaded;
    }
    return mail_;
}

// The next folder chosen for decoding starts from the orders just imported.
void EmailCommands::ImportOrdersClick() {
    MailFeature* mail = Mail();
    if (!mail) return;
    // An empty folder name leaves the chooser where it was.
    if (const std::string folder = mail->ImportOrdersClick(); !folder.empty())
        DirDialog->SetFolder(platform::FromUtf8(folder));
}

void EmailCommands::FetchOrdersClick() {
    if (MailFeature* mail = Mail()) mail->FetchOrdersClick();
}

void EmailCommands::MailAccountClick() {
    if (MailFeature* mail = Mail()) mail->MailAccountClick();
}

// Nothing is deleted here: the dialogs and the two features are children of the main window, and
// Qt destroys them with it.
EmailCommands::~EmailCommands() = default;

QFileDialog* EmailCommands::EmailDialog() {
    if (!EmailDlg) {
        EmailDlg = new QFileDialog(window_, QStringLiteral("Select a file containing an Email order"));
        EmailDlg->setObjectName(QStringLiteral("EmailDlg"));
        // Set before the other properties, because Qt wants this option settled before the dialog
        // is configured or shown.
        EmailDlg->setOption(QFileDialog::DontUseNativeDialog);
        EmailDlg->setFileMode(QFileDialog::ExistingFile);
        EmailDlg->setAcceptMode(QFileDialog::AcceptOpen);
        EmailDlg->setDefaultSuffix(QStringLiteral("txt"));
        // The pattern matches every name, so order files without the txt ending are listed too.
        EmailDlg->setNameFilter(QStringLiteral("Text Files (*)"));
        EmailDlg->selectFile(QStringLiteral("*.txt"));
        platform::GuardCompletions(EmailDlg);
    }
    return EmailDlg;
}

PrintFeature* EmailCommands::Print() {
    if (!print_) {
        auto loaded = LoadPrintFeature(window_);
        if (!loaded) {
            desk_.ui.Message("Printing cannot be used. " + ErrorText(loaded.GetError()));
            return nullptr;
        }
        print_ = *loaded;
    }
    return print_;
}

QDialog* EmailCommands::PrintDialog() {
    PrintFeature* print = Print();
    return print ? print->Dialog() : nullptr;
}

TEmailStats* EmailCommands::ResultsDialog() {
    if (!EmailStats) EmailStats = new TEmailStats(window_);
    return EmailStats;
}

// Made on first use and kept.
void EmailCommands::CardKeysClick() {
    if (!cardKeysDlg_) cardKeysDlg_ = new TCardKeysDlg(desk_, keys_, window_);
    cardKeysDlg_->exec();
}

bool EmailCommands::ChooseEmailFile(std::string& path) {
    QFileDialog* dialog = EmailDialog();
    // The list is tested for emptiness before constFirst, which needs at least one entry. On
    // cancel the caller's path stays untouched.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
    path = platform::ToUtf8(dialog->selectedFiles().constFirst());
    return true;
}

bool EmailCommands::ChooseEmailFolder(std::string& path) {
    if (DirDialog->exec() != QDialog::Accepted) return false;
    path = platform::ToUtf8(DirDialog->Folder());
    return true;
}

// Decodes, shows the counters, then offers to print. An error ends the run before the results are
// shown, and declining the print dialog, or having none, leaves the decoded orders unprinted.
void EmailCommands::RunDecode(const std::string& name, bool wholeFolder) {
    QtEmailUi ui(desk_.ui, *ResultsDialog());
    // The job is given the ui, so the ui is declared first and outlives it. The key pairs are
    // asked for anew on each run, not kept from an earlier one.
    DecodeRun job(ui, desk_.settings, name, wholeFolder, keys_.Pairs());
    platform::Status decoded;
    {
        // The inner block ends the guard before the error box or the results dialog opens.
        BusyGuard busy(ui);
        decoded = job.Decode();
    }
    if (!decoded) {
        desk_.ui.ErrorBox(ErrorText(decoded.GetError()));
        return;
    }
    // A result of zero ends the command here, so the print module is not loaded for it.
    if (job.ShowResults() == 0) return;
    QDialog* dialog = PrintDialog();
    if (dialog && dialog->exec() == QDialog::Accepted) {
        BusyGuard busy(ui);
        // print_ needs no test of its own: a dialog that is not null can only come from a loaded
        // print feature. The printer is declared after the guard and so is destroyed before it.
        const std::unique_ptr<LinePrinter> printer = print_->Printer();
        job.PrintDecoded(*printer);
    }
}

// The order of steps matters: gather the files, let the mail feature read them, write the replies,
// then hand over to mail again. If gathering fails, the command ends before the mail module is
// loaded or any reply is written.
void EmailCommands::RunReply(const std::string& name, bool wholeFolder) {
    QtEmailUi ui(desk_.ui, *ResultsDialog());
    ReplyRun job(ui, desk_.settings, name, wholeFolder);
    if (!job.GatherFiles()) return;
    // What sending the replies needs is read before they replace the orders. Without the
    // mail module the replies are written all the same, only not offered for sending.
    MailFeature* mail = Mail();
    if (mail) mail->BeforeReply(job.GatheredFiles(), productName);
    if (const platform::Status replied = job.ReplyAll(); !replied) {
        desk_.ui.ErrorBox(ErrorText(replied.GetError()));
        return;
    }
    // Reached only when ReplyAll succeeded; after a failure BeforeReply has run without an
    // AfterReply, and the next run calls BeforeReply again.
    if (mail) mail->AfterReply();
}

void EmailCommands::M_FileDecodeClick() {
    std::string path;
    if (ChooseEmailFile(path)) RunDecode(path, false);
}

void EmailCommands::M_DirDecodeClick() {
    std::string folder;
    if (ChooseEmailFolder(folder)) RunDecode(folder, true);
}

void EmailCommands::M_FileReplyClick() {
    // Tested before the file chooser opens, so the publisher is not asked for a file that could
    // not be answered. Decoding has no such condition.
    if (desk_.settings.email.empty()) {
        desk_.ui.Message(kNoBoilerplate);
        return;
    }
    std::string path;
    if (ChooseEmailFile(path)) RunReply(path, false);
}

void EmailCommands::M_DirReplyClick() {
    // The same test as for a single file, made before the folder chooser opens.
    if (desk_.settings.email.empty()) {
        desk_.ui.Message(kNoBoilerplate);
        return;
    }
    std::string folder;
    if (ChooseEmailFolder(folder)) RunReply(folder, true);
}

}  // namespace orvandel
