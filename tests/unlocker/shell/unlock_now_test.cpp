/*
 * Drives the unlock button and the windows that follow it, then checks the box texts, the files on
 * disk, the menu entry, the manifest and the exit code. A typical test writes an unlocker,
 * initialises a main dialog over it, queues one answer for each expected box and clicks. The
 * answers must be queued before the click, because modal boxes run inside it and the click does
 * not return until they are closed. Two tests leave the main dialog out and use the install
 * dialogs directly, to watch the progress window and to cancel an installation.
 */
#include "shell/gui/install_dialogs.h"
#include "shell/product_info.h"

#include "shell/install.h"
#include "shell/install_manifest.h"
#include "shell/menu_entry.h"
#include "support/unlocker_gui_test.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QCheckBox>
#include <QFileDialog>
#include <QTest>

#include <filesystem>

namespace fs = std::filesystem;
using namespace support;

namespace {

class UnlockNowTest : public UnlockerGuiTest {
protected:
    // Two small files make up the product: "tides", which the success box and the menu entry point
    // at, and "README", which tests change or put there beforehand to provoke a conflict. With the
    // run option left at 0 no question about running comes up; kRunAsk adds one before the success
    // box.
    static PayloadSpec Product(std::uint16_t runOption = 0) {
        PayloadSpec s;
        s.productName = "Tide Table";
        s.productCode = "TIDE-10";
        s.priceText = "19.95";
        s.runOption = runOption;
        s.items = {{false, "tides", "#!/bin/sh\n", 0}, {false, "README", "read me", 0}};
        return s;
    }
    // The unlocker's own folder, where the product goes; it is started from another.
    const fs::path here_ = env_.Root();
    support::WorkingFolder working_{env_.Root() / "started-from"};
};

TEST_F(UnlockNowTest, InstallsAsksAboutRunningReportsAndEnds) {
    MainDlg dlg(Write(Product(payload::kRunAsk)), 8192);
    ASSERT_EQ(dlg.Initialise(), 0);
    dlg.show();
    SeenBox question, done;
    ModalDriver driver;
    // The order of the queue is part of the test: the run question comes first and the success box
    // second. No keeps the installed script from being started.
    driver.Then(support::RecordAndPress(&question, QMessageBox::No))
        .Then(support::RecordAndPress(&done));
    auto* button = Find<QPushButton>(&dlg, "UnlockNowBtn");
    ASSERT_TRUE(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(question.caption, QStringLiteral("Run Options"));
    EXPECT_EQ(question.text, QStringLiteral("Would you like to run Tide Table now?"));
    EXPECT_EQ(question.icon, QMessageBox::Question);
    EXPECT_EQ(done.caption, QStringLiteral("Unlocker Message"));
    EXPECT_EQ(done.text, QStringLiteral("Tide Table was successfully unlocked!\nIt can be found in ") +
                             QString::fromStdString((here_ / "tides").string()));
    EXPECT_EQ(done.icon, QMessageBox::Information);
    EXPECT_EQ(support::ReadFileBytes(here_ / "README"), "read me");
    // The working folder differs from the unlocker's own, so a file written to a relative path
    // would turn up here.
    EXPECT_TRUE(fs::is_empty(env_.Root() / "started-from"));
    EXPECT_TRUE(dlg.Ended());
    EXPECT_EQ(dlg.ExitCode(), 0);
    // Qt keeps override cursors on a stack, so null here means that each one set during the
    // installation was also restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(UnlockNowTest, FailureIsReportedAndTheProgramEndsWithZero) {
    // The product found in place needs no install and is no failure; an item of the other
    // kind in the way is one.
    const struct Case {
        bool existingFolder;
        const char* first;
        bool sorry;
    } cases[] = {
        {false, "Tide Table has already been unlocked!", false},
        {true, "The unlocker needs to create ", true},
    };
    for (const Case& c : cases) {
        // The path may hold the file or folder of the case before, and each case needs its own
        // kind of item there.
        fs::remove_all(here_ / "tides");
        if (c.existingFolder) fs::create_directory(here_ / "tides");
        else support::WriteFileBytes(here_ / "tides", "installed before");
        MainDlg dlg(Write(Product()), 8192);
        ASSERT_EQ(dlg.Initialise(), 0);
        dlg.show();
        SeenBox first, sorry;
        {
            ModalDriver driver;
            driver.Then(support::RecordAndPress(&first));
            if (c.sorry) driver.Then(support::RecordAndPress(&sorry));
            QTest::mouseClick(Find<QPushButton>(&dlg, "UnlockNowBtn"), Qt::LeftButton);
            EXPECT_TRUE(driver.Done()) << c.first;
            EXPECT_EQ(driver.Handled(), c.sorry ? 2 : 1) << c.first;
        }
        // Only the start is compared, as the rest of the text is not this test's concern.
        EXPECT_TRUE(first.text.startsWith(QString::fromLatin1(c.first))) << first.text.toStdString();
        if (c.sorry) {
            EXPECT_EQ(sorry.caption, QStringLiteral("Unlocker Error"));
            EXPECT_EQ(sorry.text, QStringLiteral("Sorry, the Unlocking was not successful."));
            EXPECT_EQ(sorry.icon, QMessageBox::Warning);
        }
        // In neither case may a part of the product be written: the second item is absent even
        // though only the first had something in its way.
        EXPECT_FALSE(fs::exists(here_ / "README")) << c.first;
        EXPECT_TRUE(dlg.Ended());
        // Zero holds for the failed case too, unlike the damaged download in the next test, which
        // ends with 1.
        EXPECT_EQ(dlg.ExitCode(), 0);
    }
    // The folder case ran last, so this shows that the item in the way was left alone and not
    // replaced by the file.
    EXPECT_TRUE(fs::is_directory(here_ / "tides"));
}

TEST_F(UnlockNowTest, DamagedDownloadIsToldThenTheUsualFailure) {
    PayloadSpec plan = Product();
    // The checksum has to be asked for here: the change made below leaves the layout as it was, so
    // there is nothing else to give it away.
    plan.checksum = true;
    std::string file = support::BuildUnlocker(plan);
    // One letter changes, "read me" to "Read me", so the file keeps its length and the item its
    // size.
    file[file.find("read me")] = 'R';
    const auto path = env_.Root() / "unlocker";
    support::WriteFileBytes(path, file);
    MainDlg dlg(path.string(), 8192);
    // The dialog still starts normally, because the damage is reported only after the button is
    // clicked.
    ASSERT_EQ(dlg.Initialise(), 0);
    dlg.show();
    SeenBox damaged, sorry;
    ModalDriver driver;
    driver.Then(support::RecordAndPress(&damaged)).Then(support::RecordAndPress(&sorry));
    QTest::mouseClick(Find<QPushButton>(&dlg, "UnlockNowBtn"), Qt::LeftButton);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(damaged.caption, QStringLiteral("Unlocker Error"));
    EXPECT_EQ(damaged.text, QStringLiteral("This unlocker is damaged: its contents are not what was "
                                           "packed. Please download it again."));
    EXPECT_EQ(damaged.icon, QMessageBox::Warning);
    EXPECT_EQ(sorry.text, QStringLiteral("Sorry, the Unlocking was not successful."));
    // Both files must be absent, also "tides", whose own bytes were not touched: damage in one
    // item keeps back the whole product.
    EXPECT_FALSE(fs::exists(here_ / "tides"));
    EXPECT_FALSE(fs::exists(here_ / "README"));
    EXPECT_TRUE(dlg.Ended());
    EXPECT_EQ(dlg.ExitCode(), 1);
}

TEST_F(UnlockNowTest, ProgressWindowShowsTheBytesWritten) {
    unlocker::TProductInfo product;
    product.productName = "Tide Table";
    QWidget owner;
    unlocker::InstallDialogs dialogs(&owner, product);
    dialogs.OpenProgress();
    // A QPointer turns null when its object is deleted, so the last check of this test proves that
    // closing destroys the window and does not merely hide it.
    QPointer<unlocker::ProgDlg> progress = dialogs.Progress();
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isVisible());
    auto* text = Find<QLabel>(progress, "StatusText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    auto* bar = Find<QProgressBar>(progress, "ProgressBar");
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->accessibleName().isEmpty());
    EXPECT_EQ(bar->value(), 0);
    QTest::qWait(60);
    dialogs.ShowProgress(250, 1000);
    // The bar is checked against its own maximum, whatever that is: 250 of 1000 bytes is a
    // quarter.
    EXPECT_EQ(bar->value(), bar->maximum() / 4);
    dialogs.CloseProgress();
    EXPECT_FALSE(progress);
}

// Acts on the success box: the menu offer as `add`, then OK.
ModalDriver::Action AnswerMenuOffer(bool add, bool* offered) {
    // The action keeps the pointer, so the caller's flag must live until the box has been
    // answered. The tick is read before it is changed, to report how the box first appeared, and a
    // box without the offer reports false. OK comes last because it closes the box.
    return [add, offered](QWidget* box) {
        auto* check = box->findChild<QCheckBox*>(QStringLiteral("AddToMenuCheck"));
        *offered = check && check->isChecked();
        if (check) check->setChecked(add);
        support::PressButton(box, QMessageBox::Ok);
    };
}

TEST_F(UnlockNowTest, TheSuccessBoxAddsTheProductToTheMenuUnlessUnticked) {
    for (const bool add : {true, false}) {
        // The second pass must find nothing of the first. A "tides" left behind would bring the
        // box for a product already unlocked, and a menu entry left behind would look like one
        // made without the tick.
        for (const auto& e : fs::directory_iterator(here_)) fs::remove_all(e.path());
        fs::remove(unlocker::MenuEntryPath("TIDE-10"));
        fs::remove(unlocker::MenuIconPath("TIDE-10"));
        MainDlg dlg(Write(Product()), 8192);
        ASSERT_EQ(dlg.Initialise(), 0);
        dlg.show();
        bool offered = false;
        {
            ModalDriver driver;
            driver.Then(AnswerMenuOffer(add, &offered));
            QTest::mouseClick(Find<QPushButton>(&dlg, "UnlockNowBtn"), Qt::LeftButton);
            EXPECT_TRUE(driver.Done());
        }
        EXPECT_TRUE(offered) << "ticked at first";
        const fs::path entry = unlocker::MenuEntryPath("TIDE-10");
        EXPECT_EQ(fs::exists(entry), add);
        EXPECT_EQ(fs::exists(unlocker::MenuIconPath("TIDE-10")), add);
        const auto manifest = unlocker::ReadManifest(here_, "TIDE-10");
        ASSERT_TRUE(manifest);
        // The manifest names the menu entry only if one was made; otherwise the field is empty.
        EXPECT_EQ(manifest->menuEntry, add ? entry.string() : std::string());
        if (add) {
            const std::string text = support::ReadFileBytes(entry);
            // The line breaks on both sides make the search match a whole line, so the path must
            // stand in quotes with nothing after it.
            EXPECT_NE(text.find("\nExec=\"" + (here_ / "tides").string() + "\"\n"), std::string::npos) << text;
            EXPECT_NE(text.find("\nName=Tide Table\n"), std::string::npos) << text;
        }
        EXPECT_TRUE(dlg.Ended());
    }
}

TEST_F(UnlockNowTest, AnInstalledProductCanBeRemovedFromTheAlreadyUnlockedBox) {
    {
        MainDlg dlg(Write(Product()), 8192);
        ASSERT_EQ(dlg.Initialise(), 0);
        bool offered = false;
        ModalDriver driver;
        driver.Then(AnswerMenuOffer(true, &offered));
        Find<QPushButton>(&dlg, "UnlockNowBtn")->click();
        ASSERT_TRUE(driver.Done());
    }
    // Without this, the later check that the entry is gone would also pass if it had never been
    // made.
    ASSERT_TRUE(fs::exists(unlocker::MenuEntryPath("TIDE-10")));
    // Changed after the installation, the file no longer matches what was installed, so removing
    // the product has to keep it and name it in the report.
    support::WriteFileBytes(here_ / "README", "my own notes now");

    MainDlg dlg(Write(Product()), 8192);
    ASSERT_EQ(dlg.Initialise(), 0);
    dlg.show();
    SeenBox removed;
    QString first;
    ModalDriver driver;
    driver.Then([&first](QWidget* box) {
              // The text is taken before the button is pressed, since pressing it closes the box.
              first = support::MessageText(box);
              support::PressButton(box, QStringLiteral("&Remove"));
          })
        .Then(support::RecordAndPress(&removed));
    QTest::mouseClick(Find<QPushButton>(&dlg, "UnlockNowBtn"), Qt::LeftButton);
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(first.startsWith(QStringLiteral("Tide Table has already been unlocked!")));
    EXPECT_EQ(removed.text.toStdString(),
              "Tide Table was removed.\nThese were changed since it was installed, or hold files "
              "of yours, and are kept:\n" + (here_ / "README").string());
    EXPECT_FALSE(fs::exists(here_ / "tides"));
    EXPECT_EQ(support::ReadFileBytes(here_ / "README"), "my own notes now");
    EXPECT_FALSE(fs::exists(unlocker::MenuEntryPath("TIDE-10")));
    // The manifest goes even though README stays, so the folder no longer counts as holding an
    // installed product.
    EXPECT_FALSE(unlocker::HasManifest(here_, "TIDE-10"));
    EXPECT_TRUE(dlg.Ended());
}

TEST_F(UnlockNowTest, AFolderWithoutRoomBringsTheFolderChooserThenTheRunQuestion) {
    // A folder that has been removed takes no file, even from root.
    const fs::path gone = env_.Root() / "gone";
    const fs::path chosen = env_.Root() / "Apps";
    fs::create_directories(chosen);
    MainDlg dlg(Write(Product(payload::kRunAsk)), 8192);
    ASSERT_EQ(dlg.Initialise(), 0);
    // The folder is never created, so the first attempt to install there fails and the chooser
    // must open.
    dlg.SetInstallFolder(gone);
    dlg.show();
    QString title;
    SeenBox question, done;
    ModalDriver driver;
    driver.Then([&](QWidget* chooser) {
              title = chooser->windowTitle();
              auto* fd = qobject_cast<QFileDialog*>(chooser);
              EXPECT_TRUE(fd && fd->fileMode() == QFileDialog::Directory);
              support::ChooseFile(chooser, chosen);
          })
        .Then(support::RecordAndPress(&question, QMessageBox::No))
        .Then(support::RecordAndPress(&done));
    QTest::mouseClick(Find<QPushButton>(&dlg, "UnlockNowBtn"), Qt::LeftButton);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(title, QStringLiteral("Output drive full or read-only. Please choose another drive"));
    EXPECT_EQ(question.text, QStringLiteral("Would you like to run Tide Table now?"));
    // The path in the box is that of the folder picked in the chooser, not the one set at first.
    EXPECT_EQ(done.text, QStringLiteral("Tide Table was successfully unlocked!\nIt can be found in ") +
                             QString::fromStdString((chosen / "tides").string()));
    EXPECT_EQ(support::ReadFileBytes(chosen / "README"), "read me");
}

TEST_F(UnlockNowTest, TheReplaceQuestionDefaultsToNoWhichKeepsTheDialogAndWritesNothing) {
    // The file was there before any installation, so it belongs to the customer and may be
    // replaced only after a Yes.
    support::WriteFileBytes(here_ / "README", "the customer's notes");
    MainDlg dlg(Write(Product()), 8192);
    ASSERT_EQ(dlg.Initialise(), 0);
    dlg.show();
    QString text;
    bool noIsDefault = false;
    {
        ModalDriver driver;
        driver.Then([&](QWidget* box) {
            auto* question = qobject_cast<QMessageBox*>(box);
            text = support::MessageText(box);
            // The default is checked as a property here and then by what the Return key really
            // does on the next line.
            noIsDefault = question && question->defaultButton() == question->button(QMessageBox::No);
            QTest::keyClick(box, Qt::Key_Return);   // the default
        });
        QTest::mouseClick(Find<QPushButton>(&dlg, "UnlockNowBtn"), Qt::LeftButton);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(text, QStringLiteral("These files in %1 would be replaced:\nREADME\nReplace them?")
                        .arg(QString::fromStdString(here_.string())));
    EXPECT_TRUE(noIsDefault);
    // A No leaves the dialog open, which lets the second half of the test click the same button
    // again.
    EXPECT_FALSE(dlg.Ended());
    // Nothing stood in the way of this file, so its absence shows that the question comes before
    // the first write.
    EXPECT_FALSE(fs::exists(here_ / "tides"));
    EXPECT_EQ(support::ReadFileBytes(here_ / "README"), "the customer's notes");

    // Asked again, the customer says Yes.
    bool offered = false;
    ModalDriver driver;
    driver.Then([](QWidget* box) { support::PressButton(box, QMessageBox::Yes); })
        .Then(AnswerMenuOffer(false, &offered));
    QTest::mouseClick(Find<QPushButton>(&dlg, "UnlockNowBtn"), Qt::LeftButton);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(support::ReadFileBytes(here_ / "README"), "read me");
    EXPECT_TRUE(fs::exists(here_ / "tides"));
    EXPECT_TRUE(dlg.Ended());
}

TEST_F(UnlockNowTest, AFolderGivenOnTheCommandLineTakesTheProduct) {
    const fs::path target = env_.Root() / "chosen on the command line";
    fs::create_directories(target);
    MainDlg dlg(Write(Product()), 8192);
    ASSERT_EQ(dlg.Initialise(), 0);
    // The folder is set after the dialog is initialised and before the click, and takes the place
    // of the unlocker's own folder.
    dlg.SetInstallFolder(target);
    bool offered = false;
    ModalDriver driver;
    driver.Then(AnswerMenuOffer(false, &offered));
    Find<QPushButton>(&dlg, "UnlockNowBtn")->click();
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(support::ReadFileBytes(target / "README"), "read me");
    EXPECT_FALSE(fs::exists(here_ / "README"));
}

// Writes go slowly, so that the customer has time to press Cancel.
struct SlowSystem : unlocker::InstallSystem {
    // Only the timing differs: after 15 ms the call goes on to the real write, so the files on
    // disk are genuine.
    ssize_t Write(int handle, const char* data, std::size_t count) override {
        QTest::qSleep(15);
        return InstallSystem::Write(handle, data, count);
    }
};

TEST_F(UnlockNowTest, CancelStopsTheInstallationAndLeavesNothing) {
    PayloadSpec plan = Product();
    // Eight items of 1 MiB each need enough slowed writes for the poll below to find the window
    // while the installation is still running.
    for (int i = 0; i < 8; ++i)
        plan.items.push_back({false, "big" + std::to_string(i), std::string(std::size_t(1) << 20, 'b'), 0});
    // The items add 10 + 7 + 8 x 1048576 = 8388625 bytes to the size.
    for (const auto& item : plan.items) plan.installSize += std::uint32_t(item.data.size());
    // A file of the customer's that the product replaces, answered Yes: Cancel keeps it.
    const fs::path folder = env_.Root() / "downloads";
    fs::create_directories(folder);
    support::WriteFileBytes(folder / "README", "the customer's");
    payload::TInfile reader(Write(plan), 8192);
    ASSERT_TRUE(reader.Open());
    // Opening only proves that the file is readable; the installation is handed a closed reader.
    reader.Close();
    unlocker::TProductInfo product;
    product.productName = "Tide Table";
    QWidget owner;
    unlocker::InstallDialogs dialogs(&owner, product);
    SlowSystem system;
    // The customer presses Cancel once the window shows; a click anywhere else is not taken.
    bool sawCancel = false;
    // Declared after its parent, the button is destroyed first. In the other order the parent
    // would try to delete an object on the stack.
    QPushButton ownerButton(QStringLiteral("elsewhere"), &owner);
    bool otherClicked = false;
    QObject::connect(&ownerButton, &QPushButton::clicked, [&otherClicked] { otherClicked = true; });
    owner.show();
    QTimer poll;
    // The installation blocks this thread, so the timer fires only when the installation lets
    // events be handled. That is also the only way a press of Cancel can arrive.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        unlocker::ProgDlg* progress = dialogs.Progress();
        if (!progress || !progress->isVisible() || sawCancel) return;
        // This click is sent while the progress window is showing and must be swallowed, or the
        // customer could use the owner window in the middle of an installation.
        QTest::mouseClick(&ownerButton, Qt::LeftButton);
        // The flag is set before the press, so that a timer event handled during it does not press
        // a second time.
        sawCancel = true;
        QTest::mouseClick(Find<QPushButton>(progress, "CancelBtn"), Qt::LeftButton);
    });
    poll.start(5);
    ModalDriver driver;
    driver.Then([](QWidget* question) { support::PressButton(question, QMessageBox::Yes); });
    const unlocker::InstallResult result = unlocker::InstallProduct(reader, dialogs, system, folder);
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(otherClicked);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(dialogs.Progress(), nullptr);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>{"README"});
    EXPECT_EQ(support::ReadFileBytes(folder / "README"), "the customer's");
}

}  // namespace
