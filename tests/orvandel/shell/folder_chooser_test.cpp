/*
 * Drives a FolderChooser through its list and its path field with simulated keys, and checks which
 * folder is open, which line is merely highlighted and what a refused path says. The fixture makes
 * a small tree of folders, and the tests open a chooser of their own on it through Chooser().
 * Highlighting moves the list's current line while Folder() stays put until something is opened,
 * so the tests read the two separately. The last two tests turn to message box placement and to
 * completion lists, the latter on a plain dialog.
 */
#include "shell/gui/folder_chooser.h"

#include "platform/gui/completion_guard.h"
#include "platform/gui/message_box.h"
#include "support/gui_test.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using orvandel::FolderChooser;
using namespace support;

namespace {

class FolderChooserTest : public GuiTest {
protected:
    FolderChooserTest() {
        base_ = env_.Home() / "work";
        // The names come in pairs with the same first letter and mixed case. One letter is
        // therefore ambiguous, and the order relied on below (Alpha, archive, Beta, bravo, Mail,
        // Maps) holds only if sorting ignores case.
        for (const char* d : {"Alpha", "archive", "Beta", "bravo", "Mail", "Maps"})
            std::filesystem::create_directories(base_ / d);
        WriteFileBytes(base_ / "notes.txt", "not a folder");
    }

    // A chooser open on the base folder, shown and with the keyboard in its list.
    std::unique_ptr<FolderChooser> Chooser() {
        auto chooser = std::make_unique<FolderChooser>();
        chooser->resize(300, 300);
        chooser->SetFolder(QString::fromStdString(base_.string()));
        chooser->show();
        chooser->activateWindow();
        // A widget has the keyboard focus only while its window is active, so this wait must come
        // before FocusList(). EXPECT is used because gtest's ASSERT macros cannot return from a
        // function that has a result.
        EXPECT_TRUE(QTest::qWaitForWindowActive(chooser.get()));
        chooser->FocusList();
        EXPECT_TRUE(List(*chooser)->hasFocus());
        return chooser;
    }

    static QListWidget* List(const FolderChooser& c) { return Find<QListWidget>(&c, "DirectoryListBox1"); }
    static QLineEdit* PathField(const FolderChooser& c) { return Find<QLineEdit>(&c, "PathTE"); }

    // Gives an empty string when no line is current, which matches none of the expected names.
    static QString Highlighted(const FolderChooser& c) {
        const QListWidgetItem* item = List(c)->currentItem();
        return item ? item->text() : QString();
    }

    std::filesystem::path base_;
};

}  // namespace

TEST_F(FolderChooserTest, TypingANameHighlightsTheNextLineWithIt) {
    // From the open folder's line, which comes before its sub-folders; "|" is a pause, after
    // which typing starts a new search from the line below the highlighted one.
    const struct { const char* typed; const char* reached; } cases[] = {
        {"b", "Beta"},      // case does not count
        {"br", "bravo"},
        {"b|b", "bravo"},
        {"bb", "bravo"},    // the same letter again: the next line with it
        {"bbb", "Beta"},    // and round again
        {"Mail|m", "Maps"},
        {"ma", "Mail"},
        {"map", "Maps"},
        {"ar", "archive"},
        {"q", "work"},      // nothing starts so: the highlight stays on the open folder
    };
    for (const auto& c : cases) {
        // A new chooser for each case puts the highlight back on "work" and leaves no typed
        // letters over from the case before.
        auto chooser = Chooser();
        const QStringList runs = QString::fromLatin1(c.typed).split(QLatin1Char('|'));
        for (int i = 0; i < runs.size(); ++i) {
            // The pause has to outlast Qt's own type-ahead interval, read at run time because it
            // can be configured. In "Mail|m" the first run reaches Mail, and after the pause "m"
            // searches from the line below and finds Maps.
            if (i > 0) QTest::qWait(QApplication::keyboardInputInterval() + 50);
            QTest::keyClicks(List(*chooser), runs[i]);
        }
        EXPECT_EQ(Highlighted(*chooser), QString::fromLatin1(c.reached)) << c.typed;
        EXPECT_EQ(chooser->Folder().toStdString(), base_.string()) << c.typed << ": only highlighted";
    }
}

TEST_F(FolderChooserTest, OpeningAFolderStartsANewSearch) {
    // Gives Mail a sub-folder that "ar" can reach once Mail is open. If the letters were still
    // joined to "mai", nothing would match and the highlight would stay on Mail.
    std::filesystem::create_directories(base_ / "Mail" / "archive");
    auto chooser = Chooser();
    QListWidget* list = List(*chooser);
    QTest::keyClicks(list, QStringLiteral("mai"));
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClicks(list, QStringLiteral("ar"));  // at once, not "maiar"
    EXPECT_EQ(Highlighted(*chooser), QStringLiteral("archive"));
}

TEST_F(FolderChooserTest, TypeAheadThenEnterOpensTheFolder) {
    auto chooser = Chooser();
    // The spy is attached after Chooser() has set the base folder, so the count of 1 below belongs
    // to Enter alone.
    QSignalSpy opened(chooser.get(), &FolderChooser::FolderChanged);
    QTest::keyClicks(List(*chooser), QStringLiteral("mai"));
    QTest::keyClick(List(*chooser), Qt::Key_Return);
    EXPECT_EQ(chooser->Folder().toStdString(), (base_ / "Mail").string());
    EXPECT_EQ(PathField(*chooser)->text().toStdString(), (base_ / "Mail").string());
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(Highlighted(*chooser), QStringLiteral("Mail"));
}

TEST_F(FolderChooserTest, PathFieldOpensOnlyAFolder) {
    const std::string mail = (base_ / "Mail").string();
    const std::string file = (base_ / "notes.txt").string();
    // An empty "opens" means that the base folder must stay open, and an empty "says" that no
    // message box is expected.
    const struct { std::string typed; std::string opens; std::string says; } cases[] = {
        {mail, mail, ""},
        {mail + "/", mail, ""},
        {"~/work/Maps", (base_ / "Maps").string(), ""},
        {"Beta", (base_ / "Beta").string(), ""},  // from the open folder
        {(base_ / "gone").string(), "", "There is no folder " + (base_ / "gone").string() + "."},
        {file, "", file + " is not a folder."},
    };
    for (const auto& c : cases) {
        auto chooser = Chooser();
        QLineEdit* field = PathField(*chooser);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromStdString(c.typed));
        SeenBox box;
        {
            ModalDriver driver(c.says.empty() ? 300 : 5000);
            // The answer to the box is queued before Enter is sent, because a modal box holds up
            // keyClick until it is closed.
            if (!c.says.empty()) driver.Then(RecordAndPress(&box));
            QTest::keyClick(field, Qt::Key_Return);
        }
        EXPECT_EQ(box.text.toStdString(), c.says) << c.typed;
        EXPECT_EQ(chooser->Folder().toStdString(), c.opens.empty() ? base_.string() : c.opens) << c.typed;
        if (!c.says.empty()) {  // the text stays for mending
            EXPECT_EQ(field->text().toStdString(), c.typed) << c.typed;
        }
    }
}

TEST_F(FolderChooserTest, OkTakesWhatWasTouchedLast) {
    auto chooser = Chooser();
    QLineEdit* field = PathField(*chooser);
    field->selectAll();
    QTest::keyClicks(field, QString::fromStdString((base_ / "Maps").string()));
    // The list ends with Mail and Maps, so the last row but one is Mail. The path field still
    // names Maps at this point, yet the later move in the list must win.
    List(*chooser)->setCurrentRow(List(*chooser)->count() - 2);  // Mail
    EXPECT_TRUE(chooser->OpenChosen());
    EXPECT_EQ(chooser->Folder().toStdString(), (base_ / "Mail").string());

    // The same contest the other way round: the highlight goes to the top line first and the
    // typing comes after it, so the typed Maps must win.
    List(*chooser)->setCurrentRow(0);
    field->selectAll();
    QTest::keyClicks(field, QString::fromStdString((base_ / "Maps").string()));
    EXPECT_TRUE(chooser->OpenChosen());
    EXPECT_EQ(chooser->Folder().toStdString(), (base_ / "Maps").string());
}

TEST_F(FolderChooserTest, MessageBoxIsCentredOnItsWindow) {
    auto chooser = Chooser();
    // Moves the chooser towards the screen's corner, so that a box centred on the screen instead
    // of on its window would miss.
    chooser->move(40, 30);
    QPoint boxCentre;
    QWidget* owner = nullptr;
    ModalDriver driver;
    // Owner and position are read inside the step, while the box is still open.
    driver.Then([&](QWidget* m) {
        owner = m->parentWidget();
        boxCentre = m->frameGeometry().center();
        PressButton(m, QMessageBox::Ok);
    });
    // No parent is passed, so the box has to find the chooser as its owner by itself.
    platform::PlainMessage(QStringLiteral("Something to say"));
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(owner, chooser.get());
    // The limit is the horizontal and vertical offsets added together, which leaves a few pixels
    // for rounding.
    EXPECT_LE((boxCentre - chooser->frameGeometry().center()).manhattanLength(), 4);
}

TEST_F(FolderChooserTest, CompletionListNeverOutlivesItsField) {
    QDialog dialog;
    auto* field = new QLineEdit(&dialog);
    auto* other = new QLineEdit(&dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(field);
    layout->addWidget(other);
    field->setCompleter(new QCompleter(QStringList{QStringLiteral("reply.txt"), QStringLiteral("reply2.txt")}, field));
    platform::GuardCompletions(&dialog);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QAbstractItemView* popup = field->completer()->popup();

    const auto showList = [&] {
        field->setFocus();
        // The first round leaves "re" in the field. Without clearing it the second would type
        // "rere", which completes to nothing, and the list would never show.
        field->clear();
        QTest::keyClicks(field, QStringLiteral("re"));
        return WaitFor([&] { return popup->isVisible(); });
    };
    ASSERT_TRUE(showList());
    other->setFocus();  // the field loses the focus
    // Checked at once, without WaitFor: the list must be gone by the time setFocus() returns, and
    // likewise after hide() below.
    EXPECT_FALSE(popup->isVisible());

    ASSERT_TRUE(showList());
    dialog.hide();  // the dialog goes
    EXPECT_FALSE(popup->isVisible());
}
