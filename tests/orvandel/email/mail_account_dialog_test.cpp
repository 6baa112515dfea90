// File > Mail Account...: what the publisher types reaches the settings file and comes back,
// what cannot work is refused with the reason, and the password goes into no file.
#include "email/gui/mail_account_dialog.h"
#include "linked_modules.h"
#include "shell/desk.h"
#include "shell/desk_settings.h"
#include "shell/gui/desk_app.h"
#include "shell/gui/main1.h"
#include "shell/ini_file.h"
#include "support/gui_test.h"
#include "testsupport/recording_desk_ui.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <optional>
#include <fstream>
#include <iterator>
#include <memory>

using namespace support;
namespace fs = std::filesystem;

namespace {

// Searched for under the whole test root after a save, so it has to be a text that no file there
// would hold for another reason.
constexpr const char* kPassword = "harbour-secret-31";
// Two literals joined into 32 pairs, 16 in each. The colon that ends the first one belongs to the
// value: without it the halves would run together as "d814".
constexpr const char* kFingerprint = "5e:0b:8a:31:c6:47:02:9d:e1:f4:7a:b2:90:33:6c:d8:"
                                     "14:a9:5f:e0:72:3b:c1:88:0d:46:9e:27:b5:f3:6a:c0";
// The same 32 bytes as kFingerprint, in lower case and without colons: the form Account() hands
// out, whichever way the fingerprint was typed.
const std::string kHex = "5e0b8a31c647029de1f47ab290336cd814a95fe0723bc1880d469e27b5f36ac0";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The dialog on its own, filled with an account that it takes.
class MailAccountDlgTest : public GuiTest {
protected:
    // Starts from a default account and types both servers, the user and the sender address. OK
    // then accepts the form as it stands, so a test that spoils one field knows that this field
    // caused the refusal.
    void SetUp() override {
        dlg_.SetAccount(orvandel::MailAccount{}, (env_.Home() / "Orders").string(), false);
        dlg_.show();
        dlg_.activateWindow();
        // Without an active window no widget has the keyboard, and the focus checks would fail for
        // the wrong reason. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg_));
        dlg_.ImapHostTE->setText(QStringLiteral("mail.harbourlane.example"));
        dlg_.SmtpHostTE->setText(QStringLiteral("mail.harbourlane.example"));
        dlg_.UserTE->setText(QStringLiteral("orders@harbourlane.example"));
        dlg_.SenderAddressTE->setText(QStringLiteral("orders@harbourlane.example"));
    }
    // Shown again after OK or Escape closed it, with the keyboard.
    void Reopen() {
        // An accepted or rejected dialog is hidden, and a hidden one can't take the focus. A
        // failed assertion in here ends Reopen() but not the test that called it.
        dlg_.show();
        dlg_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg_));
    }
    // OK pressed: whether the dialog took it.
    bool Ok() {
        // The result of an earlier OK stays in the dialog when it is shown again. Cleared first,
        // so a refused OK can't be read as Accepted.
        dlg_.setResult(0);
        QTest::mouseClick(dlg_.OKBtn, Qt::LeftButton);
        return dlg_.result() == QDialog::Accepted;
    }

    orvandel::TMailAccountDlg dlg_;
};

TEST_F(MailAccountDlgTest, StartsSafeWithTheUsualPortsAndTheInbox) {
    // These values come from the default MailAccount that SetUp() passed in; the text it typed
    // afterwards touches none of them. Each port is checked with its security because the two
    // belong together: 993 with TLS, 587 with STARTTLS.
    EXPECT_EQ(dlg_.ImapPortSB->value(), 993);
    EXPECT_EQ(dlg_.ImapSecurityCB->currentText(), QStringLiteral("TLS"));
    EXPECT_EQ(dlg_.SmtpPortSB->value(), 587);
    EXPECT_EQ(dlg_.SmtpSecurityCB->currentText(), QStringLiteral("STARTTLS"));
    EXPECT_EQ(dlg_.FolderCB->currentText(), QStringLiteral("INBOX"));
    EXPECT_FALSE(dlg_.AcceptCertificateCB->isChecked());
    EXPECT_FALSE(dlg_.FingerprintTE->isEnabled());
    EXPECT_FALSE(dlg_.MarkSeenCB->isChecked());
    EXPECT_TRUE(dlg_.AcceptCertificateCB->text().contains(QStringLiteral("Unsafe")));
    EXPECT_EQ(dlg_.PasswordTE->echoMode(), QLineEdit::Password);
    // A folder left empty is the inbox.
    dlg_.FolderCB->setEditText(QString());
    // Read through Account(), because that is where an empty folder has to come out as a name the
    // mail server knows.
    EXPECT_EQ(dlg_.Account().folder, "INBOX");
}

TEST_F(MailAccountDlgTest, TheWholeFormShowsWhereTheScreenHasRoomForIt) {
    // At a large scale the form is more than two thirds of the screen high, where Qt would
    // make a new window, but fits: it is shown whole, not scrolled.
    orvandel::TMailAccountDlg large;
    QFont font = large.font();
    // The factor has to bring the size hint between the two bounds asserted below. The font is set
    // before the form is filled and measured, since the size hint follows from it.
    font.setPointSizeF(font.pointSizeF() * 1.45);
    large.setFont(font);
    large.SetAccount(orvandel::MailAccount{}, "/home/publisher/Orders", false);
    const int screen = large.screen()->availableGeometry().height();
    // Both bounds are preconditions. On a screen 900 high with text lines of 30, the form has to
    // be higher than 600 and lower than 900 - 4 * 30 = 780. Below that range Qt would show it
    // whole by itself, above it the form would have to scroll, and the check at the end would
    // prove nothing.
    ASSERT_GT(large.sizeHint().height(), screen * 2 / 3);
    ASSERT_LT(large.sizeHint().height(), screen - 4 * large.fontMetrics().height());
    large.show();
    auto* scroll = large.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // The scroll bar's maximum is the height of the form that its view can't show, so 0 means that
    // nothing is cut off.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the form scrolls by "
                                                         << scroll->verticalScrollBar()->maximum();
}

TEST_F(MailAccountDlgTest, ThePortFollowsTheSecurityUnlessItWasChanged) {
    // The rows run in order on one dialog, each starting from what the row before left. Index 0 is
    // TLS and 1 is STARTTLS. Incoming: 993 becomes 143 and then 993 again, but 1993 stays when the
    // security changes. Outgoing: 587 becomes 465 and then 587 again, and 2525 stays. A port
    // counts as changed when it isn't the usual one for the security shown, so typing 587 under
    // STARTTLS still lets it follow.
    const struct {
        QSpinBox* port;
        QComboBox* security;
        int typed;  // 0: the port shown is kept
        int choose;
        int want;
    } cases[] = {
        {dlg_.ImapPortSB, dlg_.ImapSecurityCB, 0, 1, 143},
        {dlg_.ImapPortSB, dlg_.ImapSecurityCB, 0, 0, 993},
        {dlg_.ImapPortSB, dlg_.ImapSecurityCB, 1993, 1, 1993},
        {dlg_.SmtpPortSB, dlg_.SmtpSecurityCB, 587, 0, 465},
        {dlg_.SmtpPortSB, dlg_.SmtpSecurityCB, 0, 1, 587},
        {dlg_.SmtpPortSB, dlg_.SmtpSecurityCB, 2525, 0, 2525},
    };
    for (const auto& c : cases) {
        if (c.typed) c.port->setValue(c.typed);
        c.security->setCurrentIndex(c.choose);
        EXPECT_EQ(c.port->value(), c.want) << c.port->objectName().toStdString() << " to " << c.choose;
    }
    // What the third and the sixth row left behind: the account must carry the typed ports
    // together with the security chosen after them.
    const orvandel::MailAccount a = dlg_.Account();
    EXPECT_EQ(a.imapSecurity, orvandel::MailSecurity::StartTls);
    EXPECT_EQ(a.imapPort, 1993);
    EXPECT_EQ(a.smtpSecurity, orvandel::MailSecurity::Tls);
    EXPECT_EQ(a.smtpPort, 2525);
}

TEST_F(MailAccountDlgTest, TheFingerprintIsTakenInEitherFormAndAnyCase) {
    // Colons in lower case, bare digits in upper case, and a line with a label in front. The label
    // can't be dealt with by dropping what is no hexadecimal digit: "SHA256 Fingerprint=" holds
    // six such digits itself (A, 2, 5, 6, F, e), which would make 70 instead of 64.
    const char* typed[] = {kFingerprint, "5E0B8A31C647029DE1F47AB290336CD814A95FE0723BC1880D469E27B5F36AC0",
                           "SHA256 Fingerprint=5E:0B:8A:31:C6:47:02:9D:E1:F4:7A:B2:90:33:6C:D8:14:A9:5F:E0:"
                           "72:3B:C1:88:0D:46:9E:27:B5:F3:6A:C0"};
    // The fingerprint field is disabled until the box is ticked, and an unticked box keeps the
    // fingerprint out of the account, so this click comes before the loop.
    QTest::mouseClick(dlg_.AcceptCertificateCB, Qt::LeftButton);
    EXPECT_TRUE(dlg_.FingerprintTE->isEnabled());
    for (const char* t : typed) {
        dlg_.FingerprintTE->setText(QString::fromLatin1(t));
        EXPECT_EQ(dlg_.Account().pinnedFingerprint, kHex) << t;
        EXPECT_TRUE(Ok()) << t << ": " << dlg_.ProblemLabel->text().toStdString();
    }
    // Unticked, the fingerprint typed is not taken.
    QTest::mouseClick(dlg_.AcceptCertificateCB, Qt::LeftButton);
    // The field was not cleared, so it is the box that decides whether a fingerprint goes into the
    // account, not the text.
    EXPECT_EQ(dlg_.Account().pinnedFingerprint, "");
}

TEST_F(MailAccountDlgTest, WhatCannotWorkIsRefusedAndTheKeyboardGoesToIt) {
    // Each row spoils a form that was good, and names the exact sentence shown and the widget that
    // must then have the keyboard. With both servers missing, the keyboard goes to the incoming
    // one.
    const struct {
        const char* what;
        std::function<void(orvandel::TMailAccountDlg&)> mistake;
        const char* says;
        QWidget* field;
    } cases[] = {
        {"no server",
         [](auto& d) {
             d.ImapHostTE->clear();
             d.SmtpHostTE->clear();
         },
         "Type the incoming server, the outgoing server, or both.", dlg_.ImapHostTE},
        {"a scheme", [](auto& d) { d.ImapHostTE->setText(QStringLiteral("imaps://mail.harbourlane.example")); },
         "The incoming server is a host name such as mail.example.com, without imaps:// or a port.", dlg_.ImapHostTE},
        {"a port in the name", [](auto& d) { d.SmtpHostTE->setText(QStringLiteral("mail.harbourlane.example:587")); },
         "The outgoing server is a host name such as mail.example.com, without smtp:// or a port.", dlg_.SmtpHostTE},
        {"no user", [](auto& d) { d.UserTE->clear(); }, "Type the user name.", dlg_.UserTE},
        {"no sender", [](auto& d) { d.SenderAddressTE->clear(); }, "Type the sender address the replies carry.",
         dlg_.SenderAddressTE},
        {"a sender without @", [](auto& d) { d.SenderAddressTE->setText(QStringLiteral("orders")); },
         "The sender address is no e-mail address.", dlg_.SenderAddressTE},
        {"a keyword with a blank", [](auto& d) { d.KeywordTE->setText(QStringLiteral("two words")); },
         "A keyword has no blanks, brackets, quotes, \"%\", \"*\" or \"\\\".", dlg_.KeywordTE},
        {"a short fingerprint",
         [](auto& d) {
             // Ticked first: with the box unticked the fingerprint is left out of the account, and
             // there would be nothing to refuse.
             d.AcceptCertificateCB->setChecked(true);
             d.FingerprintTE->setText(QStringLiteral("5E:0B:8A:31"));
         },
         "The fingerprint is 32 pairs of hexadecimal digits, as AB:CD:..., or 64 digits.", dlg_.FingerprintTE},
        {"a fingerprint that is no hexadecimal",
         [](auto& d) {
             d.AcceptCertificateCB->setChecked(true);
             // "5e" occurs once in the constant, so the text becomes "xy:0b:8a:..." and keeps its
             // 32 pairs. The length is right and only the digits are wrong, which the short
             // fingerprint above doesn't test.
             d.FingerprintTE->setText(QString::fromLatin1(kFingerprint).replace(QStringLiteral("5e"), QStringLiteral("xy")));
         },
         "The fingerprint is 32 pairs of hexadecimal digits, as AB:CD:..., or 64 digits.", dlg_.FingerprintTE},
        {"no orders folder", [](auto& d) { d.OrdersFolderTE->clear(); }, "Name the folder the order files go to.",
         dlg_.OrdersFolderTE},
    };
    for (const auto& c : cases) {
        // Taken before the mistake, while the form is still good. The orders folder is kept apart
        // because it is no part of MailAccount: SetAccount() takes it as an argument of its own.
        const orvandel::MailAccount good = dlg_.Account();
        const QString folder = dlg_.OrdersFolderTE->text();
        c.mistake(dlg_);
        EXPECT_FALSE(Ok()) << c.what;
        // A refused OK must leave the dialog open, with what was typed still there to be mended.
        EXPECT_TRUE(dlg_.isVisible()) << c.what;
        EXPECT_EQ(dlg_.ProblemLabel->text(), QString::fromUtf8(c.says)) << c.what;
        EXPECT_EQ(QApplication::focusWidget(), c.field) << c.what;
        // Puts back the good account and folder, so the next row starts with a single mistake
        // again. The OK that follows shows that a refusal leaves nothing behind that blocks a
        // mended form.
        dlg_.SetAccount(good, folder.toStdString(), false);
        EXPECT_TRUE(Ok()) << "mended after " << c.what << ": " << dlg_.ProblemLabel->text().toStdString();
        // The accepted OK has hidden the dialog; the next row checks that it is visible and where
        // the focus is.
        Reopen();
    }
    // A port out of the range cannot be typed, and one emptied is the one before again once
    // the keyboard leaves it: no port 0 or 70000 is ever taken.
    const struct { const char* typed; int want; } ports[] = {{"70000", 7000}, {"0", 587}, {"", 587}, {"x", 587}};
    for (const auto& p : ports) {
        // Sets the value to fall back to. Without it a row would fall back to what the row before
        // left, such as 7000.
        dlg_.SmtpPortSB->setValue(587);
        dlg_.SmtpPortSB->setFocus();
        dlg_.SmtpPortSB->selectAll();
        // Empties the field by keyboard, so that the typed keys don't join the digits of 587.
        QTest::keyClick(dlg_.SmtpPortSB, Qt::Key_Backspace);
        QTest::keyClicks(dlg_.SmtpPortSB, QString::fromLatin1(p.typed));
        // The click on OK takes the keyboard off the port, and that is what turns an unfinished
        // text back into a number before the account is read.
        EXPECT_TRUE(Ok()) << p.typed << ": " << dlg_.ProblemLabel->text().toStdString();
        EXPECT_EQ(dlg_.Account().smtpPort, p.want) << p.typed;
        Reopen();
    }
}

TEST_F(MailAccountDlgTest, AnEmptyFormIsNoAccountAndTaken) {
    // Replaces what SetUp() typed, the orders folder included. An empty orders folder is refused
    // when an account is typed, but here nothing is typed at all, so the form passes as no
    // account.
    dlg_.SetAccount(orvandel::MailAccount{}, "", false);
    EXPECT_TRUE(Ok()) << dlg_.ProblemLabel->text().toStdString();
    Reopen();
    // A password alone is something typed: it wants a server.
    dlg_.PasswordTE->setText(QString::fromLatin1(kPassword));
    EXPECT_FALSE(Ok());
}

TEST_F(MailAccountDlgTest, TheKeyboardGoesDownTheFormAndEveryLabelHasItsOwnKey) {
    // 18 steps lead from the incoming server through the form and back to it, so the chain is
    // shown to be closed. FingerprintTE is missing from it because its box is unticked and a
    // disabled field is passed over; it gets its own check further down.
    EXPECT_EQ(TabChain(dlg_.ImapHostTE, 18),
              Names({"ImapPortSB", "ImapSecurityCB", "SmtpHostTE", "SmtpPortSB", "SmtpSecurityCB", "UserTE",
                     "PasswordTE", "AcceptCertificateCB", "SenderAddressTE", "SenderNameTE", "FolderCB",
                     "ListFoldersBtn", "OrdersFolderTE", "MarkSeenCB", "KeywordTE", "OKBtn", "CancelBtn",
                     "ImapHostTE"}));
    EXPECT_EQ(DuplicateAccessKeys(&dlg_), QStringList());
    const struct {
        Qt::Key key;
        QWidget* field;
    } keys[] = {
        {Qt::Key_I, dlg_.ImapHostTE},      {Qt::Key_O, dlg_.SmtpHostTE},      {Qt::Key_N, dlg_.UserTE},
        {Qt::Key_P, dlg_.PasswordTE},      {Qt::Key_A, dlg_.SenderAddressTE}, {Qt::Key_M, dlg_.SenderNameTE},
        {Qt::Key_R, dlg_.FolderCB},        {Qt::Key_F, dlg_.OrdersFolderTE},  {Qt::Key_K, dlg_.KeywordTE},
        {Qt::Key_U, dlg_.AcceptCertificateCB}, {Qt::Key_S, dlg_.MarkSeenCB},
    };
    for (const auto& k : keys) {
        // Moves the keyboard away before each key. If a key did nothing, the focus would stay on
        // Cancel and the check would fail, rather than pass on a field that had the focus already.
        dlg_.CancelBtn->setFocus();
        QTest::keyClick(&dlg_, k.key, Qt::AltModifier);
        EXPECT_TRUE(k.field->hasFocus()) << k.field->objectName().toStdString();
    }
    // The check boxes' keys tick them, and the fingerprint field opens with its box.
    WaitFor([this] { return dlg_.AcceptCertificateCB->isChecked() && dlg_.MarkSeenCB->isChecked(); });
    EXPECT_TRUE(dlg_.AcceptCertificateCB->isChecked());
    EXPECT_TRUE(dlg_.FingerprintTE->isEnabled());
    EXPECT_TRUE(dlg_.MarkSeenCB->isChecked());
    // Now that the box is ticked, the fingerprint field is the very next stop after it.
    EXPECT_EQ(TabChain(dlg_.AcceptCertificateCB, 1), Names({"FingerprintTE"}));
    // Every field has a name a screen reader says, the ports and security choices too.
    for (QWidget* w : {static_cast<QWidget*>(dlg_.ImapHostTE), static_cast<QWidget*>(dlg_.ImapPortSB),
                       static_cast<QWidget*>(dlg_.ImapSecurityCB), static_cast<QWidget*>(dlg_.SmtpHostTE),
                       static_cast<QWidget*>(dlg_.SmtpPortSB), static_cast<QWidget*>(dlg_.SmtpSecurityCB),
                       static_cast<QWidget*>(dlg_.FolderCB), static_cast<QWidget*>(dlg_.FingerprintTE),
                       static_cast<QWidget*>(dlg_.MarkSeenCB)})
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
}

TEST_F(MailAccountDlgTest, EnterTakesTheFormFromAnyFieldAndEscapeLeavesIt) {
    QWidget* fields[] = {dlg_.ImapHostTE, dlg_.ImapPortSB, dlg_.UserTE, dlg_.PasswordTE, dlg_.FolderCB, dlg_.KeywordTE};
    for (QWidget* field : fields) {
        // Enter closed the dialog in the round before, and a hidden field couldn't take the focus.
        Reopen();
        dlg_.setResult(0);
        field->setFocus();
        // Sent to the widget that holds the keyboard, as a real key press would be; in a field
        // built from several widgets that need not be the field itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(dlg_.result(), QDialog::Accepted) << field->objectName().toStdString();
    }
    Reopen();
    // Rejected is 0, the value used for clearing elsewhere. Starting from -1, a result of Rejected
    // can only come from Escape.
    dlg_.setResult(-1);
    dlg_.UserTE->setFocus();
    QTest::keyClick(dlg_.UserTE, Qt::Key_Escape);
    EXPECT_EQ(dlg_.result(), QDialog::Rejected);
    EXPECT_FALSE(dlg_.isVisible());
}

// Through the desk's menu: saved into the settings file, shown again, the password nowhere.
class MailAccountCommandTest : public GuiTest {
protected:
    // The order matters: the bus address is changed before the desk exists, so that the desk can't
    // reach the secret store of whoever runs the tests, and the data folder is set and created
    // before Assemble() builds the windows.
    void SetUp() override {
        // No secret store here: the desk keeps the password for the session only.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (env_.Runtime() / "no-bus").string()).c_str(), 1);
        app_ = std::make_unique<orvandel::DeskApp>(ui_);
        desk_ = &app_->State();
        // The slash at the end is part of the value, since names are simply appended to it: Data +
        // "Orders" is the folder the dialog suggests.
        desk_->settings.Data = (env_.Home() / "data").string() + "/";
        fs::create_directories(desk_->settings.Data);
        app_->Assemble();
        main_ = app_->Main1();
    }
    void TearDown() override {
        // The desk goes first, while the test's bus address and home are still in place. After
        // that the variable gets its old value, or is removed if there was none: an empty variable
        // is not the same as a missing one.
        app_.reset();
        if (bus_) ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->c_str(), 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        GuiTest::TearDown();
    }
    // Opens File > Mail Account... and runs `act` on the dialog.
    void Open(const std::function<void(orvandel::TMailAccountDlg*)>& act) {
        // The action is queued before the menu item is triggered, because trigger() comes back
        // only after the dialog has closed. So `act` has to close it itself, with OK or Cancel.
        ModalDriver driver;
        driver.Then([&act](QWidget* modal) {
            // If some other modal window comes up, such as a message box, the cast gives null and
            // the test names its class instead of using it as the account dialog.
            auto* dlg = qobject_cast<orvandel::TMailAccountDlg*>(modal);
            ASSERT_TRUE(dlg) << modal->metaObject()->className();
            act(dlg);
        });
        Find<QAction>(main_, "MailAccount")->trigger();
        EXPECT_TRUE(driver.Done());
    }
    // Loads the file again at each call, so it sees what was written to disk and not what the desk
    // holds in memory. A missing key gives no value, which differs from a key with an empty one.
    std::optional<std::string> Setting(const char* key) const {
        orvandel::IniFile ini;
        ini.Load(orvandel::DeskSettings::FilePath());
        return ini.Get("Mail", key);
    }

    // Runs when the fixture is made, before SetUp() changes the variable. The text is copied,
    // because the pointer from getenv() need not survive a later setenv().
    std::optional<std::string> bus_ = [] {
        const char* b = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        return b ? std::optional<std::string>(b) : std::nullopt;
    }();
    // Declared before app_, as ui_ is, so that both exist before the desk is made and outlive it.
    support::LinkedDeskModules modules_;  // File > Mail Account... is the mail module's
    testsupport::RecordingDeskUi ui_;
    std::unique_ptr<orvandel::DeskApp> app_;
    orvandel::Desk* desk_ = nullptr;
    orvandel::TMain1* main_ = nullptr;
};

TEST_F(MailAccountCommandTest, TheAccountIsSavedAndShownAgainWithoutThePassword) {
    const fs::path orders = env_.Home() / "Fetched";
    Open([&](orvandel::TMailAccountDlg* d) {
        EXPECT_EQ(d->OrdersFolderTE->text(), Q(desk_->settings.Data + "Orders"));
        d->ImapHostTE->setText(QStringLiteral("imap.harbourlane.example"));
        // Choosing the security also moves the port: 993 becomes 143 here, and 587 becomes 465 for
        // the outgoing server below. No port is typed in this test, yet those two are expected in
        // the file.
        d->ImapSecurityCB->setCurrentIndex(1);
        d->SmtpHostTE->setText(QStringLiteral("smtp.harbourlane.example"));
        d->SmtpSecurityCB->setCurrentIndex(0);
        d->UserTE->setText(QStringLiteral("orders@harbourlane.example"));
        d->PasswordTE->setText(QString::fromLatin1(kPassword));
        d->SenderAddressTE->setText(QStringLiteral("sales@harbourlane.example"));
        // The "å" is more than one byte in UTF-8, so the name also shows that the text survives
        // the way into the file and back.
        d->SenderNameTE->setText(QStringLiteral("Hårbour Lane Software"));
        d->FolderCB->setEditText(QStringLiteral("Orders/2026"));
        d->OrdersFolderTE->setText(Q(orders.string()));
        d->KeywordTE->setText(QStringLiteral("$Imported"));
        d->AcceptCertificateCB->setChecked(true);
        // Typed as 64 bare digits in lower case, while the file is expected to hold upper-case
        // pairs with colons: the saved form doesn't depend on the typed one.
        d->FingerprintTE->setText(QString::fromLatin1(kFingerprint).remove(QLatin1Char(':')));
        d->OKBtn->click();
    });
    // The whole list is compared, so this has to be the one message that saving gives.
    EXPECT_EQ(ui_.messages, std::vector<std::string>{
                                "There is no secret store on this desktop: the password is kept until the desk "
                                "ends, and asked for again at its next start."});
    const struct { const char* key; std::string value; } saved[] = {
        {"ImapHost", "imap.harbourlane.example"}, {"ImapPort", "143"}, {"ImapSecurity", "starttls"},
        {"SmtpHost", "smtp.harbourlane.example"}, {"SmtpPort", "465"}, {"SmtpSecurity", "tls"},
        {"User", "orders@harbourlane.example"},   {"SenderAddress", "sales@harbourlane.example"},
        {"SenderName", "Hårbour Lane Software"},  {"Folder", "Orders/2026"},
        {"MarkSeen", "0"},                        {"Keyword", "$Imported"},
        {"AcceptCertificate", "5E:0B:8A:31:C6:47:02:9D:E1:F4:7A:B2:90:33:6C:D8:14:A9:5F:E0:72:3B:C1:88:0D:46:9E:27:B5:F3:6A:C0"},
        {"OrdersFolder", orders.string()},
    };
    // A missing key reads as "(none)", which no row expects, so it can't pass for an empty value.
    for (const auto& s : saved) EXPECT_EQ(Setting(s.key).value_or("(none)"), s.value) << s.key;
    // Searches the whole test root rather than the settings file alone, so a copy in a log or a
    // backup would be found as well.
    EXPECT_FALSE(AnyFileHolds(env_.Root(), kPassword));

    // Shown again as saved; the password field stays empty, saying one is kept.
    Open([&](orvandel::TMailAccountDlg* d) {
        EXPECT_EQ(d->ImapHostTE->text(), QStringLiteral("imap.harbourlane.example"));
        EXPECT_EQ(d->ImapPortSB->value(), 143);
        EXPECT_EQ(d->ImapSecurityCB->currentText(), QStringLiteral("STARTTLS"));
        EXPECT_EQ(d->SmtpPortSB->value(), 465);
        EXPECT_EQ(d->SmtpSecurityCB->currentText(), QStringLiteral("TLS"));
        EXPECT_EQ(d->SenderNameTE->text(), QStringLiteral("Hårbour Lane Software"));
        EXPECT_EQ(d->FolderCB->currentText(), QStringLiteral("Orders/2026"));
        EXPECT_EQ(d->OrdersFolderTE->text(), Q(orders.string()));
        EXPECT_TRUE(d->AcceptCertificateCB->isChecked());
        EXPECT_TRUE(d->FingerprintTE->isEnabled());
        // Shown in the saved form, not as it was typed.
        EXPECT_EQ(d->FingerprintTE->text(), QString::fromLatin1(kFingerprint).toUpper());
        EXPECT_EQ(d->PasswordTE->text(), QString());
        EXPECT_FALSE(d->PasswordTE->placeholderText().isEmpty());
        // Unticked and cancelled: nothing changes.
        d->AcceptCertificateCB->setChecked(false);
        d->CancelBtn->click();
    });
    // A missing key is turned into the empty text too, so the cancelled dialog can neither have
    // emptied the setting nor removed it.
    EXPECT_NE(Setting("AcceptCertificate").value_or(""), "");

    // Unticked and saved: no certificate is accepted any more.
    Open([](orvandel::TMailAccountDlg* d) {
        d->AcceptCertificateCB->setChecked(false);
        d->OKBtn->click();
    });
    // The other way round: the key must still be there with an empty value, since a missing one
    // would read as "(none)".
    EXPECT_EQ(Setting("AcceptCertificate").value_or("(none)"), "");
    EXPECT_EQ(ui_.messages.size(), 1u);  // no password typed: nothing said about it
    EXPECT_FALSE(AnyFileHolds(env_.Root(), kPassword));
}

}  // namespace
