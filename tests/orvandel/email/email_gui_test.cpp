// The e-mail commands as the publisher meets them: the folder chooser, the results dialog,
// the print dialog and a PDF printed from the decoded orders.
#include "email/gui/dir_dialog.h"
#include "testsupport/recording_desk_ui.h"
#include "email/gui/email_stats.h"
#include "email/gui/qt_email_ui.h"
#include "email/gui/qt_line_printer.h"
#include "support/order_fixture.h"
#include "shell/default_boilerplate.h"
#include "email/gui/email_commands.h"
#include "linked_modules.h"
#include "platform/module.h"
#include "shell/desk.h"
#include "shell/gui/desk_app.h"
#include "shell/gui/folder_chooser.h"
#include "shell/gui/main1.h"
#include "support/gui_test.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace support;
using support::Order;
using support::OrderForm;

namespace {

using RecordingUi = testsupport::RecordingDeskUi;

// The counters stay text just as the dialog shows them, padding included, so a test compares with
// "      3", right-aligned in seven places, and not with the number 3.
struct Counters {
    QString examined, email, processed;
};

// Reads the three fields of the results dialog and closes it with its OK button.
ModalDriver::Action ReadResults(Counters* seen, std::function<void()> before = {}) {
    // The action keeps the pointer but copies `before`, so the Counters must live until the driver
    // has run this step. `before` runs while the dialog is still open, after the fields are read
    // and ahead of OK: whatever it changes happens after the orders are decoded but before any are
    // printed.
    return [seen, before](QWidget* modal) {
        // An EXPECT and not an ASSERT: with a wrong title the action still goes on to press OK,
        // and the command waiting on the dialog can end.
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Email Results"));
        seen->examined = Find<QLineEdit>(modal, "ExaminedTE")->text();
        seen->email = Find<QLineEdit>(modal, "EmailTE")->text();
        seen->processed = Find<QLineEdit>(modal, "ProcessedTE")->text();
        if (before) before();
        Find<QPushButton>(modal, "OKBtn")->click();
    };
}

// Only the pointer to the title is kept, so pass a string literal or one that lives as long as the
// driver.
ModalDriver::Action PressOk(const char* title) {
    return [title](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QString::fromLatin1(title));
        Find<QPushButton>(modal, "OKBtn")->click();
    };
}

ModalDriver::Action AcceptPrint() {
    return [](QWidget* modal) {
        // The kind is checked before the cast below. An ASSERT leaves the action at once, so a
        // dialog of another kind is not closed as if it were the print dialog.
        ASSERT_TRUE(qobject_cast<QPrintDialog*>(modal));
        // The dialog is ended by its result code, with no button pressed, so the test does not
        // depend on how the print dialog names or places its buttons.
        static_cast<QDialog*>(modal)->done(QDialog::Accepted);
    };
}

ModalDriver::Action PickFile(const std::string& path) {
    return [path](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Select a file containing an Email order"));
        ChooseFile(modal, path);
    };
}

std::string PdfText(const std::filesystem::path& pdf) {
    // The final "-" makes pdftotext write to its standard output, which the pipe reads; -layout
    // keeps the text in the lines it has on the page. The quotes let the path hold blanks.
    const std::string cmd = "pdftotext -layout '" + pdf.string() + "' -";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    // When the command cannot be run or finds no PDF, the text is empty, and the comparison in the
    // test fails rather than this helper.
    return out;
}

// The text lines of a file that ends its lines with CR LF.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    // `start` moves two bytes past each CR LF found. Empty lines are kept and anything after the
    // last CR LF is dropped: "a\r\n\r\nb" gives "a" and "".
    for (size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(bytes.substr(start, at - start));
    return lines;
}

// The line with its outer blanks removed and inner runs of blanks made one, as the text
// comes back from a PDF.
std::string Trim(const std::string& s) {
    std::string out;
    for (char c : s) {
        // pdftotext puts a form feed between pages, which lands in front of the next page's first
        // line; taken as a blank, it goes with the outer ones. A blank is added only after some
        // text and never after another, so "\f a  b " becomes "a b".
        if (c == ' ' || c == '\f') {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    // Runs are already down to one blank, so at most one is left to take off the end.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The non-empty lines of the printed PDF, trimmed.
std::vector<std::string> PrintedLines(const std::filesystem::path& pdf) {
    std::vector<std::string> lines;
    std::string text = PdfText(pdf);
    size_t start = 0;
    // Text after the last line feed is not counted as a line, so the form feed that closes the
    // last page adds nothing. A blank line on paper does not show here either, so the expected
    // lines must leave theirs out too.
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
        std::string l = Trim(text.substr(start, at - start));
        if (!l.empty()) lines.push_back(l);
    }
    return lines;
}

// Each test runs a whole desk in a temporary home: messages are recorded in `ui_`, the print
// dialog's printer writes a PDF, and the folder chooser already stands on the mail folder.
// Commands are started through the menu items and their dialogs answered by a ModalDriver.
class EmailGuiTest : public GuiTest {
protected:
    void SetUp() override {
        dir_ = env_.Home() / "mail";
        std::filesystem::create_directories(dir_);
        app_ = std::make_unique<orvandel::DeskApp>(ui_);
        desk_ = &app_->State();
        // The data folder is set before Assemble, so that nothing the desk builds there sees
        // another one. File names are put straight after this text, so the slash at its end is
        // needed.
        desk_->settings.Data = (env_.Home() / "data").string() + "/";
        std::filesystem::create_directories(desk_->settings.Data);
        app_->Assemble();
        main_ = app_->Main1();
        // The print dialog is made once and handed out again, so the output set on its printer
        // here is what a later command prints to. Asking for it loads the print module, which
        // `modules_` has linked in by then.
        QPrinter* printer = Printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(Pdf().string()));
        // With the chooser already on the mail folder, a test need only press OK there to choose
        // it.
        DirDialog()->SetFolder(QString::fromStdString(dir_.string()));
    }
    orvandel::TDirDialog* DirDialog() const { return Find<orvandel::TDirDialog>(main_, "DirDialog"); }
    QPrinter* Printer() const { return qobject_cast<QPrintDialog*>(app_->EmailFeature()->PrintDialog())->printer(); }
    QAction* Item(const char* name) const { return Find<QAction>(main_, name); }
    // Runs a "Directory..." command on the mail folder: OK in the folder chooser, the results
    // read and closed, then, with `print`, the print dialog accepted. The counters it showed.
    Counters RunOnFolder(const char* item, bool print = false) {
        Counters seen;
        ModalDriver driver;
        // The answers are queued before the command is triggered, because trigger() returns only
        // when the last dialog is closed. Their order is the order in which the dialogs come up.
        driver.Then(PressOk("Choose a Directory containing Email orders")).Then(ReadResults(&seen));
        // Printing is offered only after a decode that processed something, so `print` must be
        // false for an empty folder, or this step would be left waiting.
        if (print) driver.Then(AcceptPrint());
        // The replies written are offered for sending; closed unsent here.
        if (std::string_view(item) == "M_DirReply")
            driver.Then([](QWidget* send) { Find<QPushButton>(send, "CloseBtn")->click(); });
        Item(item)->trigger();
        // Fails if a dialog that was expected never came, which the counters alone would not show.
        EXPECT_TRUE(driver.Done());
        return seen;
    }
    void TearDown() override {
        // The desk goes first, while the modules its windows came from are still linked;
        // `modules_` unlinks them only when the fixture itself is destroyed. Resetting the module
        // folder undoes what a single test may have set.
        app_.reset();
        platform::SetModuleFolderForTests({});
        GuiTest::TearDown();
    }
    // The reply command offers its replies for sending through the mail module, the decode
    // command prints through the print module.
    support::LinkedDeskModules modules_;
    // The PDF lies beside the mail folder and not in it, so a folder command never counts it among
    // the files examined.
    std::filesystem::path Pdf() const { return env_.Home() / "printed.pdf"; }
    // Returns the full path, the form in which the file picker takes it and the desk's messages
    // name it.
    std::string Put(const std::string& name, std::string_view bytes) {
        WriteFileBytes(dir_ / name, bytes);
        return (dir_ / name).string();
    }
    // The folder's ".txt" files in the order the file system lists them, as a job meets them.
    std::vector<std::string> FolderOrder() const {
        std::vector<std::string> paths;
        // The listing's order is unspecified, so tests must not take "a.txt" to come before
        // "b.txt". The extension is compared with its case: an "order.TXT" is not listed.
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            if (e.path().extension() == ".txt") paths.push_back(e.path().string());
        return paths;
    }

    std::filesystem::path dir_;
    // The desk holds on to this object, so it is declared before `app_` and thus outlives it.
    RecordingUi ui_;
    std::unique_ptr<orvandel::DeskApp> app_;
    orvandel::Desk* desk_ = nullptr;
    orvandel::TMain1* main_ = nullptr;
};

// The line a decode appends to the form of a default Order. A decoded file is the form's bytes
// unchanged followed by this line, which is how the tests below build what they expect.
const char* const kDecodedVisa = "<CCLR> Decoded VISA number: 4111111111111111 X 08/29\r\n";

}  // namespace

TEST_F(EmailGuiTest, DialogsAsLaidOut) {
    auto* stats = app_->EmailFeature()->ResultsDialog();
    EXPECT_EQ(stats->parent(), main_);
    EXPECT_EQ(stats->windowTitle(), QStringLiteral("Email Results"));
    EXPECT_EQ(stats->size(), QSize(317, 214));
    // Without a system menu or close button on the title bar, the dialog's own OK button is what
    // closes it.
    EXPECT_FALSE(stats->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(stats->windowFlags() & Qt::WindowCloseButtonHint);
    // Before a command has run the counter is a bare "0"; a run that finds nothing shows it padded
    // to seven places.
    EXPECT_EQ(Find<QLineEdit>(stats, "ExaminedTE")->text(), QStringLiteral("0"));
    EXPECT_TRUE(Find<QLineEdit>(stats, "ProcessedTE")->isReadOnly());
    EXPECT_TRUE(Find<QFrame>(stats, "Bevel1"));

    orvandel::TDirDialog* dir = DirDialog();
    EXPECT_EQ(dir->windowTitle(), QStringLiteral("Choose a Directory containing Email orders"));
    EXPECT_EQ(dir->size(), QSize(389, 240));  // grown by the path field above the list
    EXPECT_TRUE(dir->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(Find<QListWidget>(dir, "DirectoryListBox1"));
    EXPECT_TRUE(Find(dir, "DriveComboBox1"));
    EXPECT_TRUE(Find<QPushButton>(dir, "CancelBtn"));

    // The reply commands are enabled although no boilerplate is set: they refuse with a message
    // when chosen, not by being greyed.
    for (QAction* a : {Item("M_FileDecode"), Item("M_DirDecode"), Item("M_FileReply"),
                       Item("M_DirReply")})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(EmailGuiTest, TheSubmenusAndTheFolderChooserGoByKeyboard) {
    // Each submenu's items have access keys of their own.
    for (const char* menu : {"Decode", "Reply"}) {
        QStringList keys;
        for (QAction* a : Find<QMenu>(main_, menu)->actions()) keys << AccessKey(a->text());
        EXPECT_EQ(keys, Names({"F", "D"})) << menu;
    }

    orvandel::TDirDialog* dir = DirDialog();
    dir->show();
    dir->activateWindow();
    // No widget has the keyboard focus until the window is active, so the focus check must wait
    // for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dir));
    EXPECT_EQ(QApplication::focusWidget(), Find(dir, "DirectoryListBox1"));
    // The drive selector is there only when there is more than one volume to choose.
    auto* drives = Find<QComboBox>(dir, "DriveComboBox1");
    EXPECT_EQ(drives->isVisibleTo(dir), drives->count() > 1);
    QStringList chain = Names({"DirectoryListBox1", "OKBtn", "CancelBtn", "PathTE"});
    if (drives->count() > 1) chain.insert(1, QStringLiteral("DriveComboBox1"));
    // The chain is read from the path field onwards and comes back round to it, which is why
    // PathTE stands last. With one volume it has four names; with more, the drive selector makes a
    // fifth, right after the list.
    EXPECT_EQ(TabChain(Find(dir, "PathTE"), int(chain.size())), chain);
    EXPECT_EQ(AccessKeys(dir), Names({"O: &OK", "C: &Cancel"}));
    QTest::keyClick(dir, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([dir] { return !dir->isVisible(); }));  // the button's click shows first
}

// The folder chooser is made at start-up, so it keeps its folder from one command to the
// next; the results dialog waits for the first command that shows it.
TEST_F(EmailGuiTest, StartUpMakesTheFolderChooserOnceAndTheResultsOnFirstUse) {
    // The fixture's desk goes away first, so that only one exists at a time; `main_` pointed into
    // it and is cleared with it.
    app_.reset();
    main_ = nullptr;
    RecordingUi ui;
    orvandel::DeskApp app(ui);
    // Start() is used here in place of the fixture's Assemble(), since the test is about what
    // start-up itself makes.
    ASSERT_TRUE(app.Start());
    auto* dirDialog = Find<orvandel::TDirDialog>(app.Main1(), "DirDialog");
    ASSERT_TRUE(dirDialog);
    EXPECT_FALSE(dirDialog->isVisible());
    EXPECT_EQ(dirDialog->parent(), app.Main1());
    // Must come before ResultsDialog() is called, as that call makes the dialog.
    EXPECT_FALSE(app.Main1()->findChild<orvandel::TEmailStats*>());
    orvandel::TEmailStats* results = app.EmailFeature()->ResultsDialog();
    EXPECT_EQ(app.EmailFeature()->ResultsDialog(), results);
    // Two calls gave the same pointer; the count shows that no second dialog was made and left
    // behind under the main window.
    EXPECT_EQ(app.Main1()->findChildren<orvandel::TEmailStats*>().size(), 1);
}

TEST_F(EmailGuiTest, FolderChooserTakesTheHighlightedFolderAndKeepsIt) {
    std::filesystem::create_directory(dir_ / "inbox");
    orvandel::TDirDialog* dlg = DirDialog();
    dlg->SetFolder(QString::fromStdString(dir_.string()));
    {
        ModalDriver driver;
        driver.Then([](QWidget* modal) {
            auto* list = Find<QListWidget>(modal, "DirectoryListBox1");
            // Matched by its ending, so the test holds even if the list shows something in front
            // of the folder's name.
            const auto items = list->findItems(QStringLiteral("inbox"), Qt::MatchEndsWith);
            ASSERT_EQ(items.size(), 1);
            list->setCurrentItem(items[0]);  // highlighted, not opened
            Find<QPushButton>(modal, "OKBtn")->click();
        });
        EXPECT_EQ(dlg->exec(), QDialog::Accepted);
    }
    EXPECT_EQ(dlg->Folder(), QString::fromStdString((dir_ / "inbox").string()));
    {
        ModalDriver driver;
        driver.Then([](QWidget* modal) { Find<QPushButton>(modal, "CancelBtn")->click(); });
        EXPECT_EQ(dlg->exec(), QDialog::Rejected);
    }
    // Cancel leaves the folder of the last OK in place, so the next command starts from it.
    EXPECT_EQ(dlg->Folder(), QString::fromStdString((dir_ / "inbox").string()));
}

TEST_F(EmailGuiTest, DecodeFolderShowsResultsAndPrintsTheDecodedOrders) {
    Order second;
    second.name = "Bo Lind";
    second.cardNumber = "5500000000000004";
    Put("a.txt", OrderForm(Order{}));
    Put("b.txt", OrderForm(second));
    Put("note.txt", "not an order\r\n");
    const Counters seen = RunOnFolder("M_DirDecode", true);
    // All three files are examined, but note.txt is no order, so the other two counters stop at 2.
    EXPECT_EQ(seen.examined, QStringLiteral("      3"));
    EXPECT_EQ(seen.email, QStringLiteral("      2"));
    EXPECT_EQ(seen.processed, QStringLiteral("      2"));
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(ReadFileBytes(dir_ / "a.txt"), OrderForm(Order{}) + kDecodedVisa);

    // Every line of both orders, in the order they were decoded, the card lines last.
    std::vector<std::string> expected;
    // The expected text is read back from the files after the decode, so it holds the appended
    // card lines, and it follows the listing's order because the job does.
    for (const auto& path : FolderOrder()) {
        if (path.ends_with("note.txt")) continue;
        for (const auto& l : Lines(ReadFileBytes(path)))
            if (!Trim(l).empty()) expected.push_back(Trim(l));
    }
    const auto printed = PrintedLines(Pdf());
    EXPECT_EQ(printed, expected);
    // The expected lines come from the files themselves, so a card line missing from a file would
    // be missing on both sides above. This looks for the second order's number by its text.
    EXPECT_NE(std::find(printed.begin(), printed.end(),
                        "<CCLR> Decoded VISA number: 5500000000000004 X 08/29"),
              printed.end());
}

TEST_F(EmailGuiTest, PrintingStopsAtAnOrderDeletedMeanwhile) {
    Put("a.txt", OrderForm(Order{}));
    Put("b.txt", OrderForm(Order{}));
    const auto order = FolderOrder();
    ASSERT_EQ(order.size(), 2u);
    Counters seen;
    SeenBox box;
    {
        ModalDriver driver;
        driver.Then(PressOk("Choose a Directory containing Email orders"))
            .Then(ReadResults(&seen, [&] { std::filesystem::remove(order[1]); }))
            .Then(AcceptPrint());
        Item("M_DirDecode")->trigger();
    }
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"Cannot open " + order[1] + " for printing"});
    // What was printed before the missing file is kept: the PDF holds the first order whole. Both
    // files had the same content, so it does not matter which of them was listed first.
    std::vector<std::string> expected;
    for (const auto& l : Lines(OrderForm(Order{}) + kDecodedVisa))
        if (!Trim(l).empty()) expected.push_back(Trim(l));
    EXPECT_EQ(PrintedLines(Pdf()), expected);
}

TEST_F(EmailGuiTest, FullPagesGoOnToNewOnes) {
    for (int i = 0; i < 6; ++i) Put("o" + std::to_string(i) + ".txt", OrderForm(Order{}));
    const Counters seen = RunOnFolder("M_DirDecode", true);
    EXPECT_EQ(seen.processed, QStringLiteral("      6"));
    const auto printed = PrintedLines(Pdf());
    size_t perOrder = 0;
    for (const auto& l : Lines(OrderForm(Order{}) + kDecodedVisa)) perOrder += !l.empty();
    // No line is lost or printed twice where one page ends and the next begins.
    EXPECT_EQ(printed.size(), 6 * perOrder);
    std::string info;
    if (FILE* p = ::popen(("pdfinfo '" + Pdf().string() + "'").c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) info.append(buf, n);
        ::pclose(p);
    }
    const size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    // The number starts after the six characters of "Pages:", and stoi skips the blanks before it.
    // Without a second page the line count above would say nothing about page breaks, so this
    // proves there was one.
    EXPECT_GE(std::stoi(info.substr(at + 6)), 2) << info;
}

TEST_F(EmailGuiTest, EmptyFolderShowsZerosAndOffersNoPrinting) {
    const Counters seen = RunOnFolder("M_DirDecode");
    EXPECT_EQ(seen.examined, QStringLiteral("      0"));
    EXPECT_EQ(seen.email, QStringLiteral("      0"));
    EXPECT_EQ(seen.processed, QStringLiteral("      0"));
    // RunOnFolder queued no answer for a print dialog, and the absent file shows that no print job
    // was begun.
    EXPECT_FALSE(std::filesystem::exists(Pdf()));
}

TEST_F(EmailGuiTest, ALineWiderThanThePageGoesOnOnTheNextLine) {
    // A sealed card number's tag line: 140 characters, no blank to break at.
    std::string line = "<CCNO>";
    while (line.size() < 140) line += "0123456789ABCDEF"[line.size() % 16];
    {
        // The line printer is driven directly, without a command. The tag line's digits run on in
        // a fixed cycle, so a character lost, doubled or moved at a break changes the joined text
        // below.
        orvandel::QtLinePrinter printer(*Printer());
        ASSERT_TRUE(printer.Open());
        // The six leading blanks are an indent. Trim takes them off again, so the joined pieces
        // can be compared with the bare line.
        printer.PrintLine("      " + line);
        printer.PrintLine("the next line");
        printer.Close();
    }
    std::vector<std::string> printed = PrintedLines(Pdf());
    // Two pieces of the long line at least, and the line after it.
    ASSERT_GE(printed.size(), 3u) << "the line was not wrapped";
    EXPECT_EQ(printed.back(), "the next line");
    // The last line is taken off so that only pieces of the long one are joined.
    printed.pop_back();
    std::string joined;
    for (const std::string& piece : printed) joined += piece;
    EXPECT_EQ(joined, line);  // every character, in order, none added
}

TEST_F(EmailGuiTest, DecodeOneFileAndCancelThePrintDialog) {
    // The extension is in capitals on purpose: a file picked by hand is decoded all the same.
    const std::string path = Put("order.TXT", OrderForm(Order{}));
    Counters seen;
    {
        ModalDriver driver;
        driver.Then(PickFile(path)).Then(ReadResults(&seen)).Then([](QWidget* modal) {
            static_cast<QDialog*>(modal)->reject();
        });
        Item("M_FileDecode")->trigger();
    }
    EXPECT_EQ(seen.processed, QStringLiteral("      1"));
    // Cancelling the print dialog does not take the decode back; the card line stays in the file.
    EXPECT_EQ(ReadFileBytes(path), OrderForm(Order{}) + kDecodedVisa);
    EXPECT_FALSE(std::filesystem::exists(Pdf()));
}

TEST_F(EmailGuiTest, CancelledChoicesDoNothing) {
    const std::string path = Put("order.txt", OrderForm(Order{}));
    // Only the path is set and the file is not made: that is enough for the reply commands to go
    // on to their dialogs. Without it they would stop at a message, and two of the four answers
    // below would never be used.
    desk_->settings.email = (env_.Home() / "boilerplate.txt").string();
    ModalDriver driver;
    for (int i = 0; i < 4; ++i)
        driver.Then([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    Item("M_FileDecode")->trigger();
    Item("M_DirDecode")->trigger();
    Item("M_FileReply")->trigger();
    Item("M_DirReply")->trigger();
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(ReadFileBytes(path), OrderForm(Order{}));
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(EmailGuiTest, ReplyNeedsABoilerplate) {
    // No driver is set up, as the message comes before any dialog would open.
    Item("M_FileReply")->trigger();
    Item("M_DirReply")->trigger();
    EXPECT_EQ(ui_.messages,
              std::vector<std::string>(
                  2, "No boilerplate file has been selected. Choose Preferences... from the File menu."));
}

TEST_F(EmailGuiTest, ReplyWithTheDesksOwnBoilerplate) {
    ASSERT_TRUE(orvandel::ChooseDefaultBoilerplate(desk_->settings).Ok());
    // The least a reply needs here: the customer's text, the separator, then the order's opening
    // and closing tags.
    Put("a.txt", "Hi\r\n" + std::string(support::kSeparator) + "\r\n<QVOF>\r\n<CCLR>\r\n");
    const Counters seen = RunOnFolder("M_DirReply");
    EXPECT_EQ(seen.processed, QStringLiteral("      1"));
    // The reply takes the place of the mail in the same file: boilerplate, blank line, 62 dashes,
    // blank line, then the customer's text quoted with ">". The separator and the tags below it
    // are not quoted.
    EXPECT_EQ(ReadFileBytes(dir_ / "a.txt"), std::string(orvandel::kDefaultBoilerplate) + "\r\n" +
                                                 std::string(62, '-') + "\r\n\r\n>Hi\r\n");
}

TEST_F(EmailGuiTest, ReplyToAFolder) {
    desk_->settings.email = (env_.Home() / "boilerplate.txt").string();
    // The boilerplate ends its line with a bare LF; in the reply it comes out as CR LF, like every
    // other line.
    WriteFileBytes(desk_->settings.email, "Thanks!\n");
    Put("a.txt", "Hi\r\n" + std::string(support::kSeparator) + "\r\n<QVOF>\r\n<CCLR>\r\n");
    const Counters seen = RunOnFolder("M_DirReply");
    EXPECT_EQ(seen.examined, QStringLiteral("      1"));
    EXPECT_EQ(seen.processed, QStringLiteral("      1"));
    EXPECT_EQ(ReadFileBytes(dir_ / "a.txt"),
              "Thanks!\r\n\r\n" + std::string(62, '-') + "\r\n\r\n>Hi\r\n");
}

// Without the mail module the replies are written all the same, only not offered for
// sending; the message says why.
TEST_F(EmailGuiTest, ReplyWithoutTheMailModuleStillReplies) {
    desk_->settings.email = (env_.Home() / "boilerplate.txt").string();
    WriteFileBytes(desk_->settings.email, "Thanks!\n");
    Put("a.txt", "Hi\r\n" + std::string(support::kSeparator) + "\r\n<QVOF>\r\n<CCLR>\r\n");
    const std::filesystem::path none = env_.Home() / "no-modules";
    std::filesystem::create_directories(none);
    // The linked module is taken away as well, since it would otherwise be used whatever the
    // folder holds. The print module stays linked.
    platform::SetLinkedModuleForTests(orvandel::kMailModuleFile, nullptr);
    platform::SetModuleFolderForTests(none);
    Counters seen;
    ModalDriver driver;
    // RunOnFolder is not used because it also waits for the dialog that offers the replies for
    // sending, which does not come up here.
    driver.Then(PressOk("Choose a Directory containing Email orders")).Then(ReadResults(&seen));
    Item("M_DirReply")->trigger();
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(seen.processed, QStringLiteral("      1"));
    EXPECT_EQ(ReadFileBytes(dir_ / "a.txt"), "Thanks!\r\n\r\n" + std::string(62, '-') + "\r\n\r\n>Hi\r\n");
    ASSERT_EQ(ui_.messages.size(), 1u);
    // rfind with position 0 only tries the start of the text, so this checks a prefix; the
    // loader's own reason follows it.
    EXPECT_EQ(ui_.messages[0].rfind("The mail commands cannot be used. Unable to load " +
                                        (none / "orvandel-mail.so").string() + ": ", 0),
              0u)
        << ui_.messages[0];
}

TEST_F(EmailGuiTest, FailedAppendEndsTheCommandInTheErrorBox) {
    const std::string form = OrderForm(Order{});
    const std::string path = Put("order.txt", form);
    {
        ModalDriver driver;
        driver.Then(PickFile(path));
        // Set after the order has been written, with its exact size, so the first byte appended
        // already fails. The block lifts the limit again before the checks that follow.
        support::FileSizeLimit limit(form.size());  // the order cannot grow
        Item("M_FileDecode")->trigger();
    }
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].rfind("error: Unable to write to " + path, 0), 0u) << ui_.messages[0];
    // The failed append leaves the order as it was, with no part of a card line at its end.
    EXPECT_EQ(ReadFileBytes(path), form);
    EXPECT_FALSE(QApplication::overrideCursor());  // the hourglass is gone
}
