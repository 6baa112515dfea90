#include "shell/gui/install_dialogs.h"
#include "shell/product_info.h"

#include "support/unlocker_gui_test.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>

namespace fs = std::filesystem;
using namespace unlockertest;

namespace {

class UnlockNowTest : public UnlockerGuiTest {
protected:
    static PayloadSpec Product(std::uint16_t runOption = 0) {
        PayloadSpec s;
        s.productName = "Tide Table";
        s.priceText = "19.95";
        s.runOption = runOption;
        s.items = {{false, "tides", "#!/bin/sh\n", 0}, {false, "README", "read me", 0}};
        return s;
    }
    // The unlocker's own folder, where the product goes; it is started from another.
    const fs::path here_ = env_.Root();
    testsupport::WorkingFolder working_{env_.Root() / "started-from"};
};

TEST_F(UnlockNowTest, InstallsAsksAboutRunningReportsAndEnds) {
    MainDlg dlg(Write(Product(payload::kRunAsk)), 8192);
    ASSERT_EQ(dlg.Initialise(), 0);
    dlg.show();
    SeenBox question, done;
    ModalDriver driver;
    driver.Then(testsupport::RecordAndPress(&question, QMessageBox::No))
        .Then(testsupport::RecordAndPress(&done));
    auto* button = Find<QPushButton>(&dlg, "UnlockNowBtn");
    ASSERT_TRUE(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(question.caption, QStringLiteral("Run Options"));
    EXPECT_EQ(question.text, QStringLiteral("Would you like to run tides now?"));
    EXPECT_EQ(question.icon, QMessageBox::Question);
    EXPECT_EQ(done.caption, QStringLiteral("Unlocker Message"));
    EXPECT_EQ(done.text, QStringLiteral("Tide Table was successfully unlocked!\nIt can be found in ") +
                             QString::fromStdString((here_ / "tides").string()));
    EXPECT_EQ(done.icon, QMessageBox::Information);
    EXPECT_EQ(testsupport::ReadFileBytes(here_ / "README"), "read me");
    EXPECT_TRUE(fs::is_empty(env_.Root() / "started-from"));
    EXPECT_TRUE(dlg.Ended());
    EXPECT_EQ(dlg.ExitCode(), 0);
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
        fs::remove_all(here_ / "tides");
        if (c.existingFolder) fs::create_directory(here_ / "tides");
        else testsupport::WriteFileBytes(here_ / "tides", "installed before");
        MainDlg dlg(Write(Product()), 8192);
        ASSERT_EQ(dlg.Initialise(), 0);
        dlg.show();
        SeenBox first, sorry;
        {
            ModalDriver driver;
            driver.Then(testsupport::RecordAndPress(&first));
            if (c.sorry) driver.Then(testsupport::RecordAndPress(&sorry));
            QTest::mouseClick(Find<QPushButton>(&dlg, "UnlockNowBtn"), Qt::LeftButton);
            EXPECT_TRUE(driver.Done()) << c.first;
            EXPECT_EQ(driver.Handled(), c.sorry ? 2 : 1) << c.first;
        }
        EXPECT_TRUE(first.text.startsWith(QString::fromLatin1(c.first))) << first.text.toStdString();
        if (c.sorry) {
            EXPECT_EQ(sorry.caption, QStringLiteral("Unlocker Error"));
            EXPECT_EQ(sorry.text, QStringLiteral("Sorry, the Unlocking was not successful."));
            EXPECT_EQ(sorry.icon, QMessageBox::Warning);
        }
        EXPECT_FALSE(fs::exists(here_ / "README")) << c.first;
        EXPECT_TRUE(dlg.Ended());
        EXPECT_EQ(dlg.ExitCode(), 0);
    }
    EXPECT_TRUE(fs::is_directory(here_ / "tides"));
}

TEST_F(UnlockNowTest, DamagedDownloadIsToldThenTheUsualFailure) {
    PayloadSpec plan = Product();
    plan.checksum = true;
    std::string file = testsupport::BuildUnlocker(plan);
    file[file.find("read me")] = 'R';
    const auto path = env_.Root() / "unlocker";
    testsupport::WriteFileBytes(path, file);
    MainDlg dlg(path.string(), 8192);
    ASSERT_EQ(dlg.Initialise(), 0);
    dlg.show();
    SeenBox damaged, sorry;
    ModalDriver driver;
    driver.Then(testsupport::RecordAndPress(&damaged)).Then(testsupport::RecordAndPress(&sorry));
    QTest::mouseClick(Find<QPushButton>(&dlg, "UnlockNowBtn"), Qt::LeftButton);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(damaged.caption, QStringLiteral("Unlocker Error"));
    EXPECT_EQ(damaged.text, QStringLiteral("This unlocker is damaged: its contents are not what was "
                                           "packed. Please download it again."));
    EXPECT_EQ(damaged.icon, QMessageBox::Warning);
    EXPECT_EQ(sorry.text, QStringLiteral("Sorry, the Unlocking was not successful."));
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
    EXPECT_EQ(bar->value(), bar->maximum() / 4);
    dialogs.CloseProgress();
    EXPECT_FALSE(progress);
}

}  // namespace
