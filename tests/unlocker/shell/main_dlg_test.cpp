/*
 * Checks the unlocker's main window, its logo picture and its progress window by what they show
 * and return. Most tests start from one sound payload description, change a field or two, write it
 * to a file and open a dialog on it with a text bound; Initialise must then give 0 before the
 * widgets are looked at. Where a message box or the event loop would block the test, the answering
 * step is queued before the blocking call. The last stretch goes through RunUnlocker, which builds
 * the window itself and hands back the exit code.
 */
#include "shell/gui/logo_image.h"
#include "shell/gui/prog_dlg.h"
#include "shell/gui/unlocker_app.h"

#include "platform/instance_lock.h"

#include "support/unlocker_gui_test.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace unlockertest;

namespace {

class MainDlgTest : public UnlockerGuiTest {
protected:
    // A sound payload that Initialise accepts; tests change their own copy. Email ordering is set
    // so that the Unlock Later button exists, and the text has a CR LF pair, which the edit must
    // give back as one line break.
    static PayloadSpec Product() {
        PayloadSpec s;
        s.productName = "Tide Table";
        s.priceText = "19.95";
        s.orderMethods = payload::kOrderByEmail;
        s.text = "First line\r\nSecond line";
        return s;
    }
    // A logo of one colour: the single table entry (blue 0, green 255, red 128).
    static std::string OneColourLogo(int w, int h) {
        return testsupport::MakeBitmap({.width = w, .height = h, .bitsPerPixel = 8, .clrUsed = 1});
    }
};

// qRgb takes red, green, blue, while a bitmap's colour table stores blue first, so the entry (0,
// 255, 128) is written here in reverse.
const QRgb kLogoColour = qRgb(128, 255, 0);

}  // namespace

TEST_F(MainDlgTest, ShowsTheProduct) {
    MainDlg dlg(Write(Product()), 1024);
    ASSERT_EQ(dlg.Initialise(), 0);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Unlock Tide Table for just $19.95"));
    EXPECT_EQ(dlg.size(), QSize(558, 376));
    auto* text = Find<QPlainTextEdit>(&dlg, "DescriptionEdit");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("First line\nSecond line"));
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->font().bold());
    EXPECT_EQ(text->geometry(), QRect(16, 20, 356, 296));
    const struct { const char* name; const char* text; QRect at; bool enabled; } buttons[] = {
        {"UnlockNowBtn", "Unlock &Now...", {394, 190, 144, 28}, true},
        {"UnlockLaterBtn", "Unlock &Later...", {394, 228, 144, 28}, true},
        {"HelpBtn", "&Help", {394, 292, 144, 28}, true},
        {"QuitBtn", "&Quit", {394, 330, 144, 28}, true},
    };
    for (const auto& b : buttons) {
        auto* button = Find<QPushButton>(&dlg, b.name);
        ASSERT_TRUE(button) << b.name;
        EXPECT_EQ(button->text(), QString::fromLatin1(b.text));
        EXPECT_EQ(button->geometry(), b.at) << b.name;
        EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
    }
    // Enter on a fresh window therefore quits rather than starting an unlock.
    EXPECT_TRUE(Find<QPushButton>(&dlg, "QuitBtn")->isDefault());
}

TEST_F(MainDlgTest, CaptionOfAFreeProduct) {
    PayloadSpec s = Product();
    // The leading space is deliberate: the caption must turn to "for free!" although the text is
    // not exactly "0.00".
    s.priceText = " 0.00";
    MainDlg dlg(Write(s), 1024);
    ASSERT_EQ(dlg.Initialise(), 0);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Unlock Tide Table for free!"));
}

TEST_F(MainDlgTest, UnlockLaterOnlyWithFaxOrEmail) {
    const struct { std::uint16_t methods; bool shown; } cases[] = {
        {0, false}, {payload::kOrderByPhone, false}, {payload::kOrderByFax, true},
        {payload::kOrderByEmail, true}, {7, true},
    };
    for (const auto& c : cases) {
        PayloadSpec s = Product();
        s.orderMethods = c.methods;
        MainDlg dlg(Write(s), 1024);
        ASSERT_EQ(dlg.Initialise(), 0);
        // Without fax or email the button must be absent, not merely disabled, so a null result is
        // a valid outcome here.
        EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("UnlockLaterBtn")) != nullptr, c.shown)
            << c.methods;
    }
}

TEST_F(MainDlgTest, DamagedPayloadShowsItsMessageAndEndsWithOne) {
    const std::string bad = "Unlocker is corrupted. ";
    // The text's ending zero counts towards the bound: 1024 characters make 1025 bytes, one too
    // many for 1024, and 8192 make 8193.
    const struct Case {
        const char* what;
        std::int32_t maxText;
        std::function<void(PayloadSpec&)> damage;
        std::string message;
    } cases[] = {
        {"zero trailer", 8192, [](PayloadSpec& s) { s.trailer = 0; }, bad + "Header is bad."},
        {"length past the file", 8192, [](PayloadSpec& s) { s.trailer = 0xFFFFFFFF; }, bad + "Cannot find data."},
        {"header short", 8192, [](PayloadSpec& s) { s.trailer = 476 + 4; }, bad + "Header is bad."},
        {"textSize 0", 8192, [](PayloadSpec& s) { s.textSize = 0; }, bad + "Text size is bad."},
        {"textSize negative", 8192, [](PayloadSpec& s) { s.textSize = -7; }, bad + "Text size is bad."},
        {"1025 in 1024", 1024, [](PayloadSpec& s) { s.text = std::string(1024, 'x'); }, bad + "Text size is bad."},
        {"8193 in 8192", 8192, [](PayloadSpec& s) { s.text = std::string(8192, 'x'); }, bad + "Text size is bad."},
        {"logo seek", 8192,
         [](PayloadSpec& s) {
             s.logo = testsupport::MakeBitmap({});
             // A negative size moves the logo's place backwards. The sum covers the image, 477
             // bytes, and the text with its zero; for the 23 characters of Product() that is the
             // image size plus 501.
             s.extraSize = -static_cast<std::int32_t>(s.image.size() + 477 + s.text.size() + 1);
         },
         bad + "Cannot load logo."},
    };
    for (const Case& c : cases) {
        PayloadSpec s = Product();
        c.damage(s);
        MainDlg dlg(Write(s), c.maxText);
        SeenBox seen;
        ModalDriver driver;
        // Must come before Initialise, which does not return until its message box has been
        // answered.
        driver.Then(testsupport::RecordAndPress(&seen));
        EXPECT_EQ(dlg.Initialise(), 1) << c.what;
        EXPECT_EQ(seen.text.toStdString(), c.message) << c.what;
        EXPECT_EQ(seen.caption, QStringLiteral("Error")) << c.what;
        EXPECT_EQ(seen.icon, QMessageBox::Warning) << c.what;
    }
}

TEST_F(MainDlgTest, TextAtTheBoundOfEachBuildIsShown) {
    // The largest texts that fit with their zero: 1023 + 1 = 1024 and 8191 + 1 = 8192. The middle
    // case is the length that the smaller bound refuses, accepted under the larger one.
    const struct { std::int32_t maxText; std::size_t length; } cases[] = {{1024, 1023}, {8192, 1024}, {8192, 8191}};
    for (const auto& c : cases) {
        PayloadSpec s = Product();
        s.text = std::string(c.length, 'x');
        MainDlg dlg(Write(s), c.maxText);
        ASSERT_EQ(dlg.Initialise(), 0) << c.length;
        EXPECT_EQ(Find<QPlainTextEdit>(&dlg, "DescriptionEdit")->toPlainText().size(), qsizetype(c.length));
    }
}

TEST_F(MainDlgTest, LogoIsCentredOrStretchedIntoItsBox) {
    // The box covers x 396 to 533 and y 20 to 157, 138 pixels each way, about the point (465, 89).
    // A 137 logo starts at 465 - 68 = 397, so (396, 20) stays bare. One side over 138 is enough to
    // stretch both: the 139 by 10 logo reaches the top corner, where a centred one would start at
    // y 84.
    const struct { int w, h; QPoint inside, outside; } cases[] = {
        {137, 137, {397, 21}, {396, 20}},
        {138, 138, {396, 20}, {395, 19}},
        {139, 139, {396, 20}, {534, 158}},
        {139, 10, {396, 20}, {534, 158}},
        {10, 139, {533, 157}, {395, 157}},
    };
    for (const auto& c : cases) {
        PayloadSpec s = Product();
        s.logo = OneColourLogo(c.w, c.h);
        MainDlg dlg(Write(s), 1024);
        ASSERT_EQ(dlg.Initialise(), 0);
        // The picture keeps the file's own size even when it is too big for the box; fitting it is
        // left to the drawing.
        EXPECT_EQ(dlg.LogoImage().size(), QSize(c.w, c.h));
        const QImage shot = dlg.grab().toImage();
        EXPECT_EQ(shot.pixel(c.inside), kLogoColour) << c.w << "x" << c.h;
        EXPECT_NE(shot.pixel(c.outside), kLogoColour) << c.w << "x" << c.h;
    }
}

TEST_F(MainDlgTest, TwentyFourBitLogoAndNoLogo) {
    PayloadSpec s = Product();
    s.logo = testsupport::MakeBitmap({.width = 4, .height = 2, .bitsPerPixel = 24});
    MainDlg dlg(Write(s), 1024);
    ASSERT_EQ(dlg.Initialise(), 0);
    ASSERT_FALSE(dlg.LogoImage().isNull());
    // Bottom-up rows: the file's first row (y 0, grey x * 16) is the picture's last.
    EXPECT_EQ(dlg.LogoImage().pixel(1, 1), qRgb(16, 16, 16));
    // The file's second row adds one to the grey, 16 + 1 = 17, so a picture left upside down would
    // swap these two values.
    EXPECT_EQ(dlg.LogoImage().pixel(1, 0), qRgb(17, 17, 17));

    PayloadSpec bare = Product();
    MainDlg plain(Write(bare), 1024);
    ASSERT_EQ(plain.Initialise(), 0);
    EXPECT_TRUE(plain.LogoImage().isNull());
    const QImage shot = plain.grab().toImage();
    // The middle of the logo box, which shows the plain button colour when there is no logo.
    EXPECT_EQ(shot.pixel(465, 89), plain.palette().color(QPalette::Button).rgb());
}

// One bit per pixel makes 16 pixels two bytes, padded to four, so 16 rows need 64 bytes and 63
// must be refused. A refused logo comes back as a null image.
TEST(MakeLogoImage, NoPictureBeyondItsBoundOrItsBits) {
    // A logo made by hand rather than read: its header alone must not size the picture.
    const struct { const char* what; int width, height; std::size_t bits; bool made; } cases[] = {
        {"small and whole", 16, 16, 4 * 16, true},  // rows padded to four bytes
        {"too many pixels", 32767, 32767, 0, false},
        {"fewer bits than rows", 16, 16, 4 * 16 - 1, false},
    };
    for (const auto& c : cases) {
        payload::Logo logo;
        logo.info.biWidth = c.width;
        logo.info.biHeight = c.height;
        logo.info.biBitCount = 1;
        logo.colours.resize(2);
        logo.bits.assign(c.bits, 0xFF);
        EXPECT_EQ(!unlocker::MakeLogoImage(logo).isNull(), c.made) << c.what;
    }
}

TEST_F(MainDlgTest, QuitAndClosingEndWithZero) {
    for (bool close : {false, true}) {
        MainDlg dlg(Write(Product()), 1024);
        ASSERT_EQ(dlg.Initialise(), 0);
        // Queued before Run so that it fires once Run's event loop is turning.
        QTimer::singleShot(0, &dlg, [&] {
            if (close) dlg.close();
            else QTest::mouseClick(Find<QPushButton>(&dlg, "QuitBtn"), Qt::LeftButton);
        });
        EXPECT_EQ(dlg.Run(), 0);
        EXPECT_TRUE(dlg.Ended());
        EXPECT_FALSE(dlg.isVisible());
    }
}

TEST_F(MainDlgTest, EscapeDoesNotEndTheProgram) {
    MainDlg dlg(Write(Product()), 1024);
    ASSERT_EQ(dlg.Initialise(), 0);
    dlg.show();
    // A plain QDialog rejects and hides itself on Escape; this window must stay up and not count
    // as ended.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.Ended());
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(MainDlgTest, SecondCopyOfTheSameFileIsRefusedWith255) {
    const std::string path = Write(Product());
    // Held to the end of the test. The name must be made from the same prefix and path that
    // RunUnlocker uses, or the second copy would not meet this lock.
    const auto first = platform::InstanceLock::Acquire(platform::InstanceLock::NameForPath("unlocker", path));
    ASSERT_TRUE(first);
    SeenBox seen;
    ModalDriver driver;
    driver.Then(testsupport::RecordAndPress(&seen));
    EXPECT_EQ(unlocker::RunUnlocker(path, 1024), 255);
    EXPECT_EQ(seen.text, QStringLiteral("Unlocker Is Already Running"));
    EXPECT_EQ(seen.caption, QStringLiteral("Unlocker Message"));
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
}

TEST_F(MainDlgTest, RunsToQuitAndCarriesThePayloadError) {
    const std::string path = Write(Product());
    // RunUnlocker owns its window and gives out no pointer, so the timer searches the
    // application's top-level widgets for a visible one with a Quit button.
    QTimer::singleShot(50, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* quit = w->findChild<QPushButton*>(QStringLiteral("QuitBtn")); quit && w->isVisible())
                quit->click();
    });
    EXPECT_EQ(unlocker::RunUnlocker(path, 1024), 0);

    PayloadSpec broken = Product();
    broken.textSize = 0;
    SeenBox seen;
    ModalDriver driver;
    driver.Then(testsupport::RecordAndPress(&seen));
    // The 1 that Initialise gives for a damaged payload comes out as the program's own result.
    EXPECT_EQ(unlocker::RunUnlocker(Write(broken), 1024), 1);
    EXPECT_EQ(seen.text, QStringLiteral("Unlocker is corrupted. Text size is bad."));
}

TEST_F(MainDlgTest, CentredOnTheScreen) {
    MainDlg dlg(Write(Product()), 1024);
    ASSERT_EQ(dlg.Initialise(), 0);
    const QRect screen = dlg.screen()->geometry();
    EXPECT_EQ(dlg.frameGeometry().left(), screen.width() / 2 - dlg.frameGeometry().width() / 2);
    EXPECT_EQ(dlg.frameGeometry().top(), screen.height() / 2 - dlg.frameGeometry().height() / 2);
}

TEST_F(MainDlgTest, ProgressWindowNamesTheProduct) {
    unlocker::TProductInfo product;
    // Single Latin-1 bytes, which would be malformed as UTF-8; the label must show them as U+00E9.
    product.productName = "Tide \xE9t\xE9";
    unlocker::ProgDlg progress(product, nullptr);
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("Status"));
    EXPECT_EQ(progress.size(), QSize(339, 117));
    auto* text = Find<QLabel>(&progress, "StatusText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Unlocking Tide \u00E9t\u00E9..."));
    EXPECT_EQ(text->geometry(), QRect(18, 43, 301, 19));
    const QRect screen = progress.screen()->geometry();
    // Each half is rounded down before subtracting: a frame 339 wide on a screen 800 wide goes to
    // 400 - 169 = 231, where halving the difference would give 230.
    EXPECT_EQ(progress.frameGeometry().left(), screen.width() / 2 - progress.frameGeometry().width() / 2);
}
