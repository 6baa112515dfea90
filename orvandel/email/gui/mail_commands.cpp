/*
 * Runs the desk's mail account, order fetching and reply commands, tying dialogs, settings file,
 * password store and mail server code together. Each command loads the account from the settings
 * file again, so a change saved in the account dialog applies to the next command. A fetch goes
 * from account to password, then runs the server fetch into an import and shows the report.
 * Sending takes two calls: BeforeReply must read the orders while the files still hold them, and
 * AfterReply then picks those whose marker line is gone.
 */
#include "email/gui/mail_commands.h"

#include "email/gui/mail_account_dialog.h"
#include "email/gui/mail_import_dlg.h"
#include "email/gui/send_window.h"
#include "email/imap_fetch.h"
#include "email/tag_scan.h"
#include "platform/atomic_file.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/wait_cursor.h"
#include "shell/desk.h"
#include "shell/desk_ui.h"
#include "shell/ini_file.h"

#include <QApplication>
#include <QDate>
#include <QInputDialog>
#include <QProgressDialog>
#include <QWidget>

#include <climits>
#include <fstream>

namespace orvandel {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNoAccount = "No mail account is set. Choose Mail Account from the File menu.";

QString Q(const std::string& utf8) { return platform::FromUtf8(utf8); }

// Whether the file still holds an order (its marker line): a reply does not.
bool HoldsOrder(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reading stops at the first marker line, so a file that still holds its order is usually not
    // read to the end.
    for (std::string line; std::getline(in, line);)
        if (IsOrderMarker(line)) return true;
    return false;
}

}  // namespace

MailCommands::MailCommands(Desk& desk, QWidget* window) : QObject(window), desk_(desk), window_(window) {}

std::string MailCommands::OrdersFolder() const {
    IniFile ini;
    ini.Load(DeskSettings::FilePath());
    const auto folder = ini.Get(MailAccount::kSection, "OrdersFolder");
    // An empty entry counts as no entry, so clearing the folder in the account dialog brings back
    // "Orders" under the data folder.
    return folder && !folder->empty() ? *folder : DataFolder(desk_.settings) + "Orders";
}

std::optional<std::string> MailCommands::Password(const MailAccount& account) {
    // A password already known is returned without a prompt; Forget is what makes the next call
    // ask again.
    if (auto known = passwords_.Find(account)) return known;
    bool ok = false;
    const QString typed = QInputDialog::getText(
        window_, QStringLiteral("Mail Password"),
        QStringLiteral("Password of %1 on %2:").arg(Q(account.user), Q(account.imapHost.empty() ? account.smtpHost : account.imapHost)),
        QLineEdit::Password, QString(), &ok);
    // Cancelling and confirming an empty field both give no password, which the callers take as a
    // sign to stop quietly.
    if (!ok || typed.isEmpty()) return std::nullopt;
    const std::string password = platform::ToUtf8(typed);
    // The result of Keep is not needed here: the typed password is returned either way, so the
    // command at hand can go on.
    passwords_.Keep(account, password);
    return password;
}

void MailCommands::MailAccountClick() {
    if (!accountDlg_) {
        accountDlg_ = new TMailAccountDlg(window_);
        // Set once, when the dialog is made. The account is passed in at each call, so the folders
        // listed are those of the fields as they stand, saved or not.
        accountDlg_->listFolders = [this](const MailAccount& a, const std::string& typed, std::string& error) {
            std::vector<std::string> folders;
            if (a.imapHost.empty() || a.user.empty()) {
                error = "Type the incoming server and the user name first.";
                return folders;
            }
            // A password typed in the dialog wins over a known one; with the field empty, Password
            // looks it up or prompts for it.
            std::optional<std::string> password = typed.empty() ? Password(a) : typed;
            // A dismissed prompt is no error: the list comes back empty and the error text stays
            // as it was.
            if (!password) return folders;
            ImapClient client(a, *password);
            auto listed = client.ListFolders();
            if (!listed) error = listed.GetError().what;
            else folders = *listed;
            return folders;
        };
    }
    const fs::path settings = DeskSettings::FilePath();
    const MailAccount before = MailAccount::Load(settings);
    // The dialog learns only whether a password is known for the stored account, not the password
    // itself.
    accountDlg_->SetAccount(before, OrdersFolder(), passwords_.Find(before).has_value());
    if (accountDlg_->exec() != QDialog::Accepted) return;
    const MailAccount account = accountDlg_->Account();
    // The account must be saved before anything else; on failure neither the orders folder nor the
    // password is touched.
    if (auto saved = account.Save(settings); !saved) {
        desk_.ui.Message(ErrorText(saved.GetError()));
        return;
    }
    IniFile ini;
    // Loaded only after Save, because the whole text is written back below: a copy read earlier
    // would overwrite the new account with the old one.
    ini.Load(settings);
    ini.Set(MailAccount::kSection, "OrdersFolder", accountDlg_->OrdersFolder());
    // The account went into the same file a moment ago; should the folder not follow, the
    // user hears of it rather than finding the old folder at the next start.
    if (platform::Status saved = platform::WriteFileAtomically(settings, ini.Text()); !saved)
        desk_.ui.Message(
            ErrorText(platform::Error{"Unable to write to", settings, saved.GetError().reason}));
    // A store that is there but did not keep it (its unlock prompt dismissed, say) is told
    // as such, not as no store at all.
    if (const std::string typed = accountDlg_->Password(); !typed.empty() && !passwords_.Keep(account, typed))
        desk_.ui.Message(std::string(MailPasswords::StoreAvailable()
                                         ? "The desktop's secret store did not keep the password"
                                         : "There is no secret store on this desktop") +
                         ": the password is kept until the desk ends, and asked for again at its next start.");
}

void MailCommands::FetchOrdersClick() {
    const MailAccount account = MailAccount::Load(DeskSettings::FilePath());
    if (!account.IncomingSet()) {
        desk_.ui.Message(kNoAccount);
        return;
    }
    const fs::path orders = OrdersFolder();
    std::error_code ec;
    fs::create_directories(orders, ec);
    // Asked before the progress dialog appears, so that the prompt does not have to compete with a
    // window-modal dialog.
    const std::optional<std::string> password = Password(account);
    if (!password) return;

    // A range of 0 to 0 shows a busy indicator until Bar's first call brings a real total.
    QProgressDialog progress(QStringLiteral("Fetching orders from %1...").arg(Q(account.imapHost)),
                             QStringLiteral("Cancel"), 0, 0, window_);
    progress.setObjectName(QStringLiteral("FetchProgress"));
    progress.setWindowTitle(QStringLiteral("Fetch Orders from Server"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Without these two the dialog would reset and hide itself on reaching its maximum, while the
    // fetch may still be running.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.show();
    class Bar : public ImportProgress {
    public:
        explicit Bar(QProgressDialog& dialog) : dialog_(dialog) {}
        bool Progress(std::size_t done, std::size_t total) override {
            // Counts are capped to what the int-based dialog can take: a total of 3,000,000,000
            // becomes 2,147,483,647 instead of turning negative.
            dialog_.setMaximum(static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
            dialog_.setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
            // Lets a click on Cancel be handled before the flag is read on the next line.
            QApplication::processEvents();
            return !dialog_.wasCanceled();
        }

    private:
        QProgressDialog& dialog_;
    } bar(progress);

    ImportReport report;
    try {
        ImapClient client(account, *password);
        // Gives the connection its own way to notice Cancel, apart from Bar's progress calls. It
        // refers to the progress dialog, which outlives the client declared inside this block.
        client.Connection().SetKeepGoing([&progress] {
            QApplication::processEvents();
            return !progress.wasCanceled();
        });
        ImapFetch fetch(client, account, DataFolder(desk_.settings) + kFetchRecordName);
        MailImport import(orders, DataFolder(desk_.settings) + kImportRecordName,
                          platform::ToUtf8(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
        platform::WaitCursor busy;
        auto fetched = fetch.Run(import, &bar);
        if (!fetched) {
            // The progress dialog goes first, so the message does not appear behind it.
            progress.close();
            desk_.ui.Message(ErrorText(fetched.GetError()));
            return;
        }
        report = std::move(fetched).Value();
    } catch (const std::exception& e) {
        progress.close();
        desk_.ui.Message(e.what());
        return;
    }
    progress.close();
    // A refused login arrives as text in an otherwise successful report. Dropping the password
    // makes the next command prompt instead of repeating the refused one.
    if (report.stoppedBy.find("refused the login") != std::string::npos) passwords_.Forget(account);
    if (!results_) results_ = new TImportResults(window_);
    results_->ShowReport(report);
}

void MailCommands::BeforeReply(const std::vector<std::string>& gathered,
                               const std::function<std::string(const std::string& code)>& productName) {
    // Orders left from an earlier round are dropped, so AfterReply sees this batch alone.
    beforeReply_.clear();
    for (const std::string& file : gathered)
        if (auto order = ReadReplyOrder(file, productName)) beforeReply_.push_back(std::move(*order));
}

void MailCommands::AfterReply() {
    std::vector<ReplyOrder> replied;
    // Orders whose file still has its marker line were not replied to and are left out; the others
    // are moved, since the list is cleared right after.
    for (ReplyOrder& order : beforeReply_)
        if (!HoldsOrder(order.file)) replied.push_back(std::move(order));
    beforeReply_.clear();
    if (replied.empty()) return;
    if (!sendWindow_) {
        sendWindow_ = new TSendWindow(window_);
        // Loads the account when the refusal happens, not when the window is made, as the window
        // is kept and the account may change in between.
        sendWindow_->passwordRefused = [this] { passwords_.Forget(MailAccount::Load(DeskSettings::FilePath())); };
    }
    const MailAccount account = MailAccount::Load(DeskSettings::FilePath());
    // The account is captured by value for the callback, which looks up or prompts for the
    // password only when the window calls it.
    sendWindow_->SetReplies(std::move(replied), account, DataFolder(desk_.settings) + kSentRecordName,
                            [this, account] { return Password(account); });
    sendWindow_->exec();
}

}  // namespace orvandel
