/*
 * Drives the order entry dialog through simulated keys, mouse clicks and pastes, and checks what
 * it shows and what it writes back. A test typically prepares a product and an empty order, builds
 * the dialog over both, shows it, types into fields found by object name and presses a button. The
 * outcome is then read in two places: result(), 1 for a placed order and 0 for a cancelled one,
 * and the order object, which the dialog fills on acceptance and otherwise leaves as it was. Tests
 * that depend on focus or access keys must first wait for the window to become active.
 */
#include "order/gui/entry_dlg.h"

#include "shell/product_info.h"

#include "support/gui_test.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <set>
#include <string>
#include <vector>

using support::Find;
using support::ModalDriver;
using support::SeenBox;
using unlocker::CardBrand;
using unlocker::EntryDlg;
using unlocker::OrderInfo;
using unlocker::OrderMethod;
using unlocker::TProductInfo;

namespace {

// The text fields in the order Tab visits them. The card list and the buttons are not text fields
// and are left out.
const char* const kFields[] = {"NameTE", "CompanyTE", "AddressTE", "CityStateZipTE", "EmailTE",
                               "DayPhoneTE", "FaxTE", "CardNumberTE", "ExpiresTE"};

// The helpers are static and take the dialog by reference, so a test can build several dialogs in
// a loop, each with its own order, and no form state passes from one round to the next.
class EntryDlgTest : public support::GuiTest {
protected:
    // The fullest form: a price above zero brings the card controls, and both order buttons are
    // present. Tests that need less copy this and switch parts off, so a change here reaches
    // nearly every expectation below.
    static TProductInfo Product() {
        TProductInfo p;
        p.publisherName = "Harbour Lane Software";
        p.productName = "Tide Table";
        p.priceText = "19.95";
        p.cardVisa = p.cardMasterCard = p.cardAmex = p.cardDiscover = true;
        p.orderByFax = p.orderByEmail = true;
        return p;
    }
    static void Type(EntryDlg& dlg, const char* field, const QString& text) {
        // A name that finds no widget gets no keys, so the null pointer is never passed on to
        // QTest.
        if (auto* w = Find<QWidget>(&dlg, field)) QTest::keyClicks(w, text);
    }
    // Types into each named field; "Name" gets "Ann Example", the others their own name.
    static void Fill(EntryDlg& dlg, const std::set<std::string>& fields) {
        // Each field receives "v " and its own object name, so "NameTE" ends up with "v NameTE".
        // The expected order values below are built on this, and a value that landed in the wrong
        // member would show by its name.
        for (const std::string& f : fields) Type(dlg, f.c_str(), QString::fromStdString("v " + f));
    }
    // Shows the dialog and waits until it has the keyboard, as a customer's window would.
    static void ShowActive(EntryDlg& dlg) {
        dlg.show();
        dlg.activateWindow();
        // A fatal assertion returns from this helper alone; the calling test carries on with its
        // next line.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
    static QString Focused(const EntryDlg& dlg) {
        QWidget* w = dlg.focusWidget();
        // The answer is an object name, so a failed comparison prints which field had the focus. A
        // dialog without a focused child gives "(none)" and not a null pointer.
        return w ? w->objectName() : QStringLiteral("(none)");
    }
    // Types each character as a key carrying it, as a keyboard layout that has it would.
    static void TypeChars(QWidget* field, const QString& text) {
        for (const QChar ch : text) {
            // The character travels as the event's text while the key code stays unknown, so
            // letters such as "ć" can be sent without a matching Qt key. Sending directly to the
            // field also makes the result independent of the keyboard layout of the machine.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &press);
            QApplication::sendEvent(field, &release);
        }
    }
    // A key as the window system delivers it, so that access keys work.
    static void Press(EntryDlg& dlg, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The key goes to the window, not to a widget. windowHandle() is null until the dialog has
        // a native window, so the dialog must be shown before this is called.
        QTest::keyClick(dlg.windowHandle(), key, mods);
    }
    static void Click(EntryDlg& dlg, const char* button) {
        if (auto* b = Find<QPushButton>(&dlg, button)) QTest::mouseClick(b, Qt::LeftButton);
    }
    // Clicks the button and expects the incomplete-form box; the dialog stays open.
    static void ExpectIncomplete(EntryDlg& dlg, const char* button, const std::string& what) {
        SeenBox seen;
        {
            // The step that records and dismisses the box is queued before the click, because the
            // box comes up while the click is being handled. The expectations after this block
            // then read what was stored in seen.
            ModalDriver driver;
            driver.Then(support::RecordAndPress(&seen));
            Click(dlg, button);
        }
        EXPECT_TRUE(seen.seen) << what;
        EXPECT_EQ(seen.text, QStringLiteral("Please complete all fields, then try again.")) << what;
        EXPECT_EQ(seen.caption, QStringLiteral("Unlocker Entry Form Incomplete")) << what;
        EXPECT_EQ(seen.icon, QMessageBox::Warning) << what;
        // A refusal must leave the form open, so the customer can add what is missing without
        // typing the rest again.
        EXPECT_TRUE(dlg.isVisible()) << what;
    }
};

}  // namespace

// This test never shows the dialog: sizes, texts and positions have to be in place once the
// constructor returns.
TEST_F(EntryDlgTest, LayoutCaptionAndLabels) {
    OrderInfo order;
    EntryDlg dlg(Product(), order, nullptr);
    EXPECT_EQ(dlg.size(), QSize(604, 434));
    EXPECT_EQ(dlg.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Unlock Tide Table for just $19.95"));
    auto* title = Find<QLabel>(&dlg, "TitleLabel");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Please complete and send this form to Harbour Lane Software,"));
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(Find<QLabel>(&dlg, "InstructionsLabel")->text(),
              QStringLiteral("Instructions will be saved with the order form."));
    // Each rectangle is x, y, width, height. The right edges line up: NameTE ends at 172 + 412 =
    // 584, FaxTE at 436 + 148 = 584 and FaxOrderBtn at 476 + 108 = 584, which leaves 20 of the
    // dialog's 604. Moving one control means checking the others against that edge.
    const struct { const char* name; QRect at; } places[] = {
        {"NameTE", {172, 116, 412, 24}},   {"AddressTE", {172, 176, 412, 48}},
        {"FaxTE", {436, 290, 148, 24}},    {"CardList", {16, 322, 144, 78}},
        {"EmailOrderBtn", {344, 384, 112, 32}}, {"FaxOrderBtn", {476, 384, 108, 32}},
        {"CancelBtn", {228, 384, 100, 32}}, {"EncryptNote", {172, 352, 412, 16}},
    };
    for (const auto& p : places)
        if (auto* w = Find<QWidget>(&dlg, p.name)) {
            EXPECT_EQ(w->geometry(), p.at) << p.name;
        }
    // Every field can be found by the name a screen reader says, and the buttons are no
    // default buttons.
    for (const char* f : kFields)
        if (auto* w = Find<QWidget>(&dlg, f)) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << f;
        }
    EXPECT_EQ(Find<QWidget>(&dlg, "NameTE")->accessibleName(), QStringLiteral("Your Name"));
    EXPECT_EQ(Find<QWidget>(&dlg, "CardList")->accessibleName(), QStringLiteral("Card type"));
    // Qt makes push buttons in a dialog auto-default unless told otherwise, and Enter in a text
    // field would then press one. EnterInAFieldPlacesNoOrder checks the resulting behaviour.
    for (auto* b : dlg.findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault() || b->autoDefault());
}

// Takes away one required field at a time. Each method has the six common fields plus its own, so
// it goes through seven refusals and then one accepted order.
TEST_F(EntryDlgTest, EachMethodRequiresItsFields) {
    const std::set<std::string> common = {"NameTE", "AddressTE", "CityStateZipTE", "DayPhoneTE",
                                          "CardNumberTE", "ExpiresTE"};
    // The own column is the contact field that this method alone demands: the fax number for a fax
    // order, the e-mail address for an e-mail order.
    const struct { const char* button; OrderMethod method; const char* own; } methods[] = {
        {"FaxOrderBtn", OrderMethod::Fax, "FaxTE"},
        {"EmailOrderBtn", OrderMethod::Email, "EmailTE"},
    };
    for (const auto& m : methods) {
        std::set<std::string> required = common;
        required.insert(m.own);
        for (const std::string& missing : required) {
            OrderInfo order;
            EntryDlg dlg(Product(), order, nullptr);
            dlg.show();
            std::set<std::string> typed = required;
            typed.erase(missing);
            Fill(dlg, typed);
            ExpectIncomplete(dlg, m.button, std::string(m.button) + " without " + missing);
            // A refused form must not write to the order, not even the fields that were filled in.
            EXPECT_EQ(order.customerName, "") << missing;
        }
        // The company, the other method's field and the brand are never required.
        OrderInfo order;
        EntryDlg dlg(Product(), order, nullptr);
        dlg.show();
        Fill(dlg, required);
        Click(dlg, m.button);
        // The accepted pass fills just the required set. It proves that nothing outside the set is
        // demanded, which the refusals alone could not show.
        EXPECT_EQ(dlg.result(), 1) << m.button;
        EXPECT_FALSE(dlg.isVisible()) << m.button;
        EXPECT_EQ(order.method, m.method);
        EXPECT_EQ(order.customerName, "v NameTE");
        EXPECT_EQ(order.company, "");
        EXPECT_EQ(order.address, "v AddressTE");
        EXPECT_EQ(order.cityStateZip, "v CityStateZipTE");
        EXPECT_EQ(order.dayPhone, "v DayPhoneTE");
        EXPECT_EQ(order.cardNumber, "v CardNumberTE");
        EXPECT_EQ(order.cardExpiration, "v Expir");  // 7 characters kept
        // The contact value is read from the member that belongs to the method: customerFax must
        // hold "v FaxTE" for a fax order, customerEmail "v EmailTE" for an e-mail order.
        EXPECT_EQ(m.method == OrderMethod::Fax ? order.customerFax : order.customerEmail,
                  std::string("v ") + m.own);
        // Nobody clicked the card list here. Visa comes from its first row, which is selected from
        // the start.
        EXPECT_EQ(order.cardBrand, CardBrand::Visa);
    }
}

// The check for missing fields asks whether a field was ever edited, not whether it holds text
// now. A field typed into and then emptied passes.
TEST_F(EntryDlgTest, AFieldCountsWhenChangedNotWhenFull) {
    OrderInfo order;
    EntryDlg dlg(Product(), order, nullptr);
    dlg.show();
    Fill(dlg, {"AddressTE", "CityStateZipTE", "DayPhoneTE", "EmailTE", "CardNumberTE", "ExpiresTE"});
    ExpectIncomplete(dlg, "EmailOrderBtn", "name never touched");
    Type(dlg, "NameTE", QStringLiteral("x"));
    // One character typed and deleted again leaves the name empty but changed, so the next click
    // places the order with an empty name.
    QTest::keyClick(Find<QWidget>(&dlg, "NameTE"), Qt::Key_Backspace);
    Click(dlg, "EmailOrderBtn");
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(order.customerName, "");
}

// The rows are the accepted brands in the fixed order Visa, MasterCard, AmEx, Discover. With no
// choice made the first listed brand is recorded, so MasterCard and Discover alone give
// MasterCard. A list without brands still lets the order through and records None.
TEST_F(EntryDlgTest, CardListHoldsTheAcceptedBrands) {
    const struct {
        bool visa, mc, amex, discover;
        QStringList shown;
        const char* choose;
        CardBrand recorded;
    } cases[] = {
        {false, true, false, true, {QStringLiteral("MasterCard"), QStringLiteral("Discover")}, nullptr, CardBrand::MasterCard},
        {false, true, false, true, {QStringLiteral("MasterCard"), QStringLiteral("Discover")}, "Discover", CardBrand::Discover},
        {true, true, true, true, {QStringLiteral("Visa"), QStringLiteral("MasterCard"), QStringLiteral("AmEx"), QStringLiteral("Discover")}, "AmEx", CardBrand::AmEx},
        {false, false, false, false, {}, nullptr, CardBrand::None},
    };
    for (const auto& c : cases) {
        TProductInfo p = Product();
        p.cardVisa = c.visa;
        p.cardMasterCard = c.mc;
        p.cardAmex = c.amex;
        p.cardDiscover = c.discover;
        OrderInfo order;
        EntryDlg dlg(p, order, nullptr);
        dlg.show();
        auto* list = Find<QListWidget>(&dlg, "CardList");
        ASSERT_TRUE(list);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
        EXPECT_EQ(shown, c.shown);
        // Qt reports row -1 when a list has no current item, which is the case for the empty list.
        EXPECT_EQ(list->currentRow(), c.shown.isEmpty() ? -1 : 0);
        if (c.choose) {
            const auto found = list->findItems(QString::fromLatin1(c.choose), Qt::MatchExactly);
            // Has to be fatal, as found[0] is read on the next line.
            ASSERT_EQ(found.size(), 1);
            // Item rectangles are in the viewport's coordinates, so the click goes to the viewport
            // and not to the list widget around it.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
        }
        Fill(dlg, {"NameTE", "AddressTE", "CityStateZipTE", "DayPhoneTE", "EmailTE", "CardNumberTE", "ExpiresTE"});
        Click(dlg, "EmailOrderBtn");
        EXPECT_EQ(dlg.result(), 1);
        EXPECT_EQ(order.cardBrand, c.recorded) << (c.choose ? c.choose : "first");
    }
}

TEST_F(EntryDlgTest, FreeProductHasNoCardControls) {
    TProductInfo p = Product();
    // The price text "0" is what makes the product free; the accepted card brands stay switched on
    // and must have no effect.
    p.priceText = "0";
    OrderInfo order;
    // Starts with a brand already set, so that None at the end proves the dialog cleared it.
    order.cardBrand = CardBrand::Visa;
    EntryDlg dlg(p, order, nullptr);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Unlock Tide Table for free!"));
    // Uses findChild directly because a null result is the expected one. The controls must not
    // exist at all; hiding them would not pass.
    for (const char* gone : {"CardList", "CardNumberTE", "ExpiresTE", "EncryptNote", "ExpiresLabel"})
        EXPECT_EQ(dlg.findChild<QWidget*>(QString::fromLatin1(gone)), nullptr) << gone;
    Fill(dlg, {"NameTE", "AddressTE", "CityStateZipTE", "DayPhoneTE", "FaxTE"});
    Click(dlg, "FaxOrderBtn");
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(order.cardNumber, "");
    EXPECT_EQ(order.cardBrand, CardBrand::None);
}

// Every required field is filled, so an Enter that reached an order button would place the order,
// close the dialog and fill in the name. AddressTE is missing from the inner list because Enter
// starts a new line there.
TEST_F(EntryDlgTest, EnterInAFieldPlacesNoOrder) {
    const std::set<std::string> all = {"NameTE", "AddressTE", "CityStateZipTE", "DayPhoneTE",
                                       "EmailTE", "FaxTE", "CardNumberTE", "ExpiresTE"};
    for (bool fax : {true, false}) {
        TProductInfo p = Product();
        p.orderByFax = fax;
        OrderInfo order;
        EntryDlg dlg(p, order, nullptr);
        dlg.show();
        EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("FaxOrderBtn")) != nullptr, fax);
        EXPECT_NE(dlg.findChild<QPushButton*>(QStringLiteral("EmailOrderBtn")), nullptr);
        Fill(dlg, all);
        ModalDriver noBox;  // not even a refusal comes up
        for (const char* field : {"NameTE", "CompanyTE", "CityStateZipTE", "EmailTE", "DayPhoneTE",
                                  "FaxTE", "CardNumberTE", "ExpiresTE"}) {
            // Qt has two Enter keys: Key_Return on the main block and Key_Enter on the number pad,
            // which arrives with the keypad modifier.
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
                QTest::keyClick(Find<QWidget>(&dlg, field), key,
                                key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_TRUE(dlg.isVisible()) << field;
            EXPECT_EQ(order.customerName, "") << field;
        }
        EXPECT_EQ(noBox.Handled(), 0);
    }
    // The loop covers a product without fax orders; this is the opposite case, where the e-mail
    // button must be absent.
    TProductInfo faxOnly = Product();
    faxOnly.orderByEmail = false;
    OrderInfo order;
    EntryDlg dlg(faxOnly, order, nullptr);
    EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("EmailOrderBtn")), nullptr);
}

// Each list holds the stops after NameTE and ends with NameTE again, so it checks both the order
// and that the chain closes: 13 presses for the full form, 9 without card controls and fax button.
TEST_F(EntryDlgTest, TabGoesThroughFieldsThenListAndButtonsAsTheyStand) {
    const struct { bool free, fax; std::vector<std::string> after; } cases[] = {
        {false, true, {"CompanyTE", "AddressTE", "CityStateZipTE", "EmailTE", "DayPhoneTE",
                       "FaxTE", "CardNumberTE", "ExpiresTE", "CardList", "CancelBtn",
                       "EmailOrderBtn", "FaxOrderBtn", "NameTE"}},
        // Without card controls or "Fax Order" the chain closes over what is left.
        {true, false, {"CompanyTE", "AddressTE", "CityStateZipTE", "EmailTE", "DayPhoneTE",
                       "FaxTE", "CancelBtn", "EmailOrderBtn", "NameTE"}},
    };
    for (const auto& c : cases) {
        TProductInfo p = Product();
        if (c.free) p.priceText = "0";
        p.orderByFax = c.fax;
        OrderInfo order;
        EntryDlg dlg(p, order, nullptr);
        ShowActive(dlg);
        EXPECT_EQ(Focused(dlg), QStringLiteral("NameTE"));
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            // The key goes to whichever widget has the focus now, since each press moves it. The
            // multi-line address must pass Tab on and not insert it, or the walk would stop there.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(Focused(dlg).toStdString());
        }
        EXPECT_EQ(seen, c.after) << c.free;
    }
}

TEST_F(EntryDlgTest, ButtonsByAccessKeySpaceOrEnter) {
    const std::set<std::string> all = {"NameTE", "AddressTE", "CityStateZipTE", "DayPhoneTE",
                                       "EmailTE", "FaxTE", "CardNumberTE", "ExpiresTE"};
    // In rows with result 0 the method is a placeholder that is never compared; those rows check
    // that the order stayed empty.
    const struct {
        const char* how;
        std::function<void(EntryDlg&)> press;
        int result;
        OrderMethod method;
    } cases[] = {
        {"Alt+E", [](EntryDlg& d) { Press(d, Qt::Key_E, Qt::AltModifier); }, 1, OrderMethod::Email},
        {"Alt+F", [](EntryDlg& d) { Press(d, Qt::Key_F, Qt::AltModifier); }, 1, OrderMethod::Fax},
        {"Space on Email Order", [](EntryDlg& d) {
             // Moving the focus first and then sending the key to the focused widget also proves
             // that the button accepts keyboard focus.
             Find<QWidget>(&d, "EmailOrderBtn")->setFocus();
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
         }, 1, OrderMethod::Email},
        {"Enter on Fax Order", [](EntryDlg& d) {
             Find<QWidget>(&d, "FaxOrderBtn")->setFocus();
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         }, 1, OrderMethod::Fax},
        {"Enter on Cancel", [](EntryDlg& d) {
             Find<QWidget>(&d, "CancelBtn")->setFocus();
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         }, 0, OrderMethod::Fax},
        {"Escape", [](EntryDlg&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, 0, OrderMethod::Fax},
    };
    for (const auto& c : cases) {
        OrderInfo order;
        EntryDlg dlg(Product(), order, nullptr);
        ShowActive(dlg);
        Fill(dlg, all);
        c.press(dlg);
        // An access key presses its button as a click that shows, a moment later.
        EXPECT_TRUE(support::WaitFor([&] { return !dlg.isVisible(); }, 1000)) << c.how;
        EXPECT_EQ(dlg.result(), c.result) << c.how;
        if (c.result == 1) {
            EXPECT_EQ(order.method, c.method) << c.how;
        } else {
            EXPECT_EQ(order.customerName, "") << c.how;
        }
    }
}

// Missing fields are looked for in form order, counting just those the pressed button needs. In
// the fifth row both DayPhoneTE and ExpiresTE are missing and DayPhoneTE gets the focus; in the
// third a filled FaxTE does not help an e-mail order, so EmailTE does.
TEST_F(EntryDlgTest, AfterTheIncompleteBoxTheFirstMissingFieldHasTheFocus) {
    const struct { const char* button; std::set<std::string> typed; const char* focus; } cases[] = {
        {"EmailOrderBtn", {}, "NameTE"},
        {"EmailOrderBtn", {"NameTE", "CompanyTE"}, "AddressTE"},
        {"EmailOrderBtn", {"NameTE", "AddressTE", "CityStateZipTE", "DayPhoneTE", "FaxTE"}, "EmailTE"},
        {"FaxOrderBtn", {"NameTE", "AddressTE", "CityStateZipTE", "DayPhoneTE", "EmailTE"}, "FaxTE"},
        {"FaxOrderBtn", {"NameTE", "AddressTE", "CityStateZipTE", "FaxTE", "CardNumberTE"}, "DayPhoneTE"},
        {"EmailOrderBtn", {"NameTE", "AddressTE", "CityStateZipTE", "DayPhoneTE", "EmailTE", "CardNumberTE"}, "ExpiresTE"},
    };
    for (const auto& c : cases) {
        OrderInfo order;
        EntryDlg dlg(Product(), order, nullptr);
        ShowActive(dlg);
        Fill(dlg, c.typed);
        // Puts the focus on the button first, so that finding it in the field afterwards shows the
        // dialog moved it there.
        Find<QWidget>(&dlg, c.button)->setFocus();
        ExpectIncomplete(dlg, c.button, c.focus);
        EXPECT_EQ(Focused(dlg), QString::fromLatin1(c.focus));
    }
}

TEST_F(EntryDlgTest, CharactersWindows1252CannotHoldAreRefused) {
    OrderInfo order;
    EntryDlg dlg(Product(), order, nullptr);
    ShowActive(dlg);
    auto* name = Find<QLineEdit>(&dlg, "NameTE");
    auto* address = Find<QPlainTextEdit>(&dlg, "AddressTE");
    // Typed: "ć" is refused, "Š" and "é" are Windows-1252 characters and stay.
    TypeChars(name, QStringLiteral("Šimić René"));
    EXPECT_EQ(name->text(), QStringLiteral("Šimi René"));
    // Each character is judged alone: "Ł" is dropped and the "ó" after it stays.
    TypeChars(address, QStringLiteral("Ul. Łódzka 5"));
    EXPECT_EQ(address->toPlainText(), QStringLiteral("Ul. ódzka 5"));
    // Pasted: a text holding such a character goes in not at all, a clean one whole.
    const struct { const char* field; QString pasted; bool taken; } pastes[] = {
        {"CompanyTE", QStringLiteral("Šipka d.o.o."), true},
        {"CompanyTE", QStringLiteral(" → 中"), false},
        {"AddressTE", QStringLiteral("\nKrak\u00f3w"), true},
        {"AddressTE", QStringLiteral("\nZagreb \u0106"), false},
    };
    // The pastes run on one dialog and build on each other, so the row order matters. Each result
    // is compared with the text just before that paste.
    for (const auto& p : pastes) {
        QWidget* field = Find<QWidget>(&dlg, p.field);
        // The address is a multi-line editor and the other field in the table, CompanyTE, a line
        // edit. The cast holds only while that is so.
        const QString before = field == address ? address->toPlainText()
                                                : static_cast<QLineEdit*>(field)->text();
        QApplication::clipboard()->setText(p.pasted);
        field->setFocus();
        // Puts the cursor at the end of the text, so that a paste is appended and the expected
        // value is simply before + pasted.
        QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        const QString after = field == address ? address->toPlainText()
                                               : static_cast<QLineEdit*>(field)->text();
        EXPECT_EQ(after, p.taken ? before + p.pasted : before) << p.pasted.toStdString();
    }
    // Name, company and address keep what was typed and pasted above; the rest is filled so the
    // order can be placed.
    Fill(dlg, {"CityStateZipTE", "DayPhoneTE", "EmailTE", "CardNumberTE", "ExpiresTE"});
    Click(dlg, "EmailOrderBtn");
    // Fatal, because the order's text means something only after the form was accepted.
    ASSERT_EQ(dlg.result(), 1);
    // The order holds one byte per character in Windows-1252: 8A is "Š" and E9 is "é".
    EXPECT_EQ(order.customerName, "\x8A" "imi Ren\xE9");  // exactly what was shown
    EXPECT_EQ(order.company, "\x8A" "ipka d.o.o.");
    // The line break shown as "\n" is stored as CR LF. The literal is split after F3 because the
    // following "d" is a hex digit and would be read as part of the escape.
    EXPECT_EQ(order.address, "Ul. \xF3" "dzka 5\r\nKrak\xF3w");
}

TEST_F(EntryDlgTest, AddressOnTwoLines) {
    OrderInfo order;
    EntryDlg dlg(Product(), order, nullptr);
    dlg.show();
    Fill(dlg, {"NameTE", "CityStateZipTE", "DayPhoneTE", "EmailTE", "CardNumberTE", "ExpiresTE"});
    Type(dlg, "AddressTE", QStringLiteral("12 Harbour Road"));
    QTest::keyClick(Find<QWidget>(&dlg, "AddressTE"), Qt::Key_Return);  // a new line, no order
    EXPECT_TRUE(dlg.isVisible());
    Type(dlg, "AddressTE", QStringLiteral("Flat 3"));
    // The name has 8 characters from Fill and gets 70 more. Cut at 63, it keeps 63 - 8 = 55 of
    // them.
    Type(dlg, "NameTE", QString(70, QLatin1Char('n')));
    Click(dlg, "EmailOrderBtn");
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(order.address, "12 Harbour Road\r\nFlat 3");
    EXPECT_EQ(order.customerName, "v NameTE" + std::string(55, 'n'));  // 63 characters kept
}

// Goes through the Cancel button, Escape and closing the window. The form is complete each time,
// so a way out that wrongly placed the order would overwrite the name.
TEST_F(EntryDlgTest, CancelEscapeAndClosingLeaveTheOrderAlone) {
    for (int way = 0; way < 3; ++way) {
        OrderInfo order;
        // A value unlike the empty default, so that a cleared order is noticed as well as a filled
        // one.
        order.customerName = "earlier";
        EntryDlg dlg(Product(), order, nullptr);
        dlg.show();
        Fill(dlg, {"NameTE", "AddressTE", "CityStateZipTE", "DayPhoneTE", "EmailTE", "CardNumberTE", "ExpiresTE"});
        if (way == 0) Click(dlg, "CancelBtn");
        else if (way == 1) QTest::keyClick(Find<QWidget>(&dlg, "NameTE"), Qt::Key_Escape);
        else dlg.close();
        EXPECT_FALSE(dlg.isVisible()) << way;
        EXPECT_EQ(dlg.result(), 0) << way;
        EXPECT_EQ(order.customerName, "earlier") << way;
    }
}
