// The main window's four e-mail commands: each makes one job, runs it to its end and
// destroys it.
#include "email/gui/dir_dialog.h"
#include "email/email.h"
#include "email/gui/email_stats.h"
#include "email/gui/mail_commands.h"
#include "email/gui/qt_email_ui.h"
#include "platform/gui/qt_text.h"
#include "shell/desk.h"
#include "shell/gui/main1.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

#include <exception>

namespace orvandel {
namespace {

const char* const kNoBoilerplate =
    "No boilerplate file has been selected. Choose Prefs from the File menu.";

}  // namespace

bool TMain1::ChooseEmailFile(std::string& path) {
    QFileDialog* dialog = EmailDialog();
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
    path = platform::ToUtf8(dialog->selectedFiles().constFirst());
    return true;
}

bool TMain1::ChooseEmailFolder(std::string& path) {
    if (DirDialog->exec() != QDialog::Accepted) return false;
    path = platform::ToUtf8(DirDialog->Folder());
    return true;
}

void TMain1::RunDecode(const std::string& name, bool wholeFolder) {
    QtEmailUi ui(desk_.ui, *EmailStats);
    try {
        TEmail job(ui, desk_.settings, name, wholeFolder, desk_.cardKeys.Pairs());
        {
            BusyGuard busy(ui);
            job.Decode();
        }
        if (job.ShowResults() > 0 && PrintDialog()->exec() == QDialog::Accepted) {
            BusyGuard busy(ui);
            QtLinePrinter printer(*Printer);
            job.PrintDecoded(printer);
        }
    } catch (const std::exception& e) {
        desk_.ui.ErrorBox(e.what());
    }
}

void TMain1::RunReply(const std::string& name, bool wholeFolder) {
    QtEmailUi ui(desk_.ui, *EmailStats);
    try {
        TEmail job(ui, desk_.settings, name, wholeFolder);
        if (job.GatherFiles()) {
            // What sending the replies needs is read before they replace the orders.
            const auto orders = mail_->BeforeReply(job.GatheredFiles());
            job.ReplyAll();
            mail_->AfterReply(orders);
        }
    } catch (const std::exception& e) {
        desk_.ui.ErrorBox(e.what());
    }
}

void TMain1::M_FileDecodeClick() {
    std::string path;
    if (ChooseEmailFile(path)) RunDecode(path, false);
}

void TMain1::M_DirDecodeClick() {
    std::string folder;
    if (ChooseEmailFolder(folder)) RunDecode(folder, true);
}

void TMain1::M_FileReplyClick() {
    if (desk_.settings.email.empty()) {
        desk_.ui.Message(kNoBoilerplate);
        return;
    }
    std::string path;
    if (ChooseEmailFile(path)) RunReply(path, false);
}

void TMain1::M_DirReplyClick() {
    if (desk_.settings.email.empty()) {
        desk_.ui.Message(kNoBoilerplate);
        return;
    }
    std::string folder;
    if (ChooseEmailFolder(folder)) RunReply(folder, true);
}

}  // namespace orvandel
