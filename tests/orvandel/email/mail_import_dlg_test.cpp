// The import command as the publisher meets it: the dialog that chooses the mailbox and the
// orders folder, the results, and the folder the decode command then opens.
#include "email/gui/dir_dialog.h"
#include "email/gui/email_stats.h"
#include "email/mail_import.h"
#include "email/gui/mail_import_dlg.h"
#include "linked_modules.h"
#include "support/mail_shapes.h"
#include "testsupport/recording_desk_ui.h"
#include "shell/desk.h"
#include "shell/gui/desk_app.h"
#include "shell/gui/main1.h"
#include "support/gui_test.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstring>
#include <memory>

using namespace support;
namespace fs = std::filesystem;

namespace {

// A desk with a home of its own, an empty orders folder, and a mailbox of three messages, of which
// the first and the last hold an order. The tests open the import dialog from the menu; since it
// blocks until it is closed, they queue their actions in a ModalDriver before they trigger the
// command.
class ImportGuiTest : public GuiTest {
protected:
    void SetUp() override {
        app_ = std::make_unique<orvandel::DeskApp>(ui_);
        desk_ = &app_->State();
        // Ends in a slash because "Orders" is appended to it as it stands to make the suggested
        // folder.
        desk_->settings.Data = (env_.Home() / "data").string() + "/";
        fs::create_directories(desk_->settings.Data);
        app_->Assemble();
        main_ = app_->Main1();
        // Points the decode command's dialog at the home folder, so that a later change to the
        // orders folder can be told from where it began.
        DirDialog()->SetFolder(QString::fromStdString(env_.Home().string()));
        orders_ = env_.Home() / "Orders";
        fs::create_directories(orders_);
        mbox_ = env_.Home() / "Inbox";
        // Another name makes this a second order; with the same form twice, the two messages would
        // differ in little but their ID.
        support::Order second;
        second.name = "Bo Finch";
        // Builds a message with a date and an ID but no subject, which is why its line in the
        // results ends with the sender.
        const auto message = [](const std::string& id, const std::string& body) {
            return support::Message({"From: a@x", "Date: Tue, 22 Dec 2026 12:00:00 +0000",
                                       "Message-ID: " + id, "Content-Type: text/plain"}, body);
        };
        // Two orders with a plain message between them: 3 read, 2 imported, 1 without an order.
        WriteFileBytes(mbox_, support::Mbox({message("<1@x>", support::OrderForm({})),
                                               message("<2@x>", "No order here.\r\n"),
                                               message("<3@x>", support::OrderForm(second))}));
    }
    void TearDown() override {
        // The desk is destroyed while the test's home still stands, then the base class clears up.
        app_.reset();
        GuiTest::TearDown();
    }
    static QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }
    orvandel::TDirDialog* DirDialog() const { return Find<orvandel::TDirDialog>(main_, "DirDialog"); }
    QAction* ImportOrders() const { return Find<QAction>(main_, "ImportOrders"); }

    support::LinkedDeskModules modules_;  // the import command is the mail module's
    testsupport::RecordingDeskUi ui_;
    std::unique_ptr<orvandel::DeskApp> app_;
    orvandel::Desk* desk_ = nullptr;
    orvandel::TMain1* main_ = nullptr;
    fs::path orders_, mbox_;
};

// What the results dialog showed, copied as text so that it can be checked after the dialog has
// closed.
struct Shown {
    QString read, imported, already, without, unread;
    QStringList listed;
};

// Makes an action that copies the results and then closes the dialog with OK. It keeps the
// pointer, so the Shown has to live until the driver has run.
ModalDriver::Action ReadImportResults(Shown* shown) {
    return [shown](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Import Results"));
        shown->read = Find<QLineEdit>(modal, "ReadTE")->text();
        shown->imported = Find<QLineEdit>(modal, "ImportedTE")->text();
        shown->already = Find<QLineEdit>(modal, "AlreadyTE")->text();
        shown->without = Find<QLineEdit>(modal, "WithoutTE")->text();
        shown->unread = Find<QLineEdit>(modal, "UnreadTE")->text();
        auto* list = Find<QListWidget>(modal, "UnreadList");
        // Lines are appended, so each results dialog needs a fresh Shown.
        for (int i = 0; i < list->count(); ++i) shown->listed << list->item(i)->text();
        Find<QPushButton>(modal, "OKBtn")->click();
    };
}

}  // namespace

TEST_F(ImportGuiTest, MenuItemImportsTheMailboxAndShowsWhatItDid) {
    EXPECT_EQ(ImportOrders()->text(), QStringLiteral("&Import Email Orders..."));
    ModalDriver driver;
    // Starts as true, the wrong answer, so that the check at the end fails if the first action
    // didn't run.
    bool importEnabledAtFirst = true;
    QString suggested;
    driver
        .Then([&](QWidget* dlg) {
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Import Email Orders"));
            auto* folder = Find<QLineEdit>(dlg, "OrdersFolderTE");
            // Read before the field is cleared. Clearing it then leaves the dialog with neither a
            // mailbox nor a folder, and Import has to be disabled.
            suggested = folder->text();  // where the decode command looks
            folder->clear();
            importEnabledAtFirst = Find<QPushButton>(dlg, "ImportBtn")->isEnabled();
            // The file dialog comes up once this action has returned.
            QMetaObject::invokeMethod(Find<QPushButton>(dlg, "AddFilesBtn"), "click", Qt::QueuedConnection);
        })
        .Then([&](QWidget* files) {
            EXPECT_EQ(files->windowTitle(), QStringLiteral("Select mailbox files or saved messages"));
            ChooseFile(files, mbox_);
        })
        .Then([&](QWidget* dlg) {
            // The file dialog has closed and the import dialog is in front again, now with the
            // chosen mailbox in its list.
            EXPECT_EQ(Find<QListWidget>(dlg, "MailboxList")->count(), 1);
            auto* importBtn = Find<QPushButton>(dlg, "ImportBtn");
            // A mailbox alone isn't enough. Import opens once the folder is named too, and click()
            // would do nothing on a disabled button.
            EXPECT_FALSE(importBtn->isEnabled());  // no orders folder yet
            Find<QLineEdit>(dlg, "OrdersFolderTE")->setText(Q(orders_));
            importBtn->click();
        });
    Shown shown;
    // Queued last, since the driver takes the windows in the order they come up: import dialog,
    // file dialog, import dialog again, results.
    driver.Then(ReadImportResults(&shown));
    ImportOrders()->trigger();
    EXPECT_TRUE(driver.Done());
    EXPECT_FALSE(importEnabledAtFirst);
    EXPECT_EQ(suggested, QString::fromStdString(desk_->settings.Data + "Orders"));
    EXPECT_EQ(shown.read, QStringLiteral("3"));
    EXPECT_EQ(shown.imported, QStringLiteral("2"));
    EXPECT_EQ(shown.already, QStringLiteral("0"));
    EXPECT_EQ(shown.without, QStringLiteral("1"));
    EXPECT_EQ(shown.unread, QStringLiteral("0"));
    ASSERT_EQ(shown.listed.size(), 1);
    // Only the end of the line is compared; what stands before the sender is left open. The reason
    // follows on a line of its own.
    EXPECT_TRUE(shown.listed[0].endsWith(QStringLiteral(", a@x\nWithout an order: no order form in it.")))
        << shown.listed[0].toStdString();
    // Both orders would get the same file name, so the second has "-2" added instead of writing
    // over the first.
    EXPECT_TRUE(fs::exists(orders_ / "TT-200-20261222.txt"));
    EXPECT_TRUE(fs::exists(orders_ / "TT-200-20261222-2.txt"));
    // The decode command now opens the orders folder.
    EXPECT_EQ(DirDialog()->Folder(), Q(orders_));

    // The dialog keeps its choice: Import again at once finds both orders imported.
    ModalDriver again;
    Shown second;
    // Nothing is chosen this time. The click works only because the dialog still holds the mailbox
    // and the folder from the first run.
    again.Then([](QWidget* dlg) { Find<QPushButton>(dlg, "ImportBtn")->click(); })
        .Then(ReadImportResults(&second));
    ImportOrders()->trigger();
    EXPECT_TRUE(again.Done());
    EXPECT_EQ(second.imported, QStringLiteral("0"));
    // The orders are recognised by the second run: both count as already imported, and none is
    // imported again.
    EXPECT_EQ(second.already, QStringLiteral("2"));
}

TEST_F(ImportGuiTest, CancelImportsNothingAndRemoveTakesASourceOut) {
    ModalDriver driver;
    driver.Then([&](QWidget* dlg) {
        auto* dialog = static_cast<orvandel::TImportDlg*>(dlg);
        auto* list = Find<QListWidget>(dlg, "MailboxList");
        auto* remove = Find<QPushButton>(dlg, "RemoveBtn");
        // Nothing is selected yet, so there is nothing to remove.
        EXPECT_FALSE(remove->isEnabled());
        // Put straight into the list, without the file dialog. The list is what the dialog reads
        // its sources from, as the check of Sources() after the removal relies on.
        list->addItem(Q(mbox_));
        list->setCurrentRow(0);
        EXPECT_TRUE(remove->isEnabled());
        remove->click();
        EXPECT_EQ(list->count(), 0);
        EXPECT_TRUE(dialog->Sources().empty());
        Find<QPushButton>(dlg, "CancelBtn")->click();
    });
    ImportOrders()->trigger();
    EXPECT_TRUE(driver.Done());
    // SetUp() made this folder empty, so a single file in it would show that Cancel had imported
    // something.
    EXPECT_TRUE(fs::is_empty(orders_));
}

TEST_F(ImportGuiTest, MissingOrdersFolderIsSaidInTheDesksBox) {
    ModalDriver driver;
    driver.Then([&](QWidget* dlg) {
        Find<QListWidget>(dlg, "MailboxList")->addItem(Q(mbox_));
        // The folder is named, so Import can be clicked; that it doesn't exist comes out after the
        // click.
        Find<QLineEdit>(dlg, "OrdersFolderTE")->setText(Q(env_.Home() / "nowhere"));
        Find<QPushButton>(dlg, "ImportBtn")->click();
    });
    ImportOrders()->trigger();
    EXPECT_TRUE(driver.Done());
    // The message goes through the desk's interface, which is a recording one here, so no second
    // window opens and the driver needs no further action.
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"The orders folder " +
                                                     (env_.Home() / "nowhere").string() +
                                                     " does not exist."});
}

TEST_F(ImportGuiTest, ResultsSayWhenAnImportStoppedEarly) {
    // The results dialog is used by itself with a report filled in by hand, so the stop doesn't
    // depend on catching a running import in time.
    orvandel::TImportResults results;
    orvandel::ImportReport report;
    report.messagesRead = 400;
    report.ordersImported = 12;
    report.cancelled = true;
    ModalDriver driver;
    QString said;
    driver.Then([&](QWidget* modal) {
        auto* label = Find<QLabel>(modal, "StoppedLabel");
        // A hidden label counts as saying nothing, so it isn't enough that the text is in the
        // dialog.
        said = label->isVisible() ? label->text() : QString();
        Find<QPushButton>(modal, "OKBtn")->click();
    });
    results.ShowReport(report);
    EXPECT_EQ(said, QStringLiteral("The import was stopped before its end."));
}

TEST_F(ImportGuiTest, AMixedMailboxIsCountedAndEachMessageNamed) {
    support::Order html;
    html.name = "Cy Wren";
    std::string escaped;  // the form as a mail program writing HTML only sends it
    // Turns the form into HTML text. The angle brackets become entities, or they would be read as
    // tags and vanish from the text. The carriage return is dropped and the line feed gets a break
    // tag, so each CR LF gives exactly one line break.
    for (char c : support::OrderForm(html)) {
        if (c == '<') escaped += "&lt;";
        else if (c == '>') escaped += "&gt;";
        else if (c == '\n') escaped += "<br>\n";
        else if (c != '\r') escaped += c;
    }
    const auto message = [](const std::string& subject, const std::string& type, const std::string& body) {
        return support::Message({"From: Ada Quill <ada@quill.example>", "Date: Tue, 22 Dec 2026 12:00:00 +0000",
                                   "Subject: " + subject, "Content-Type: " + type}, body);
    };
    // Replaces the mailbox from SetUp(). Five messages: a plain order and an HTML one are
    // imported, two hold no order, and one names an unknown character set, so 2 + 2 + 1 = 5.
    WriteFileBytes(mbox_, support::Mbox({
        message("Order", "text/plain", support::OrderForm({})),
        message("Merry Christmas", "text/plain", "Merry Christmas to all at the harbour!\r\n"),
        message("Newsletter", "text/html", "<html><body><h1>News</h1><p>Tides &amp; times</p></body></html>\r\n"),
        message("Strange", "text/plain; charset=x-unheard-of", "???\r\n"),
        message("Order (HTML)", "text/html; charset=utf-8", "<html><body>" + escaped + "</body></html>\r\n"),
    }));
    ModalDriver driver;
    driver.Then([&](QWidget* dlg) {
        static_cast<orvandel::TImportDlg*>(dlg)->SetChoice({mbox_.string()}, Q(orders_));
        Find<QPushButton>(dlg, "ImportBtn")->click();
    });
    Shown shown;
    QListWidget* list = nullptr;
    // Checks the list while it is on the screen, then hands the same window to
    // ReadImportResults(), which copies the values and closes it.
    driver.Then([&](QWidget* modal) {
        list = Find<QListWidget>(modal, "UnreadList");
        // Each reason whole, wrapped at the list's width rather than scrolled to.
        EXPECT_TRUE(list->wordWrap());
        EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        ReadImportResults(&shown)(modal);
    });
    ImportOrders()->trigger();
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(shown.read, QStringLiteral("5"));
    EXPECT_EQ(shown.imported, QStringLiteral("2"));  // the HTML-only order among them
    EXPECT_EQ(shown.without, QStringLiteral("2"));
    EXPECT_EQ(shown.unread, QStringLiteral("1"));
    const QString sender = QStringLiteral(", Ada Quill <ada@quill.example>, ");
    ASSERT_EQ(shown.listed.size(), 3);
    // The expected order is not that of the mailbox: the unreadable message comes first although
    // it is the fourth, then the two without an order as they stood.
    const struct { const char* subject; const char* reason; } listed[] = {
        {"\"Strange\"", "Not readable: unknown character set \"x-unheard-of\"."},
        {"\"Merry Christmas\"", "Without an order: no order form in it."},
        {"\"Newsletter\"", "Without an order: HTML only, and its text holds no order form."},
    };
    for (int i = 0; i < 3; ++i) {
        const QStringList lines = shown.listed[i].split(QLatin1Char('\n'));
        // One line for the message and one for the reason, so neither may hold a line break of its
        // own.
        ASSERT_EQ(lines.size(), 2) << i;
        // The length pins down the part whose text isn't compared: 16 characters, then the sender
        // with its commas (33), then the quoted subject. For "Strange" that is 16 + 33 + 9 = 58.
        EXPECT_EQ(lines[0].size(), 16 + sender.size() + int(strlen(listed[i].subject))) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(sender + QString::fromLatin1(listed[i].subject))) << lines[0].toStdString();
        EXPECT_EQ(lines[1], QString::fromLatin1(listed[i].reason));
    }
    // The second file shows that the HTML order was really written, not just counted.
    EXPECT_TRUE(fs::exists(orders_ / "TT-200-20261222-2.txt"));
}

TEST_F(ImportGuiTest, TabFollowsTheScreenAndEveryLabelHasItsOwnKey) {
    ModalDriver driver;
    QStringList chain, twice;
    bool importLeft = false;
    driver.Then([&](QWidget* dlg) {
        // With a mailbox and a folder chosen, Import is enabled; disabled, it would be missing
        // from the tab chain.
        static_cast<orvandel::TImportDlg*>(dlg)->SetChoice({mbox_.string()}, Q(orders_));
        Find<QListWidget>(dlg, "MailboxList")->setCurrentRow(0);  // Remove can be reached
        // Eight steps: seven other widgets and back to the list, which shows that the chain
        // closes.
        chain = TabChain(Find(dlg, "MailboxList"), 8);
        twice = DuplicateAccessKeys(dlg);
        // Measured in the open dialog, because the desktop's style decides which of the two
        // buttons comes first.
        importLeft = Find(dlg, "ImportBtn")->x() < Find(dlg, "CancelBtn")->x();
        Find<QPushButton>(dlg, "CancelBtn")->click();
    });
    ImportOrders()->trigger();
    ASSERT_TRUE(driver.Done());
    // The two buttons at the bottom in the order the desktop's style puts them.
    EXPECT_EQ(chain, Names({"AddFilesBtn", "AddMaildirBtn", "RemoveBtn", "OrdersFolderTE", "BrowseBtn",
                            importLeft ? "ImportBtn" : "CancelBtn", importLeft ? "CancelBtn" : "ImportBtn",
                            "MailboxList"}));
    EXPECT_EQ(twice, QStringList());
    // The results name their one button too.
    orvandel::TImportResults results;
    // The window is never shown, since its labels can be read without that. Comparing the full
    // list also shows that no key is used twice.
    EXPECT_EQ(AccessKeys(&results), Names({"O: &OK", "N: &Not imported, and why:"}));
}

TEST_F(ImportGuiTest, TheChoiceIsKeptAcrossARestart) {
    // Ends the fixture's desk before another one starts on the same home. main_ pointed into it,
    // so it is cleared as well.
    app_.reset();
    main_ = nullptr;
    const fs::path mail = env_.Home() / "Mail";
    // Has to exist before the file dialog opens, as that is where the dialog is expected to start.
    fs::create_directories(mail);
    {
        // In a block of its own, so that the first desk is gone before the second one starts. It
        // is brought up with Start() and not by SetUp(), so the expected folder is taken from its
        // own settings.
        orvandel::DeskApp app(ui_);
        ASSERT_TRUE(app.Start());
        ModalDriver driver;
        QString startedIn;
        driver
            .Then([&](QWidget* dlg) {
                // A first import: the orders go into the data folder's "Orders".
                EXPECT_EQ(Find<QLineEdit>(dlg, "OrdersFolderTE")->text(),
                          QString::fromStdString(app.State().settings.Data + "Orders"));
                Find<QLineEdit>(dlg, "OrdersFolderTE")->setText(Q(orders_));
                // Queued rather than clicked directly: the file dialog would block inside this
                // action, and the driver couldn't go on to the next one.
                QMetaObject::invokeMethod(Find<QPushButton>(dlg, "AddFilesBtn"), "click", Qt::QueuedConnection);
            })
            .Then([&](QWidget* files) {
                // Where the mail program keeps its mailboxes.
                startedIn = static_cast<QFileDialog*>(files)->directory().absolutePath();
                // The starting folder is read before this, because choosing a file closes the
                // dialog. The import dialog is then cancelled, so what comes back after the
                // restart is a choice that was never imported.
                ChooseFile(files, mbox_);
            })
            .Then([](QWidget* dlg) { Find<QPushButton>(dlg, "CancelBtn")->click(); });
        Find<QAction>(app.Main1(), "ImportOrders")->trigger();
        ASSERT_TRUE(driver.Done());
        EXPECT_EQ(startedIn, Q(mail));
        // Ends the first desk in the regular way before the second one is made.
        app.Finish();
    }
    // A new desk on the same home: the mailbox and the folder can reach its dialog only through
    // what the first desk left on disk.
    orvandel::DeskApp again(ui_);
    ASSERT_TRUE(again.Start());
    ModalDriver driver;
    QStringList sources;
    QString orders;
    driver.Then([&](QWidget* dlg) {
        auto* list = Find<QListWidget>(dlg, "MailboxList");
        for (int i = 0; i < list->count(); ++i) sources << list->item(i)->text();
        orders = Find<QLineEdit>(dlg, "OrdersFolderTE")->text();
        Find<QPushButton>(dlg, "CancelBtn")->click();
    });
    Find<QAction>(again.Main1(), "ImportOrders")->trigger();
    ASSERT_TRUE(driver.Done());
    // Exactly one source: the mailbox has come back, and not twice.
    EXPECT_EQ(sources, QStringList{Q(mbox_)});
    EXPECT_EQ(orders, Q(orders_));
}
