/*
 * Checks the about box in three steps: the layout, texts and credits of a dialog that is built but
 * not opened, two modal runs of one dialog object, and openings from the main window's menu item
 * and logo. Widgets are looked up by name, so renaming one in the dialog breaks these tests. A
 * modal run holds up its caller, so the checks are handed to a ModalDriver beforehand and finish
 * by clicking OK, which ends the run.
 */
#include "about/gui/about_dlg.h"

#include "about/gui/credits_box.h"
#include "shell/gui/desk_app.h"
#include "shell/gui/main1.h"
#include "support/gui_test.h"

#include <QAction>
#include <QFrame>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using orvandel::TAboutDlg;
using orvandel::TCreditsBox;
using namespace testsupport;

namespace {

// Discards what the desk reports; a failed start still shows in the result of Start().
struct SilentUi : orvandel::DeskUi {
    void Message(const std::string&) override {}
    void ErrorBox(const std::string&) override {}
};

using AboutDlgTest = GuiTest;

}  // namespace

TEST_F(AboutDlgTest, LayoutTextsAndCreditsPanel) {
    TAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Tessaline Orvandel"));
    EXPECT_EQ(dlg.size(), QSize(536, 290));
    EXPECT_TRUE(dlg.font().bold());
    EXPECT_EQ(dlg.font().pixelSize(), 11);

    // Each place is x, y, width, height. The credits box lies 4 pixels inside Bevel2 on every
    // side: 320 + 4 = 324 and 201 - 8 = 193.
    const struct { const char* name; QRect place; } places[] = {
        {"Image1", {8, 8, 281, 273}},   {"Bevel1", {8, 8, 281, 273}},
        {"Bevel2", {320, 32, 201, 49}}, {"CreditsBox1", {324, 36, 193, 41}},
        {"OKBtn", {436, 249, 85, 29}},
    };
    for (const auto& p : places) {
        if (QWidget* w = Find(&dlg, p.name)) {
            EXPECT_EQ(w->geometry(), p.place) << p.name;
        }
    }
    EXPECT_EQ(Find(&dlg, "Label8")->pos(), QPoint(320, 12));
    EXPECT_EQ(Find(&dlg, "VersionST")->pos(), QPoint(384, 12));

    EXPECT_EQ(Find<QLabel>(&dlg, "Label8")->text(), QStringLiteral("Version:"));
    EXPECT_EQ(Find<QLabel>(&dlg, "VersionST")->text(), QStringLiteral("2.0"));
    EXPECT_EQ(Find(&dlg, "VersionST")->font().pixelSize(), 13);
    EXPECT_TRUE(Find(&dlg, "VersionST")->font().bold());
    EXPECT_EQ(Find<QPushButton>(&dlg, "OKBtn")->text(), QStringLiteral("&OK"));
    EXPECT_FALSE(Find<QPushButton>(&dlg, "OKBtn")->icon().isNull()) << "a button with a glyph";
    EXPECT_EQ(dlg.Artwork()->pixmap().size(), QSize(281, 273)) << "the artwork is in the resources";
    // The labels beside the credits keep between the panel and the button.
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5"}) {
        const QLabel* l = Find<QLabel>(&dlg, name);
        if (!l) continue;
        EXPECT_FALSE(l->text().isEmpty());
        // Bevel2 ends at 32 + 49 = 81 and OKBtn starts at 249. QRect's right() is the last column
        // inside, so 535 is the limit in a dialog 536 wide.
        EXPECT_GT(l->y(), 81);
        EXPECT_LT(l->geometry().bottom(), 249);
        EXPECT_LE(l->geometry().right(), 535) << l->text().toStdString();
    }

    TCreditsBox* credits = Find<TCreditsBox>(&dlg, "CreditsBox1");
    ASSERT_TRUE(credits);
    // A new credits box has no balls, a black background and white text, so these values come from
    // the dialog; red balls and an increment of 1 match the defaults.
    EXPECT_EQ(credits->NumberBalls(), 8);
    EXPECT_EQ(credits->Background(), QColor(192, 192, 192));
    EXPECT_EQ(credits->FontColor(), QColor(0, 0, 255));
    EXPECT_EQ(QFontInfo(credits->font()).pixelSize(), 12);
    EXPECT_EQ(credits->Ballcolor(), QColor(255, 0, 0));
    EXPECT_FALSE(credits->Started());
    EXPECT_EQ(credits->Increment(), 1);

    // Three groups: two empty lines between them, one after "Thanks to:".
    const QStringList lines = credits->Credits();
    const qsizetype engineering = lines.indexOf(QStringLiteral("Engineering"));
    const qsizetype thanks = lines.indexOf(QStringLiteral("Thanks to:"));
    // indexOf gives -1 for a missing heading, which fails here. The three bounds also keep every
    // index used below inside the list.
    ASSERT_GT(engineering, 3);
    ASSERT_GT(thanks, engineering + 3);
    ASSERT_GT(lines.size(), thanks + 2);
    EXPECT_EQ(lines.first(), QStringLiteral("Design"));
    const auto empty = [&](qsizetype i) { return lines.at(i).isEmpty(); };
    for (qsizetype heading : {engineering, thanks}) {
        EXPECT_TRUE(empty(heading - 1) && empty(heading - 2) && !empty(heading - 3)) << heading;
        EXPECT_FALSE(empty(heading + (heading == thanks ? 2 : 1)));
    }
    EXPECT_TRUE(empty(thanks + 1));
    EXPECT_FALSE(empty(lines.size() - 1));
}

TEST_F(AboutDlgTest, OpensCentredWithOkFocusedAndCreditsFromTheBottom) {
    TAboutDlg dlg;
    const TCreditsBox* credits = Find<TCreditsBox>(&dlg, "CreditsBox1");
    QPushButton* ok = Find<QPushButton>(&dlg, "OKBtn");
    // The second run shows that a reopened box starts its credits from the bottom again, though
    // the first run had scrolled them up.
    for (int run = 0; run < 2; ++run) {
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            EXPECT_EQ(modal, &dlg);
            ASSERT_TRUE(WaitFor([&] { return credits->Started(); }));
            // In a panel 41 high the scroll starts at 42 and drops by 1 a frame, so 40 allows for
            // two frames drawn before this check.
            EXPECT_GE(credits->ScrollY(), 40) << "starts just below the bottom edge";
            EXPECT_EQ(QApplication::focusWidget(), ok);
            const QPoint centre = dlg.screen()->geometry().center();
            EXPECT_LE((dlg.frameGeometry().center() - centre).manhattanLength(), 2);
            // The credits move while the box is open.
            EXPECT_TRUE(WaitFor([&] { return credits->ScrollY() < 38; }));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        EXPECT_EQ(dlg.exec(), QDialog::Accepted) << "run " << run;
        EXPECT_TRUE(driver.Done());
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_FALSE(credits->Started()) << "stopped while the box is closed";
    }
}

TEST_F(AboutDlgTest, MainWindowOpensTheBoxFromTheMenuAndTheLogo) {
    SilentUi ui;
    orvandel::DeskApp app(ui);
    ASSERT_TRUE(app.Start());
    orvandel::TMain1& main = *app.Main1();
    EXPECT_FALSE(main.findChild<TAboutDlg*>()) << "made on first use";
    app.Show();
    QAction* aboutItem = Find<QAction>(&main, "AboutOrvandel1");
    EXPECT_TRUE(aboutItem->isEnabled());

    int opened = 0;
    TAboutDlg* about = nullptr;
    const auto closeAbout = [&](QWidget* modal) {
        // The first opening remembers the box and the second is compared with it, so a dialog made
        // anew would fail.
        if (!about) about = Find<TAboutDlg>(&main, "AboutDlg");  // the one box, kept
        EXPECT_EQ(about->parentWidget(), &main);
        EXPECT_EQ(qobject_cast<TAboutDlg*>(modal), about);
        EXPECT_TRUE(modal->isModal());
        ++opened;
        QTest::mouseClick(Find<QPushButton>(about, "OKBtn"), Qt::LeftButton);
    };
    {
        ModalDriver driver;  // one per opening: the same box comes up again
        driver.Then(closeAbout);
        aboutItem->trigger();
    }
    {
        ModalDriver driver;
        driver.Then(closeAbout);
        QTest::mouseClick(Find(&main, "Logo"), Qt::LeftButton);
    }
    // Catches an opening whose callback never ran, as its own checks would then fail to report
    // anything.
    EXPECT_EQ(opened, 2);
}
