/*
 * Runs the preferences dialog modally on a Desk and a Catalogue and checks what each way of
 * closing it leaves behind. The dialog takes the settings over when it is shown, its controls
 * change only its own copy, and OKButton writes the data folder and boilerplate path back to
 * desk_.settings. The desk's data folder listeners then have the catalogue reopen its product
 * file, which the tests see through ProdFile(). CancelButton must leave settings and product file
 * as they were. Run() is the usual way through: it shows the dialog, acts on it and presses one
 * button.
 */
#include "shell/gui/prefs_dlg.h"
#include "testsupport/recording_desk_ui.h"

#include "catalogue/catalogue.h"
#include "shell/desk.h"
#include "shell/gui/folder_chooser.h"
#include "support/gui_test.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace support;

namespace {

using RecordingUi = testsupport::RecordingDeskUi;

class PrefsDlgTest : public GuiTest {
protected:
    PrefsDlgTest() : desk_(ui_), catalogue_(desk_) {
        // Ties the catalogue to the desk: when the desk calls its data folder listeners, the
        // product file is opened again from the folder then in the settings.
        desk_.dataFolderListeners.push_back([this] { catalogue_.OpenProductFile(); });
        data_ = env_.Home() / "data";
        std::filesystem::create_directories(data_ / "sub");
        // Load() comes before Data is set, so that nothing it reads can replace the test's folder.
        // Data is kept with a trailing separator, the form the checks after Save expect.
        desk_.settings.Load();
        desk_.settings.Data = data_.string() + "/";
        catalogue_.OpenProductFile();
        dlg_ = std::make_unique<orvandel::TPrefsDlg>(desk_);
    }

    // Shows the dialog, lets `act` work on it, then presses the button.
    void Run(const std::function<void(orvandel::TPrefsDlg&)>& act, const char* button) {
        ModalDriver driver;
        // The step is queued before exec(), which does not return until the dialog closes. The
        // work in `act` therefore runs inside the dialog's own event loop, with the dialog
        // visible.
        driver.Then([&](QWidget*) {
            act(*dlg_);
            QTest::mouseClick(Find<QPushButton>(dlg_.get(), button), Qt::LeftButton);
        });
        dlg_->exec();
    }

    QLineEdit* PathField() const { return Find<QLineEdit>(dlg_.get(), "PathTE"); }
    QListWidget* FolderList() const { return Find<QListWidget>(dlg_.get(), "DirectoryListBox1"); }

    // Finds a line by the full path kept in its UserRole data, since its text is just the folder's
    // name and may occur twice. When there is no such line the test is marked as failed and null
    // is returned.
    QListWidgetItem* Line(const std::string& path) {
        QListWidget* list = FolderList();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == QString::fromStdString(path))
                return list->item(i);
        ADD_FAILURE() << "no line for " << path;
        return nullptr;
    }

    // The order of these members matters: the desk is built on the recording interface, and the
    // catalogue and dialog on the desk. They are destroyed in reverse, so the dialog and catalogue
    // go before the desk they use.
    RecordingUi ui_;
    orvandel::Desk desk_;
    orvandel::Catalogue catalogue_;
    std::filesystem::path data_;
    std::unique_ptr<orvandel::TPrefsDlg> dlg_;
};

}  // namespace

TEST_F(PrefsDlgTest, LayoutAndControls) {
    EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(dlg_->size(), QSize(478, 347));
    EXPECT_FALSE(dlg_->windowFlags() & Qt::WindowCloseButtonHint);
    for (const char* name : {"Bevel1", "Label3", "PathTE", "DirectoryListBox1", "DriveComboBox1",
                             "EmailButton", "EmailFileTE", "OKButton", "CancelButton"})
        Find<QObject>(dlg_.get(), name);
    EXPECT_EQ(Find<QPushButton>(dlg_.get(), "OKButton")->text(), QStringLiteral("&Save"));
    EXPECT_EQ(Find<QPushButton>(dlg_.get(), "CancelButton")->text(), QStringLiteral("&Cancel"));
    // The data folder field is the folder chooser's path field: a folder can be typed there.
    QLineEdit* path = PathField();
    // The field belongs to the chooser named "Folders", not to the dialog directly, so typing a
    // path follows the chooser's rules.
    EXPECT_EQ(path->parent(), Find(dlg_.get(), "Folders"));
    EXPECT_FALSE(path->isReadOnly());
    EXPECT_EQ(path->accessibleName(), QStringLiteral("Data folder"));
    EXPECT_EQ(Find<QLabel>(dlg_.get(), "Label3")->buddy(), path);
    EXPECT_EQ(dlg_->OpenDialog()->objectName(), QStringLiteral("OpenDialog1"));
    EXPECT_EQ(dlg_->OpenDialog()->windowTitle(),
              QStringLiteral("Select a boilerplate file to include in email replies"));
    EXPECT_EQ(Find<QComboBox>(dlg_.get(), "DriveComboBox1")->itemText(0), QStringLiteral("/"));
}

TEST_F(PrefsDlgTest, EveryControlIsReachedByTabAndTheLabelledOnesByKey) {
    Run([&](orvandel::TPrefsDlg& d) {
        auto* drives = Find<QComboBox>(&d, "DriveComboBox1");
        // The chain starts after PathTE and ends with it, which shows that Tab comes full circle.
        QStringList chain = Names({"DirectoryListBox1", "EmailButton", "EmailFileTE", "OKButton",
                                   "CancelButton", "PathTE"});
        // The drive box is a Tab stop only when there is more than one drive to choose from; its
        // place is then right after the folder list.
        if (drives->count() > 1) chain.insert(1, QStringLiteral("DriveComboBox1"));
        EXPECT_EQ(TabChain(PathField(), int(chain.size())), chain);
        EXPECT_EQ(DuplicateAccessKeys(&d), QStringList());
        EXPECT_EQ(AccessKeys(&d).size(), 4);  // the folder, the boilerplate, Save and Cancel
        QTest::keyClick(&d, Qt::Key_D, Qt::AltModifier);
        EXPECT_TRUE(PathField()->hasFocus());
    }, "CancelButton");
}

TEST_F(PrefsDlgTest, ActivationShowsTheSettings) {
    // The dialog was built by the fixture before this value was set, so it can appear in the field
    // only if the settings are read again on showing.
    desk_.settings.email = "/Home/Reply.TXT";
    Run([&](orvandel::TPrefsDlg& d) {
        EXPECT_EQ(PathField()->text().toStdString(), data_.string());
        EXPECT_EQ(Find<QLineEdit>(&d, "EmailFileTE")->text(), QStringLiteral("/Home/Reply.TXT"));  // in its real case
    }, "CancelButton");
}

TEST_F(PrefsDlgTest, HighlightedFolderCountsOnSave) {
    orvandel::ProductRecord r;
    r.Code = "SUB01";
    // A single encoded record makes up the whole file, so the catalogue must count exactly one
    // product once it reads from "sub".
    support::WriteFileBytes(data_ / "sub" / "product.dat", std::string(r.Encode().data(), 1092));
    Run([&](orvandel::TPrefsDlg&) {
        FolderList()->setCurrentItem(Line((data_ / "sub").string()));
        EXPECT_EQ(PathField()->text().toStdString(), data_.string());  // only highlighted
    }, "OKButton");
    EXPECT_EQ(desk_.settings.Data, (data_ / "sub").string() + "/");
    EXPECT_EQ(catalogue_.ProductPath, (data_ / "sub" / "product.dat").string());
    EXPECT_EQ(catalogue_.ProdFile()->FileName(), catalogue_.ProductPath);
    // ASSERT stops the test here when the file is empty, before Items(0) is asked for a record
    // that is not there.
    ASSERT_EQ(catalogue_.ProdFile()->Count(), 1u);  // the catalogue now comes from the new folder
    EXPECT_EQ(catalogue_.ProdFile()->Items(0).Code, "SUB01");
}

TEST_F(PrefsDlgTest, DoubleClickOpensAndSaveReloadsEvenUnchanged) {
    Run([&](orvandel::TPrefsDlg&) {
        // Emits the signal itself, because whether one click or two activates a line depends on
        // the desktop style. The data folder lies on the path to "sub", so it still has a line to
        // go back by.
        emit FolderList()->itemActivated(Line((data_ / "sub").string()));
        EXPECT_EQ(PathField()->text().toStdString(), (data_ / "sub").string());
        emit FolderList()->itemActivated(Line(data_.string()));
    }, "OKButton");
    EXPECT_EQ(desk_.settings.Data, data_.string() + "/");
    // Another program changes product.dat; Save without changes sees it.
    orvandel::ProductRecord r;
    r.Code = "AB123";
    // A second TProdFile on the same path stands for the other program. The catalogue keeps its
    // count of 0 until Save makes it open the file again, even though the folder has not changed.
    orvandel::TProdFile other(catalogue_.ProductPath, desk_.settings, ui_);
    ASSERT_TRUE(other.Add(r));
    EXPECT_EQ(catalogue_.ProdFile()->Count(), 0u);
    Run([](orvandel::TPrefsDlg&) {}, "OKButton");
    EXPECT_EQ(catalogue_.ProdFile()->Count(), 1u);
}

TEST_F(PrefsDlgTest, RootFolderIsStoredWithOneSeparator) {
    Run([&](orvandel::TPrefsDlg&) {
        // The root already ends in a separator, so adding one as for other folders would store
        // "//".
        emit FolderList()->itemActivated(Line("/"));
    }, "OKButton");
    EXPECT_EQ(desk_.settings.Data, "/");
}

TEST_F(PrefsDlgTest, CancelAfterPickingABoilerplateChangesNothing) {
    const auto boiler = env_.Home() / "Reply.txt";
    support::WriteFileBytes(boiler, "Thanks\r\n");
    desk_.settings.email = "/old/path.txt";
    Run([&](orvandel::TPrefsDlg& d) {
        ModalDriver picker;
        // Queued from within the dialog's own step, because the click below opens a second modal
        // window and returns only when that one has closed.
        picker.Then([&](QWidget* m) { ChooseFile(m, boiler); });
        Find<QPushButton>(&d, "EmailButton")->click();
        EXPECT_TRUE(picker.Done());
        EXPECT_EQ(d.ChosenEmail().toStdString(), boiler.string());
        EXPECT_EQ(Find<QLineEdit>(&d, "EmailFileTE")->text(), QString::fromStdString(boiler.string()));
    }, "CancelButton");
    EXPECT_EQ(desk_.settings.email, "/old/path.txt");
    // The second run shows that the abandoned choice is forgotten when the dialog is shown again.
    // The unchanged pointer shows that Cancel did not have the product file reopened.
    const orvandel::TProdFile* before = catalogue_.ProdFile();
    Run([&](orvandel::TPrefsDlg& d) {
        EXPECT_EQ(Find<QLineEdit>(&d, "EmailFileTE")->text(), QStringLiteral("/old/path.txt"));
    }, "CancelButton");
    EXPECT_EQ(catalogue_.ProdFile(), before);
}

TEST_F(PrefsDlgTest, TheBoilerplateChooserStartsInItsFolderOrElseTheDataFolder) {
    std::filesystem::create_directories(env_.Home() / "replies");
    // With no boilerplate set the chooser starts in the data folder. Otherwise the folder of the
    // stored path counts, even though "ours.txt" itself is never created.
    const struct { std::string email; std::filesystem::path folder; } cases[] = {
        {"", data_},
        {(env_.Home() / "replies" / "ours.txt").string(), env_.Home() / "replies"},
    };
    for (const auto& c : cases) {
        desk_.settings.email = c.email;
        QString startedIn;
        Run([&](orvandel::TPrefsDlg& d) {
            ModalDriver picker;
            picker.Then([&](QWidget* m) {
                startedIn = static_cast<QFileDialog*>(m)->directory().absolutePath();
                // The chooser is dismissed once its folder is noted, so no file is chosen.
                static_cast<QDialog*>(m)->reject();
            });
            Find<QPushButton>(&d, "EmailButton")->click();
        }, "CancelButton");
        EXPECT_EQ(startedIn.toStdString(), c.folder.string()) << c.email;
    }
}

TEST_F(PrefsDlgTest, SavedBoilerplateKeepsItsCase) {
    const auto boiler = env_.Home() / "Reply.txt";
    support::WriteFileBytes(boiler, "Thanks\r\n");
    Run([&](orvandel::TPrefsDlg& d) {
        ModalDriver picker;
        picker.Then([&](QWidget* m) { ChooseFile(m, boiler); });
        Find<QPushButton>(&d, "EmailButton")->click();
    }, "OKButton");
    EXPECT_EQ(desk_.settings.email, boiler.string());
}

TEST_F(PrefsDlgTest, BoilerplateAReplyCannotCarryIsRefusedWhenChosen) {
    const auto boiler = env_.Home() / "Reply.txt";
    support::WriteFileBytes(boiler, "Thanks\n\nYour key \xE2\x9C\x93\n");
    desk_.settings.email = "/old/path.txt";
    SeenBox seen;
    Run([&](orvandel::TPrefsDlg& d) {
        ModalDriver box;
        box.Then(RecordAndPress(&seen));
        // ChooseEmail() is called directly, which leaves out the file chooser. A refusal shows a
        // box, returns false and keeps the earlier path in the field.
        EXPECT_FALSE(d.ChooseEmail(QString::fromStdString(boiler.string())));
        EXPECT_TRUE(box.Done());
        EXPECT_EQ(Find<QLineEdit>(&d, "EmailFileTE")->text(), QStringLiteral("/old/path.txt"));
        // Saved as Windows-1252, the same text is taken.
        support::WriteFileBytes(boiler, "Thanks\r\n\r\nDanke f\xFCr Ihre Bestellung\r\n");
        // The path is the same as before and only the bytes differ, so the file has to be read
        // afresh each time it is chosen.
        EXPECT_TRUE(d.ChooseEmail(QString::fromStdString(boiler.string())));
    }, "OKButton");
    EXPECT_EQ(seen.text.toStdString(),
              boiler.string() + " line 3 holds a character that a reply cannot carry: \u2713");
    EXPECT_EQ(desk_.settings.email, boiler.string());
}

TEST_F(PrefsDlgTest, EnterInTheFolderListOpensAndNeverSaves) {
    // Up, Up, Enter from the data folder: the folder two lines up opens, the dialog stays.
    const auto home = data_.parent_path();
    // Kept to show at the end that opening folders and then cancelling never had the product file
    // reopened.
    const orvandel::TProdFile* before = catalogue_.ProdFile();
    Run([&](orvandel::TPrefsDlg& d) {
        QListWidget* list = FolderList();
        EXPECT_TRUE(list->hasFocus());
        // The list shows the path from the root with the open folder highlighted, so one step up
        // is the home folder and the next its parent.
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        // Enter in a dialog normally presses its default button. The list and the path field must
        // keep the key to themselves, or choosing a folder would save and close.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(PathField()->text().toStdString(), home.parent_path().string());
        // Enter in the path field opens what it names, and does not save either.
        PathField()->setFocus();
        PathField()->selectAll();
        QTest::keyClicks(PathField(), QString::fromStdString(home.string()));
        QTest::keyClick(PathField(), Qt::Key_Enter);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Find<orvandel::FolderChooser>(&d, "Folders")->Folder().toStdString(), home.string());
    }, "CancelButton");
    EXPECT_EQ(desk_.settings.Data, data_.string() + "/");
    EXPECT_EQ(catalogue_.ProdFile(), before);
    // Folders that were merely opened on the way must not be left with a product.dat in them.
    EXPECT_FALSE(std::filesystem::exists(home / "product.dat"));
    EXPECT_FALSE(std::filesystem::exists(home.parent_path() / "product.dat"));
}

TEST_F(PrefsDlgTest, SaveTakesATypedFolderAndStaysOnAMissingOne) {
    SeenBox box;
    Run([&](orvandel::TPrefsDlg& d) {
        PathField()->setFocus();
        PathField()->selectAll();
        QTest::keyClicks(PathField(), QString::fromStdString((data_ / "gone").string()));
        ModalDriver driver;
        driver.Then(RecordAndPress(&box));
        // Save is pressed inside the step, so a refusal can be seen while the dialog is still
        // open. Run() presses it a second time after the path has been replaced with one that
        // exists.
        Find<QPushButton>(&d, "OKButton")->click();  // the path names no folder: said so, nothing saved
        EXPECT_TRUE(driver.Done());
        EXPECT_TRUE(d.isVisible());
        PathField()->selectAll();
        QTest::keyClicks(PathField(), QString::fromStdString((data_ / "sub").string()));
    }, "OKButton");  // typed, not yet opened with Enter: Save takes it
    EXPECT_EQ(box.text.toStdString(), "There is no folder " + (data_ / "gone").string() + ".");
    EXPECT_EQ(desk_.settings.Data, (data_ / "sub").string() + "/");
}

TEST(BoilerplateFolder, IsThePathUpToItsLastSeparator) {
    EXPECT_EQ(orvandel::BoilerplateFolder(QStringLiteral("/a/b/c.txt")), QStringLiteral("/a/b"));
    // For a file directly under the root the separator itself has to be kept, or the folder would
    // come out empty. An empty result is left for a path that is itself empty.
    EXPECT_EQ(orvandel::BoilerplateFolder(QStringLiteral("/c.txt")), QStringLiteral("/"));
    EXPECT_EQ(orvandel::BoilerplateFolder(QString()), QString());
}
