/*
 * Runs the whole desk in one process, from Start to Finish, and checks what the user and the next
 * start would find. Start takes the locks, reads the settings and makes the main window; Show
 * brings it up and the catalogue is read after that; Finish writes the settings. Tests that need a
 * second desk either let the first one go out of scope or keep it alive on purpose to see the
 * second refused. Messages and errors go to a recording UI, so nothing waits for a click.
 */
#include "shell/gui/desk_app.h"
#include "testsupport/recording_desk_ui.h"

#include "catalogue/catalogue.h"
#include "email/gui/email_commands.h"
#include "platform/instance_lock.h"
#include "platform/module.h"
#include "shell/default_boilerplate.h"
#include "shell/gui/main1.h"
#include "shell/gui/prefs_dlg.h"
#include "support/gui_test.h"

#include <QAction>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

using namespace support;

namespace {

using RecordingUi = testsupport::RecordingDeskUi;

// Tests share one recorder for all the desks they make, so an expected message list covers every
// desk in the test.
class DeskAppTest : public GuiTest {
protected:
    std::filesystem::path Ini() const { return env_.Config() / "orvandel.ini"; }
    RecordingUi ui_;
};

}  // namespace

TEST_F(DeskAppTest, FirstStartOpensAtDefaultPlaceAndSavesFiveKeys) {
    {
        // The inner block destroys the first desk before the next one starts. While it lived, the
        // second Start would be refused.
        orvandel::DeskApp app(ui_);
        ASSERT_TRUE(app.Start());
        EXPECT_TRUE(ui_.messages.empty());
        // 300 from the left, 110 from the top, as far as the test's screen has room for it.
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize outer = app.Main1()->frameGeometry().size();
        // QRect::right() is the last pixel inside, hence the added 1. On an area 800 wide starting
        // at 0, a frame 550 wide can begin at 250 at most, so 250 is expected and not 300.
        EXPECT_EQ(app.Main1()->pos(), QPoint(std::min(300, avail.right() + 1 - outer.width()),
                                             std::min(110, avail.bottom() + 1 - outer.height())));
        EXPECT_FALSE(app.Products().ProdFile()) << "read once the window is up";
        app.Show();
        // The catalogue is opened from the event loop, so the macro lets events run until it is
        // there.
        QTRY_VERIFY(app.Products().ProdFile());
        EXPECT_EQ(app.Products().ProductPath, env_.Data().string() + "/orvandel/product.dat");
        EXPECT_TRUE(std::filesystem::exists(app.Products().ProductPath));
        EXPECT_FALSE(std::filesystem::exists(Ini()));  // written only at the end
        app.Show();
        app.Main1()->move(120, 90);
        // The exit command takes the window off the screen; the file is written by Finish, which
        // has to follow.
        Find<QAction>(app.Main1(), "ExitCommand")->trigger();
        EXPECT_FALSE(app.Main1()->isVisible());
        app.Finish();
    }
    const std::string ini = ReadFileBytes(Ini());
    EXPECT_NE(ini.find("MainTop=90\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("MainLeft=120\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Sort=1\r\n"), std::string::npos) << ini;

    orvandel::DeskApp again(ui_);
    ASSERT_TRUE(again.Start());
    // The position comes back from the file, since the second desk shares nothing else with the
    // first but the recorder.
    EXPECT_EQ(again.Main1()->pos(), QPoint(120, 90));
}

TEST_F(DeskAppTest, TheDeskComesWithABoilerplateWrittenOnce) {
    std::filesystem::path reply;
    {
        orvandel::DeskApp app(ui_);
        ASSERT_TRUE(app.Start());
        reply = app.State().settings.Data + "reply.txt";  // in the data folder, wherever that is
        EXPECT_EQ(app.State().settings.email, reply.string());
        EXPECT_EQ(ReadFileBytes(reply), std::string(orvandel::kDefaultBoilerplate));
        app.Finish();
    }
    // The chosen path is saved with the settings, so the next start finds the boilerplate already
    // selected.
    EXPECT_NE(ReadFileBytes(Ini()).find("email=" + reply.string() + "\r\n"), std::string::npos);
    // The publisher's own words in it survive the next start.
    WriteFileBytes(reply, "Ours.\r\n");
    orvandel::DeskApp again(ui_);
    ASSERT_TRUE(again.Start());
    EXPECT_EQ(again.State().settings.email, reply.string());
    EXPECT_EQ(ReadFileBytes(reply), "Ours.\r\n");
}

TEST_F(DeskAppTest, AnUnreadableCatalogueIsShownAndTheDeskStartsWithoutIt) {
    // The process's own memory opens but fails to read at offset 0 with an I/O error.
    std::filesystem::create_directories(env_.Data() / "orvandel");
    // Linking to this special file gives a read error even when the tests run as root, which
    // removing read permission would not.
    std::filesystem::create_symlink("/proc/self/mem", env_.Data() / "orvandel" / "product.dat");
    orvandel::DeskApp app(ui_);
    ASSERT_TRUE(app.Start());
    app.Show();
    QTRY_VERIFY(app.Products().ProdFile());
    // One error and no more: the failed read is reported a single time, and the desk goes on with
    // an empty catalogue in place of a missing one.
    ASSERT_EQ(ui_.errors.size(), 1u);
    EXPECT_EQ(ui_.errors[0].rfind("Cannot read " + app.Products().ProductPath + ": ", 0), 0u) << ui_.errors[0];
    ASSERT_TRUE(app.Products().ProdFile());
    EXPECT_EQ(app.Products().ProdFile()->Count(), 0u);
}

TEST_F(DeskAppTest, StoredPlaceFallsBackPerCoordinate) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    orvandel::Desk probeDesk(ui_);
    // A throwaway main window is built just to measure its frame, because the limit depends on the
    // window's real size.
    const QSize outer = orvandel::TMain1(probeDesk).frameGeometry().size();
    // A window whose bottom edge meets the screen's edge exactly no longer counts as fitting. With
    // a screen 600 high and a frame 300 high, a stored top of 300 is refused and becomes 110,
    // while the stored left of 50 is kept.
    const int exactTop = screen.height() - outer.height();  // bottom edge on the screen's edge
    WriteFileBytes(Ini(), "[Prefs]\r\nMainTop=" + std::to_string(exactTop) + "\r\nMainLeft=50\r\n");
    orvandel::DeskApp app(ui_);
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(app.Main1()->pos(), QPoint(50, 110));
}

// A second copy brings the running one's main window forward and ends, touching nothing.
TEST_F(DeskAppTest, SecondCopyBringsTheRunningOneForward) {
    orvandel::DeskApp first(ui_);
    ASSERT_TRUE(first.Start());
    first.Show();
    // Another window takes the focus first; otherwise the main window would be active already and
    // the test would prove nothing.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &other; }));
    // A missing file is compared as an empty text, so the check below holds whether or not the
    // first desk has written one by now.
    const std::string ini = std::filesystem::exists(Ini()) ? ReadFileBytes(Ini()) : "";

    orvandel::DeskApp second(ui_);
    EXPECT_FALSE(second.Start());
    // A refused Start makes no main window, so callers must not use the pointer after a false
    // result.
    EXPECT_FALSE(second.Main1());
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == first.Main1(); }));
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front();
    EXPECT_EQ(std::filesystem::exists(Ini()) ? ReadFileBytes(Ini()) : "", ini);
}

// When the running copy cannot be reached, the second says it runs.
TEST_F(DeskAppTest, SecondCopyIsRefusedAndTouchesNothing) {
    WriteFileBytes(Ini(), "[Prefs]\r\nSort=2\r\n");
    // The test holds the desk's lock itself, so there is a running copy as far as the lock goes
    // but no window to bring forward.
    auto lock = platform::InstanceLock::Acquire("orvandel");
    ASSERT_TRUE(lock);
    // The lock file names no process (one of an older desk, say).
    WriteFileBytes(env_.Runtime() / "orvandel.lock", "");
    orvandel::DeskApp second(ui_);
    EXPECT_FALSE(second.Start());
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"Tessaline Orvandel is already running!"});
    EXPECT_FALSE(second.Main1());
    EXPECT_EQ(ReadFileBytes(Ini()), "[Prefs]\r\nSort=2\r\n");
    // Neither folder may appear: the refusal has to come before the desk creates anything.
    EXPECT_FALSE(std::filesystem::exists(env_.Data() / "orvandel"));
    EXPECT_FALSE(std::filesystem::exists(env_.Config() / "orvandel"));
}

// The session's end (SIGTERM, SIGHUP) and Ctrl+C (SIGINT) end the desk as File > Exit does:
// the window's place and the preferences are written, also from inside a modal dialog.
TEST_F(DeskAppTest, EndSignalsWriteTheSettings) {
    const struct { int signal; bool inDialog; } cases[] = {
        {SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGTERM, true},
    };
    int left = 100;
    for (const auto& c : cases) {
        // Without the file of the round before, what is read after Run can only come from this
        // round.
        std::filesystem::remove(Ini());
        orvandel::DeskApp app(ui_);
        // Each round uses its own position, 110 to 140, so a value left over from another signal
        // would not match.
        left += 10;
        // A timer of zero fires once Run has its event loop going. The references it captures stay
        // valid because Run returns within the same round.
        QTimer::singleShot(0, [&] {
            app.Main1()->move(left, 80);
            app.State().settings.Sort = 2;
            if (!c.inDialog) {
                ::kill(::getpid(), c.signal);
                return;
            }
            // The timer is set before the dialog opens, because PreferencesClick does not return
            // while the dialog is up. The signal then arrives inside the dialog's own event loop
            // and must end both loops.
            QTimer::singleShot(50, [&] { ::kill(::getpid(), c.signal); });
            app.Main1()->PreferencesClick();
        });
        // Ending by signal counts as a normal end, so the result is 0.
        EXPECT_EQ(app.Run(), 0);
        const std::string ini = std::filesystem::exists(Ini()) ? ReadFileBytes(Ini()) : "";
        EXPECT_NE(ini.find("MainLeft=" + std::to_string(left) + "\r\n"), std::string::npos)
            << c.signal << " " << ini;
        EXPECT_NE(ini.find("Sort=2\r\n"), std::string::npos) << c.signal << " " << ini;
    }
}

// Two logins of one user (two runtime folders) or two machines on a shared folder: the
// data folder's own lock keeps the second desk off the same product.dat.
TEST_F(DeskAppTest, SecondDeskOnTheSameDataFolderIsRefused) {
    // The path is stored without its trailing slash; the refusal below shows it with one, as the
    // desk uses it.
    const std::string data = (env_.Home() / "shared-data").string();
    WriteFileBytes(Ini(), "[Prefs]\r\nData=" + data + "\r\n");
    orvandel::DeskApp first(ui_);
    ASSERT_TRUE(first.Start());
    // With a runtime folder of its own, the second desk does not meet the first one's instance
    // lock. That leaves the lock in the data folder as the reason for the refusal.
    const std::filesystem::path otherRuntime = env_.Root() / "other-login";
    std::filesystem::create_directories(otherRuntime);
    ::setenv("XDG_RUNTIME_DIR", otherRuntime.c_str(), 1);
    orvandel::DeskApp second(ui_);
    EXPECT_FALSE(second.Start());
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"Tessaline Orvandel is already running!\n"
                                                     "Another desk uses the data folder " + data + "/."});
    ::setenv("XDG_RUNTIME_DIR", env_.Runtime().c_str(), 1);
}

TEST_F(DeskAppTest, ClosingBySystemMenuRecordsThePlace) {
    orvandel::DeskApp app(ui_);
    ASSERT_TRUE(app.Start());
    app.Show();
    app.Main1()->move(140, 70);
    // Closing the window records its place in the settings in memory at once, before Finish is
    // called.
    app.Main1()->close();
    EXPECT_EQ(app.State().settings.MainTop, 70);
    EXPECT_EQ(app.State().settings.MainLeft, 140);
}

TEST_F(DeskAppTest, MainWindowHasItsMenuAndFixedClientArea) {
    orvandel::DeskApp app(ui_);
    ASSERT_TRUE(app.Start());
    orvandel::TMain1& w = *app.Main1();
    const auto item = [&w](const char* name) { return Find<QAction>(&w, name); };
    const auto menu = [&w](const char* name) { return Find<QMenu>(&w, name); };
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tessaline Orvandel"));
    EXPECT_EQ(w.centralWidget()->size(), QSize(542, 262));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Find(&w, "Logo")->pos(), QPoint(8, 12));
    EXPECT_EQ(Find(&w, "Logo")->size(), QSize(367, 69));

    // Submenus are checked through their menuAction, which carries the caption and stands for them
    // in the File menu. An empty key means that the entry must have no shortcut.
    const struct { QAction* action; const char* caption; QKeySequence key; } items[] = {
        {item("ImportOrders"), "&Import Email Orders...", {}},
        {menu("Decode")->menuAction(), "Decode &Email Orders...", {}},
        {item("M_FileDecode"), "&File...", {}},
        {item("M_DirDecode"), "&Directory...", {}},
        {menu("Reply")->menuAction(), "&Reply to Email Orders...", {}},
        {item("M_FileReply"), "&File...", {}},
        {item("M_DirReply"), "&Directory...", {}},
        {item("Products"), "Pro&ducts...", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {item("Sales"), "&Sales...", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {item("Preferences"), "&Preferences...", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {item("CardKeys"), "Card &Keys...", {}},
        {item("FetchOrders"), "&Fetch Orders from Server...", {}},
        {item("MailAccount"), "&Mail Account...", {}},
        {item("ExitCommand"), "E&xit", {}},
        {item("AboutOrvandel1"), "About Orvandel", {}},
    };
    for (const auto& i : items) {
        EXPECT_EQ(i.action->text(), QString::fromLatin1(i.caption));
        EXPECT_EQ(i.action->shortcut(), i.key) << i.caption;
    }
    const QList<QAction*> file = menu("FileMenu")->actions();
    // Ten entries and two separators. The size is asserted first because the indexes below would
    // run past a shorter list.
    ASSERT_EQ(file.size(), 12);
    EXPECT_EQ(file[0], item("ImportOrders"));
    EXPECT_EQ(file[1], item("FetchOrders"));
    EXPECT_EQ(file[2], menu("Decode")->menuAction());
    EXPECT_EQ(file[3], menu("Reply")->menuAction());
    EXPECT_TRUE(file[4]->isSeparator());
    EXPECT_EQ(file[5], item("Products"));
    EXPECT_EQ(file[6], item("Sales"));
    EXPECT_EQ(file[7], item("Preferences"));
    EXPECT_EQ(file[8], item("CardKeys"));
    EXPECT_EQ(file[9], item("MailAccount"));
    EXPECT_TRUE(file[10]->isSeparator());
    EXPECT_EQ(file[11], item("ExitCommand"));
    EXPECT_EQ(w.menuBar()->actions().at(0)->text(), QStringLiteral("&File"));
    EXPECT_EQ(w.menuBar()->actions().at(1)->text(), QStringLiteral("&Help"));
    // Asking for the dialog creates it, so this also covers the title it gets on first use.
    EXPECT_EQ(app.EmailFeature()->EmailDialog()->windowTitle(), QStringLiteral("Select a file containing an Email order"));
}

// The print dialog (with the print system's client behind it), the file dialogs and the
// about box's picture wait for their first use, and that one is kept from then on.
TEST_F(DeskAppTest, CommonDialogsAndArtworkAreMadeOnFirstUseAndKept) {
    orvandel::DeskApp app(ui_);
    ASSERT_TRUE(app.Start());
    orvandel::TMain1& w = *app.Main1();
    // findChildren searches the whole tree below the window, so a dialog made early would be found
    // however deep it sits.
    EXPECT_TRUE(w.findChildren<QPrintDialog*>().isEmpty());
    EXPECT_TRUE(w.findChildren<QFileDialog*>().isEmpty()) << "no file dialog, the boilerplate's neither";
    EXPECT_FALSE(w.findChild<QWidget*>(QStringLiteral("AboutDlg"))) << "the about box, picture and all";
    EXPECT_FALSE(w.findChild<QWidget*>(QStringLiteral("PrefsDlg")));
    EXPECT_FALSE(w.findChild<QWidget*>(QStringLiteral("EmailStats")));
    EXPECT_FALSE(w.findChild<QWidget*>(QStringLiteral("ProdWindow")));

    orvandel::EmailCommands& email = *app.EmailFeature();
    // The print dialog comes from a module loaded at run time. The folder of the test's module
    // must be set before the first request and is put back right after, so that later loads are
    // not affected.
    platform::SetModuleFolderForTests(std::filesystem::path(KIT_TEST_PRINT_MODULE).parent_path());
    QDialog* print = email.PrintDialog();
    platform::SetModuleFolderForTests({});
    ASSERT_TRUE(qobject_cast<QPrintDialog*>(print));
    QFileDialog* file = email.EmailDialog();
    // Asking again must give the same object, and the counts below show that no second one was
    // made on the side.
    EXPECT_EQ(email.PrintDialog(), print);
    EXPECT_EQ(email.EmailDialog(), file);
    EXPECT_EQ(w.findChildren<QPrintDialog*>().size(), 1);
    EXPECT_EQ(w.findChildren<QFileDialog*>(QStringLiteral("EmailDlg")).size(), 1);
    EXPECT_EQ(print->objectName(), QStringLiteral("PrintDialog1"));
    // With the main window as parent, Qt deletes the dialogs along with it, so callers must not.
    EXPECT_EQ(print->parent(), &w);
    EXPECT_EQ(file->parent(), &w);
}

TEST_F(DeskAppTest, PreferencesItemShowsTheDialogModally) {
    orvandel::DeskApp app(ui_);
    ASSERT_TRUE(app.Start());
    app.Show();
    ModalDriver driver;
    QString caption;
    // The step is queued before the menu item is triggered, because trigger returns only when the
    // dialog has been closed. Pressing Cancel is what lets the test go on.
    driver.Then([&](QWidget* m) {
        caption = m->windowTitle();
        PressButton(m, QStringLiteral("&Cancel"));
    });
    Find<QAction>(app.Main1(), "Preferences")->trigger();
    EXPECT_EQ(caption, QStringLiteral("Preferences"));
    EXPECT_TRUE(driver.Done());
}
