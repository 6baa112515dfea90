/*
 * Drives the main dialog's "Unlock Later" and "Help" buttons through the real dialogs, with a
 * product written from a PayloadSpec. A modal dialog holds up the click that opens it, so a test
 * first queues one ModalDriver action for each dialog it expects, in the order they appear, and
 * clicks afterwards. Tests that call Run post the click with ClickSoon, so that it arrives once
 * the event loop is going. The saved form is then read back from TideTab.TXT in the temporary
 * home.
 */
#include "support/unlocker_gui_test.h"

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

using namespace unlockertest;

namespace {

class UnlockLaterTest : public UnlockerGuiTest {
protected:
    // The golden form email_paid_visa.txt is compared with an order for this product, so a change
    // to these values can break that match. The card list offers Visa first and AmEx second, which
    // the key and mouse helpers rely on.
    static PayloadSpec Product() {
        PayloadSpec s;
        s.publisherName = "Harbour Lane Software";
        s.voicePhone = "555-0100";
        s.faxPhone = "555-0199";
        s.emailAddress = "orders@harbourlane.example";
        s.productCode = "TT-100";
        s.productName = "Tide Table";
        s.priceText = "19.95";
        s.cardFlags = payload::kCardVisa | payload::kCardAmex;
        s.orderMethods = payload::kOrderByPhone | payload::kOrderByFax | payload::kOrderByEmail;
        s.cardKey = "Harbour Lane Software 2026";
        return s;
    }
    // Fills the entry dialog as the customer of the paid Visa e-mail order and presses
    // "Email Order".
    static void FillAndSend(QWidget* entry) {
        // No card is chosen here, so the order goes out with whatever the list has selected: Visa
        // when the dialog is fresh, or the card a caller clicked before. A field that is not found
        // is skipped and shows up as a difference in the form.
        const struct { const char* field; const char* text; } typed[] = {
            {"NameTE", "Ann Example"}, {"CompanyTE", "Quay Ltd"}, {"AddressTE", "12 Harbour Road"},
            {"CityStateZipTE", "Porthaven, PH 12345"}, {"EmailTE", "ann@example.org"},
            {"DayPhoneTE", "555-0123"}, {"FaxTE", "555-0124"},
            {"CardNumberTE", "4111111111111111"}, {"ExpiresTE", "08/27"},
        };
        for (const auto& t : typed)
            if (auto* w = Find<QWidget>(entry, t.field)) QTest::keyClicks(w, QString::fromLatin1(t.text));
        if (auto* b = Find<QPushButton>(entry, "EmailOrderBtn")) b->click();
    }
    // The same order placed with the keys alone: each field typed and left with Tab, an
    // arrow in the card list, Tab to "Email Order" and Space.
    static void FillAndSendByKeys(QWidget* entry) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(entry));
        // Asks for the focus widget at each key, because Tab moves the focus; a pointer kept from
        // the start would send everything to the first field.
        const auto key = [entry](Qt::Key k) { QTest::keyClick(entry->focusWidget(), k); };
        for (const char* text : {"Ann Example", "Quay Ltd", "12 Harbour Road", "Porthaven, PH 12345",
                                 "ann@example.org", "555-0123", "555-0124", "4111111111111111",
                                 "08/27"}) {
            QTest::keyClicks(entry->focusWidget(), QString::fromLatin1(text));
            key(Qt::Key_Tab);
        }
        // Nine fields, each left with Tab, must lead to the card list. Down then moves from the
        // first card to the second, and two more Tabs reach the button. The checks here and below
        // catch a changed tab order before a key goes to the wrong control.
        ASSERT_EQ(entry->focusWidget()->objectName(), QStringLiteral("CardList"));
        key(Qt::Key_Down);
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        ASSERT_EQ(entry->focusWidget()->objectName(), QStringLiteral("EmailOrderBtn"));
        key(Qt::Key_Space);
    }
    // The same with the mouse, choosing the second card by a click.
    static void FillAndSendByMouse(QWidget* entry) {
        auto* list = Find<QListWidget>(entry, "CardList");
        // An item view takes its mouse events on the viewport, and visualItemRect gives its
        // rectangle in viewport coordinates. Row 1 is the second card.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        FillAndSend(entry);
    }
    // Runs one order through the packed unlocker; the form's bytes.
    std::string Order(const ModalDriver::Action& fill, SeenBox* status) {
        MainDlg dlg(Write(Product()), 1024);
        // The empty string returned here cannot pass for a form: the caller looks for the AMEX
        // line in it.
        if (dlg.Initialise() != 0) return {};
        ModalDriver driver;
        // The entry dialog comes first and the status box second. Done() then confirms that both
        // were met, so a missing box is not overlooked.
        driver.Then(fill).Then(testsupport::RecordAndPress(status));
        ClickSoon(dlg, "UnlockLaterBtn");
        EXPECT_EQ(dlg.Run(), 0);
        EXPECT_TRUE(driver.Done());
        return testsupport::ReadFileBytes(env_.Home() / "TideTab.TXT");
    }
    static void ClickSoon(MainDlg& dlg, const char* button) {
        // A timer of zero fires once events are processed, which is inside Run. With dlg as its
        // context it is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, &dlg, [&dlg, button] {
            if (auto* b = Find<QPushButton>(&dlg, button)) b->click();
        });
    }
};

}  // namespace

TEST_F(UnlockLaterTest, SavedFormEndsTheProgramWithZero) {
    MainDlg dlg(Write(Product()), 1024);
    ASSERT_EQ(dlg.Initialise(), 0);
    EXPECT_TRUE(Find<QPushButton>(&dlg, "UnlockLaterBtn")->isEnabled());
    SeenBox status;
    ModalDriver driver;
    driver.Then(FillAndSend).Then(testsupport::RecordAndPress(&status));
    ClickSoon(dlg, "UnlockLaterBtn");
    EXPECT_EQ(dlg.Run(), 0);
    EXPECT_TRUE(dlg.Ended());
    EXPECT_EQ(status.caption, QStringLiteral("Unlocker Order Status"));
    EXPECT_EQ(status.icon, QMessageBox::Information);
    EXPECT_EQ(testsupport::ReadFileBytes(env_.Home() / "TideTab.TXT"),
              testsupport::ReadFileBytes(testsupport::TestDataDir() / "unlocker" / "order" /
                                         "golden" / "email_paid_visa.txt"));
}

TEST_F(UnlockLaterTest, AnOrderByKeysAloneIsTheOrderByMouse) {
    SeenBox byMouse, byKeys;
    const std::string mouse = Order(FillAndSendByMouse, &byMouse);
    const std::filesystem::path form = env_.Home() / "TideTab.TXT";
    // With the first form still there, the second order would be saved as TideTab-2.TXT, and Order
    // would read the mouse form again and compare it with itself.
    std::filesystem::remove(form);
    const std::string keys = Order(FillAndSendByKeys, &byKeys);
    // Equal forms alone would not show that the second card was picked, as both ways could have
    // missed it. The AMEX line settles that.
    EXPECT_NE(mouse.find("AMEX: (Encypted for your safety) \r\n"), std::string::npos) << mouse;
    EXPECT_EQ(keys, mouse);
    EXPECT_EQ(byKeys.text, QStringLiteral("The order form has been saved as %1.\n"
                                          "Please paste the form's text into an email and send it to us.")
                               .arg(QString::fromStdString(form.string())));
}

TEST_F(UnlockLaterTest, TheStatusBoxCopiesTheFormText) {
    QApplication::clipboard()->clear();
    std::string form;
    bool stayedOpen = false;
    // Runs while the status box is open. Copying must leave the box on screen, so its visibility
    // is noted between the two presses, and OK then lets Run return.
    const auto copyThenOk = [&](QWidget* box) {
        form = testsupport::ReadFileBytes(env_.Home() / "TideTab.TXT");
        testsupport::PressButton(box, QStringLiteral("Copy Form Text"));
        stayedOpen = box->isVisible();
        testsupport::PressButton(box, QStringLiteral("OK"));
    };
    MainDlg dlg(Write(Product()), 1024);
    ASSERT_EQ(dlg.Initialise(), 0);
    ModalDriver driver;
    driver.Then(FillAndSend).Then(copyThenOk);
    ClickSoon(dlg, "UnlockLaterBtn");
    EXPECT_EQ(dlg.Run(), 0);
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(form.empty());
    // The file's text with the line ends of the clipboard here.
    QString expected = QString::fromLatin1(form.data(), qsizetype(form.size()));
    // The file ends its lines with CR LF and the clipboard text with LF alone, so the pairs are
    // replaced before comparing.
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("\n<QVOF>\n")));
}

TEST_F(UnlockLaterTest, CancelledOrUnsavedFormKeepsTheMainDialog) {
    MainDlg dlg(Write(Product()), 1024);
    ASSERT_EQ(dlg.Initialise(), 0);
    dlg.show();
    {
        ModalDriver driver;
        driver.Then([](QWidget* entry) { testsupport::PressButton(entry, QStringLiteral("Cancel")); });
        // The dialog is shown without Run, and this click returns only when the entry dialog has
        // closed. Done() can therefore be checked straight after it.
        Find<QPushButton>(&dlg, "UnlockLaterBtn")->click();
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_FALSE(dlg.Ended());

    // A home folder that is not there: the form cannot be created.
    const std::string missing = (env_.Root() / "gone").string();
    ::setenv("HOME", missing.c_str(), 1);
    SeenBox error;
    {
        ModalDriver driver;
        // The second action meets the error box in place of the status box, as the form is filled
        // in completely and fails only on saving.
        driver.Then(FillAndSend).Then(testsupport::RecordAndPress(&error));
        Find<QPushButton>(&dlg, "UnlockLaterBtn")->click();
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(error.text, QStringLiteral("Unable to create order form."));
    EXPECT_EQ(error.caption, QStringLiteral("Unlocker Error"));
    EXPECT_EQ(error.icon, QMessageBox::Warning);
    // A failed save must leave the customer where they were, with the main dialog open for another
    // try.
    EXPECT_FALSE(dlg.Ended());
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(UnlockLaterTest, HelpShowsTheHelpDialog) {
    MainDlg dlg(Write(Product()), 1024);
    ASSERT_EQ(dlg.Initialise(), 0);
    dlg.show();
    QString caption;
    ModalDriver driver;
    driver.Then([&caption](QWidget* help) {
        caption = help->windowTitle();
        testsupport::PressButton(help, QStringLiteral("OK"));
    });
    // Returns after the queued action has pressed OK, so the caption is filled in by the next
    // line. Help must not end the main dialog.
    Find<QPushButton>(&dlg, "HelpBtn")->click();
    EXPECT_EQ(caption, QStringLiteral("Help"));
    EXPECT_FALSE(dlg.Ended());
}
