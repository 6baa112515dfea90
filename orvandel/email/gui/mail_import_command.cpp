// The import command: orders from mail become order files, which the decode and reply
// commands then work on.
#include "email/gui/mail_commands.h"

#include "email/mail_import.h"
#include "email/gui/mail_import_dlg.h"
#include "platform/gui/qt_text.h"
#include "shell/desk.h"
#include "shell/desk_ui.h"
#include "shell/desk_settings.h"

#include <QDate>

#include <filesystem>
#include <system_error>

namespace orvandel {

// The dialogs are made on first use and kept, so the next import starts from the same
// choice; the choice is kept in the settings too, for the next run of the desk.
std::string MailCommands::ImportOrdersClick() {
    if (!importDlg_) {
        importDlg_ = new TImportDlg(window_);
        importResults_ = new TImportResults(window_);
        importDlg_->SetChoice(desk_.settings.ImportSources, platform::FromUtf8(desk_.settings.ImportOrders));
    }
    // Without a choice of the publisher's, the orders go into the data folder's "Orders".
    const std::filesystem::path defaultOrders = desk_.settings.Data + "Orders";
    importDlg_->SuggestOrdersFolder(platform::FromUtf8(defaultOrders.string()));
    const int result = importDlg_->exec();
    desk_.settings.ImportSources = importDlg_->SourceTexts();
    desk_.settings.ImportOrders = platform::ToUtf8(importDlg_->OrdersFolderText());
    if (result != QDialog::Accepted) return {};
    // The default folder is made when first needed; one the publisher typed must exist.
    std::error_code ec;
    if (importDlg_->OrdersFolder() == defaultOrders) std::filesystem::create_directories(defaultOrders, ec);
    MailImport import(importDlg_->OrdersFolder(), DataFolder(desk_.settings) + kImportRecordName,
                      platform::ToUtf8(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    const auto report = RunMailImport(window_, import, importDlg_->Sources());
    if (!report) {
        desk_.ui.Message(ErrorText(report.GetError()));
        return {};
    }
    importResults_->ShowReport(*report);
    return report->files.empty() ? std::string() : importDlg_->OrdersFolder().string();
}

}  // namespace orvandel
