// The Card Keys dialog as the publisher uses it: a pair made, its public key shown and
// copied, a pair removed after the question, the key text changed; the start-up report of
// a key file line the desk cannot read.
#include "email/gui/card_keys_dlg.h"
#include "testsupport/recording_desk_ui.h"
#include "support/order_fixture.h"
#include "shell/desk.h"
#include "shell/gui/desk_app.h"
#include "shell/gui/main1.h"
#include "support/gui_test.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>

using namespace support;

namespace {

// Works the Card Keys dialog through its own widgets and compares what they show with the key
// store in memory and the key file on disk. Because exec() blocks until the dialog closes, a test
// queues its steps on a ModalDriver first and asks Done() afterwards whether they ran. A click
// that opens a further box blocks in the same way, so it gets a second driver, queued just before
// it. The dialog is handed the fixture's desk and store, so its changes can be read there after it
// has closed.
class CardKeysDlgTest : public GuiTest {
protected:
    // Runs before the test body, so a key file that a test writes itself is not in keys_; only a
    // store loaded later sees it.
    void SetUp() override {
        std::vector<std::string> problems;
        keys_.Load(orvandel::CardKeyStore::FilePath(), problems);
    }
    std::string KeyFile() const { return orvandel::CardKeyStore::FilePath(); }
    // Makes a pair through the dialog's own button and input box; `after` acts on the
    // reminder to back the key file up that follows and what it opens (by default: not now).
    static void MakePair(QWidget* dlg, const QString& label, std::vector<ModalDriver::Action> after = {}) {
        // A driver of its own, filled before the click below: click() returns only once the boxes
        // it opened are closed, so a step queued after it would come too late.
        ModalDriver inner;
        inner.Then([label](QWidget* ask) {
            EXPECT_EQ(ask->windowTitle(), QStringLiteral("New Key Pair"));
            auto* edit = ask->findChild<QLineEdit*>();
            ASSERT_TRUE(edit);
            QTest::keyClicks(edit, label);
            PressButton(ask, QStringLiteral("OK"));
        });
        // The reminder follows a new pair, so it needs an answer even when the caller gives none.
        // With no actions the queue holds two steps, the label box and this one; with three
        // actions it holds four.
        if (after.empty()) after.push_back([](QWidget* box) { PressButton(box, QStringLiteral("Not Now")); });
        for (auto& action : after) inner.Then(std::move(action));
        Find<QPushButton>(dlg, "NewKeyPairBtn")->click();
        EXPECT_TRUE(inner.Done());
    }
    // Declared ahead of desk_, whose initializer takes it: members are built in this order and
    // destroyed in reverse, so the desk never outlives its UI.
    testsupport::RecordingDeskUi ui_;
    orvandel::Desk desk_{ui_};
    orvandel::CardKeyStore keys_;
};

}  // namespace

TEST_F(CardKeysDlgTest, NewPairIsOnDiskAndItsPublicKeyShownAndCopied) {
    orvandel::TCardKeysDlg dlg(desk_, keys_);
    ModalDriver driver;
    driver.Then([&](QWidget* m) {
        EXPECT_EQ(m->windowTitle(), QStringLiteral("Card Keys"));
        auto* list = Find<QTreeWidget>(m, "KeyList");
        EXPECT_EQ(list->topLevelItemCount(), 0);
        // With an empty list there is no pair to copy or remove, so both buttons start disabled.
        EXPECT_FALSE(Find<QPushButton>(m, "CopyPublicKeyBtn")->isEnabled());
        EXPECT_FALSE(Find<QPushButton>(m, "RemoveBtn")->isEnabled());
        MakePair(m, QStringLiteral("Tide Table 2027"));
        MakePair(m, QStringLiteral("Second"));
        // Stops the step here if a pair is lacking, since the lines below reach for items 0 and 1.
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->currentItem(), list->topLevelItem(1));  // the new one
        const std::string file = ReadFileBytes(KeyFile());
        const QString second = Find<QLineEdit>(m, "PublicKeyEdit")->text();
        EXPECT_EQ(second.size(), 64);
        // A line of the file is public key, blank, secret key, blank, label. With 64 digits to a
        // key, the secret key starts at 65 and the label at 130.
        EXPECT_NE(file.find(second.toStdString() + " "), std::string::npos);
        EXPECT_NE(file.find(" Tide Table 2027\r\n"), std::string::npos) << file;
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Tide Table 2027"));

        list->setCurrentItem(list->topLevelItem(0));
        const QString first = Find<QLineEdit>(m, "PublicKeyEdit")->text();
        // The first pair made heads the file, so its public key is the first 64 characters. The
        // match also shows that the field follows the selected row.
        EXPECT_EQ(first.toStdString(), file.substr(0, 64));
        Find<QPushButton>(m, "CopyPublicKeyBtn")->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), first);
        // The secret key is nowhere in the dialog.
        const QString secret = QString::fromStdString(file.substr(65, 64));
        // Checked while the first pair is selected, and for that pair's secret key: the line edits
        // here, both columns of the list next.
        for (auto* edit : m->findChildren<QLineEdit*>()) EXPECT_FALSE(edit->text().contains(secret));
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            for (int c = 0; c < 2; ++c) EXPECT_FALSE(list->topLevelItem(i)->text(c).contains(secret));
        PressButton(m, QStringLiteral("Close"));
    });
    dlg.exec();
    EXPECT_TRUE(driver.Done());
    struct stat st {};
    ASSERT_EQ(::stat(KeyFile().c_str(), &st), 0);
    // The mask drops the file type bits from st_mode; 0600 leaves reading and writing to the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(keys_.Pairs().size(), 2u);
    // Making pairs must not mark the key text as changed; that flag belongs to the text field
    // alone.
    EXPECT_FALSE(desk_.settings.CardKeyChanged);
}

// Asks for the same removal twice, answering with Return the first time and with the Remove button
// the second, so that only the explicit answer may shorten the list.
TEST_F(CardKeysDlgTest, RemoveAsksFirstWithCancelAsDefault) {
    ASSERT_TRUE(keys_.MakeKeyPair("keep"));
    ASSERT_TRUE(keys_.MakeKeyPair("old year"));
    orvandel::TCardKeysDlg dlg(desk_, keys_);
    ModalDriver driver;
    SeenBox asked;
    driver.Then([&](QWidget* m) {
        auto* list = Find<QTreeWidget>(m, "KeyList");
        list->setCurrentItem(list->topLevelItem(1));
        ModalDriver no;
        no.Then([&](QWidget* box) {
            auto* mb = qobject_cast<QMessageBox*>(box);
            ASSERT_TRUE(mb);
            EXPECT_EQ(mb->defaultButton(), mb->button(QMessageBox::Cancel));
            asked.text = mb->text();
            QTest::keyClick(box, Qt::Key_Return);  // the default: nothing removed
        });
        Find<QPushButton>(m, "RemoveBtn")->click();
        EXPECT_EQ(list->topLevelItemCount(), 2);
        ModalDriver yes;
        yes.Then([](QWidget* box) { PressButton(box, QStringLiteral("&Remove")); });
        Find<QPushButton>(m, "RemoveBtn")->click();
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("keep"));
        PressButton(m, QStringLiteral("Close"));
    });
    dlg.exec();
    EXPECT_TRUE(driver.Done());
    // The question must name the selected row, \"old year\", and not the first one.
    EXPECT_EQ(asked.text, QStringLiteral("Remove the key pair \"old year\"?\n\nOrders whose card "
                                         "numbers were sealed for its public key can then no "
                                         "longer be read."));
    ASSERT_EQ(keys_.Pairs().size(), 1u);
    EXPECT_EQ(keys_.Pairs()[0].label, "keep");
    // The pair must be gone from the file as well as from the list and the store.
    EXPECT_EQ(ReadFileBytes(KeyFile()).find("old year"), std::string::npos);
}

TEST_F(CardKeysDlgTest, KeyTextCountsAsChangedOnlyWhenItIs) {
    desk_.settings.CardKey = "as found";
    orvandel::TCardKeysDlg dlg(desk_, keys_);
    // The empty text has to come first. Once \" more\" has been typed the flag is set, and a pass
    // without typing could no longer show that opening and closing leaves it alone.
    for (const QString& typed : {QString(), QStringLiteral(" more")}) {
        ModalDriver driver;
        driver.Then([&](QWidget* m) {
            auto* edit = Find<QLineEdit>(m, "CardKeyEdit");
            EXPECT_EQ(edit->text(), QStringLiteral("as found"));
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            Find<QCheckBox>(m, "ShowCardKeyCB")->setChecked(true);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
            // Puts the cursor at the end and drops any selection, so the typed text is appended;
            // over selected text it would replace \"as found\".
            edit->end(false);
            QTest::keyClicks(edit, typed);
            // Escape closes the dialog but does not discard the typing: the setting is expected to
            // read \"as found more\" afterwards.
            QTest::keyClick(m, Qt::Key_Escape);
        });
        dlg.exec();
        EXPECT_TRUE(driver.Done());
        if (typed.isEmpty()) {
            EXPECT_FALSE(desk_.settings.CardKeyChanged);
        }
    }
    EXPECT_TRUE(desk_.settings.CardKeyChanged);
    EXPECT_EQ(desk_.settings.CardKey, "as found more");
}

// The dialog is built but never run here, so names and access keys must be in place once the
// constructor is done. Buttons are checked for the ampersand that marks an access key in their
// text.
TEST_F(CardKeysDlgTest, EveryControlHasANameForScreenReaders) {
    orvandel::TCardKeysDlg dlg(desk_, keys_);
    for (const char* name : {"KeyList", "PublicKeyEdit", "CardKeyEdit", "ShowCardKeyCB"})
        EXPECT_FALSE(Find<QWidget>(&dlg, name)->accessibleName().isEmpty()) << name;
    for (const char* name : {"NewKeyPairBtn", "CopyPublicKeyBtn", "RemoveBtn"})
        EXPECT_TRUE(Find<QPushButton>(&dlg, name)->text().contains(QLatin1Char('&'))) << name;
}

TEST_F(CardKeysDlgTest, MenuItemOpensTheDialogAndStartUpReportsADamagedLine) {
    WriteFileBytes(KeyFile(), "# keys\nnot a pair\n");
    // A key file that others can read brings a warning of its own, which would make two messages
    // where one is expected.
    std::filesystem::permissions(KeyFile(), std::filesystem::perms::owner_read |
                                                std::filesystem::perms::owner_write);
    orvandel::DeskApp app(ui_);
    ASSERT_TRUE(app.Start());
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0], "Line 2 of " + KeyFile() +
                                   " holds no card key pair and is kept as it is: it does not "
                                   "begin with a public key of 64 hexadecimal digits and a blank.");
    app.Show();
    ModalDriver driver;
    QString caption;
    // Queued before the menu item is triggered, because trigger() does not return until the dialog
    // is closed.
    driver.Then([&](QWidget* m) {
        caption = m->windowTitle();
        MakePair(m, QStringLiteral("x"));
        PressButton(m, QStringLiteral("Close"));
    });
    Find<QAction>(app.Main1(), "CardKeys")->trigger();
    EXPECT_EQ(caption, QStringLiteral("Card Keys"));
    EXPECT_TRUE(driver.Done());
    // The line it could not read is still there, before the new pair.
    EXPECT_EQ(ReadFileBytes(KeyFile()).rfind("# keys\r\nnot a pair\r\n", 0), 0u);
}

// Four windows follow one click, answered in this order: the label box, the reminder, the file
// dialog and the message that the copy was saved.
TEST_F(CardKeysDlgTest, ANewPairIsFollowedByTheOfferToBackTheKeyFileUp) {
    const std::filesystem::path copy = env_.Home() / "usb" / "orvandel.keys";
    std::filesystem::create_directories(copy.parent_path());
    orvandel::TCardKeysDlg dlg(desk_, keys_);
    ModalDriver driver;
    SeenBox reminder, saved;
    driver.Then([&](QWidget* m) {
        MakePair(m, QStringLiteral("2027"),
                 {[&](QWidget* box) {
                      reminder.caption = MessageCaption(box);
                      reminder.text = MessageText(box);
                      PressButton(box, QStringLiteral("Save a Copy..."));
                  },
                  [&](QWidget* files) {
                      EXPECT_EQ(files->windowTitle(), QStringLiteral("Save a copy of the key file"));
                      auto* dialog = static_cast<QFileDialog*>(files);
                      dialog->selectFile(QString::fromStdString(copy.string()));
                      // QFileDialog makes accept() protected, so it cannot be called through this
                      // pointer; invoking it by name goes through Qt's meta-object instead.
                      QMetaObject::invokeMethod(dialog, "accept");
                  },
                  RecordAndPress(&saved)});
        PressButton(m, QStringLiteral("Close"));
    });
    dlg.exec();
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(reminder.caption, QStringLiteral("Back Up the Key File"));
    EXPECT_TRUE(reminder.text.contains(QString::fromStdString(KeyFile()))) << reminder.text.toStdString();
    EXPECT_TRUE(reminder.text.contains(QStringLiteral("can never be read again"))) << reminder.text.toStdString();
    EXPECT_EQ(saved.text, QStringLiteral("A copy of the key file was saved as %1.").arg(QString::fromStdString(copy.string())));
    // The copy holds the secret keys: the file's own bytes, readable by its owner only.
    EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(KeyFile()));
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CardKeysDlgTest, CopyPublicKeySaysCopiedForAFewSeconds) {
    // Without a pair the copy button is disabled and the click below would do nothing.
    ASSERT_TRUE(keys_.MakeKeyPair("one"));
    orvandel::TCardKeysDlg dlg(desk_, keys_);
    ModalDriver driver(8000);
    driver.Then([&](QWidget* m) {
        auto* copied = Find<QLabel>(m, "CopiedLabel");
        EXPECT_EQ(copied->text(), QString());
        Find<QPushButton>(m, "CopyPublicKeyBtn")->click();
        EXPECT_EQ(copied->text(), QStringLiteral("Copied"));
        // The dialog stays open while this waits, and nothing else is pressed, so the label has to
        // clear by itself.
        EXPECT_TRUE(WaitFor([copied] { return copied->text().isEmpty(); }, 6000));
        PressButton(m, QStringLiteral("Close"));
    });
    dlg.exec();
    EXPECT_TRUE(driver.Done());
}

TEST_F(CardKeysDlgTest, TabFollowsTheScreenAndEveryLabelHasItsOwnKey) {
    // Tab passes over disabled widgets, so a pair is needed to bring the copy and remove buttons
    // into the chain.
    ASSERT_TRUE(keys_.MakeKeyPair("one"));
    orvandel::TCardKeysDlg dlg(desk_, keys_);
    ModalDriver driver;
    QStringList chain, twice;
    driver.Then([&](QWidget* m) {
        // Eight steps make the full round: the seven other controls and then the list again, which
        // is why KeyList ends the expected names.
        chain = TabChain(Find(m, "KeyList"), 8);
        twice = DuplicateAccessKeys(m);
        PressButton(m, QStringLiteral("Close"));
    });
    dlg.exec();
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(chain, Names({"NewKeyPairBtn", "CopyPublicKeyBtn", "RemoveBtn", "PublicKeyEdit", "CardKeyEdit",
                            "ShowCardKeyCB", "CloseBtn", "KeyList"}));
    EXPECT_EQ(twice, QStringList());
}

TEST(CardKeyStoreCopy, ACopyThatCannotBeWrittenSaysWhere) {
    support::TempHome env;
    orvandel::CardKeyStore store;
    std::vector<std::string> problems;
    ASSERT_TRUE(store.Load(orvandel::CardKeyStore::FilePath(), problems));
    // An ordinary file where the copy's folder should be, so no path below it can be created. The
    // error must name the copy's path, not that of the key file.
    support::WriteFileBytes(env.Home() / "taken", "");
    const platform::Status saved = store.SaveCopy(env.Home() / "taken" / "orvandel.keys");
    ASSERT_FALSE(saved.Ok());
    EXPECT_EQ(saved.GetError().file, env.Home() / "taken" / "orvandel.keys");
}
