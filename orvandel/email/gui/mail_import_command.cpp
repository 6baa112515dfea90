// The import command: orders from mail become order files, which the decode and reply
// commands then work on.
#include "email/gui/email_commands.h"

#include "email/gui/dir_dialog.h"
#include "email/mail_import.h"
#include "email/gui/mail_import_dlg.h"
#include "platform/gui/qt_text.h"
#include "shell/desk.h"

#include <QDate>

#include <exception>

namespace orvandel {

// The dialogs are made on first use and kept, so the next import starts from the same choice.
void EmailCommands::ImportOrdersClick() {
    if (!importDlg_) {
        importDlg_ = new TImportDlg(window_);
        importResults_ = new TImportResults(window_);
    }
    // The orders go where the decode command looks, unless the publisher chose otherwise.
    if (DirDialog) importDlg_->SuggestOrdersFolder(DirDialog->Folder());
    if (importDlg_->exec() != QDialog::Accepted) return;
    try {
        MailImport import(importDlg_->OrdersFolder(), desk_.settings.Data + kImportRecordName,
                          platform::ToUtf8(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
        const ImportReport report = RunMailImport(window_, import, importDlg_->Sources());
        if (DirDialog && !report.files.empty())
            DirDialog->SetFolder(platform::FromUtf8(importDlg_->OrdersFolder().string()));
        importResults_->ShowReport(report);
    } catch (const std::exception& e) {
        desk_.ui.Message(e.what());
    }
}

}  // namespace orvandel
