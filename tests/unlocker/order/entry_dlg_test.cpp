#include "order/entry_dlg.h"

#include "shell/product_info.h"

#include "support/gui_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <set>
#include <string>
#include <vector>

using testsupport::Find;
using testsupport::ModalDriver;
using testsupport::SeenBox;
using unlocker::CardBrand;
using unlocker::EntryDlg;
using unlocker::OrderInfo;
using unlocker::OrderMethod;
using unlocker::TProductInfo;

namespace {

const char* const kFields[] = {"NameTE", "CompanyTE", "AddressTE", "CityStateZipTE", "EmailTE",
                               "DayPhoneTE", "FaxTE", "CardNumberTE", "ExpiresTE"};

class EntryDlgTest : public testsupport::GuiTest {
protected:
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
        if (auto* w = Find<QWidget>(&dlg, field)) QTest::keyClicks(w, text);
    }
    // Types into each named field; "Name" gets "Ann Example", the others their own name.
    static void Fill(EntryDlg& dlg, const std::set<std::string>& fields) {
        for (const std::string& f : fields) Type(dlg, f.c_str(), QString::fromStdString("v " + f));
    }
    static void Click(EntryDlg& dlg, const char* button) {
        if (auto* b = Find<QPushButton>(&dlg, button)) QTest::mouseClick(b, Qt::LeftButton);
    }
    // Clicks the button and expects the incomplete-form box; the dialog stays open.
    static void ExpectIncomplete(EntryDlg& dlg, const char* button, const std::string& what) {
        SeenBox seen;
        {
            ModalDriver driver;
            driver.Then(testsupport::RecordAndPress(&seen));
            Click(dlg, button);
        }
        EXPECT_TRUE(seen.seen) << what;
        EXPECT_EQ(seen.text, QStringLiteral("Please complete all fields, then try again.")) << what;
        EXPECT_EQ(seen.caption, QStringLiteral("Unlocker Entry Form Incomplete")) << what;
        EXPECT_EQ(seen.icon, QMessageBox::Warning) << what;
        EXPECT_TRUE(dlg.isVisible()) << what;
    }
};

}  // namespace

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
    for (auto* b : dlg.findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault() || b->autoDefault());
}

TEST_F(EntryDlgTest, EachMethodRequiresItsFields) {
    const std::set<std::string> common = {"NameTE", "AddressTE", "CityStateZipTE", "DayPhoneTE",
                                          "CardNumberTE", "ExpiresTE"};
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
            EXPECT_EQ(order.customerName, "") << missing;
        }
        // The company, the other method's field and the brand are never required.
        OrderInfo order;
        EntryDlg dlg(Product(), order, nullptr);
        dlg.show();
        Fill(dlg, required);
        Click(dlg, m.button);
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
        EXPECT_EQ(m.method == OrderMethod::Fax ? order.customerFax : order.customerEmail,
                  std::string("v ") + m.own);
        EXPECT_EQ(order.cardBrand, CardBrand::Visa);
    }
}

TEST_F(EntryDlgTest, AFieldCountsWhenChangedNotWhenFull) {
    OrderInfo order;
    EntryDlg dlg(Product(), order, nullptr);
    dlg.show();
    Fill(dlg, {"AddressTE", "CityStateZipTE", "DayPhoneTE", "EmailTE", "CardNumberTE", "ExpiresTE"});
    ExpectIncomplete(dlg, "EmailOrderBtn", "name never touched");
    Type(dlg, "NameTE", QStringLiteral("x"));
    QTest::keyClick(Find<QWidget>(&dlg, "NameTE"), Qt::Key_Backspace);
    Click(dlg, "EmailOrderBtn");
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(order.customerName, "");
}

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
        EXPECT_EQ(list->currentRow(), c.shown.isEmpty() ? -1 : 0);
        if (c.choose) {
            const auto found = list->findItems(QString::fromLatin1(c.choose), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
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
    p.priceText = "0";
    OrderInfo order;
    order.cardBrand = CardBrand::Visa;
    EntryDlg dlg(p, order, nullptr);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Unlock Tide Table for free!"));
    for (const char* gone : {"CardList", "CardNumberTE", "ExpiresTE", "EncryptNote", "ExpiresLabel"})
        EXPECT_EQ(dlg.findChild<QWidget*>(QString::fromLatin1(gone)), nullptr) << gone;
    Fill(dlg, {"NameTE", "AddressTE", "CityStateZipTE", "DayPhoneTE", "FaxTE"});
    Click(dlg, "FaxOrderBtn");
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(order.cardNumber, "");
    EXPECT_EQ(order.cardBrand, CardBrand::None);
}

TEST_F(EntryDlgTest, EnterGivesAFaxOrderOnlyWhenFaxIsOffered) {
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
        ModalDriver noBox;  // an order refused by a box would fail here too
        QTest::keyClick(Find<QWidget>(&dlg, "NameTE"), Qt::Key_Return);
        if (fax) {
            EXPECT_EQ(dlg.result(), 1);
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(order.method, OrderMethod::Fax);
        } else {
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(order.customerName, "");
        }
    }
    TProductInfo faxOnly = Product();
    faxOnly.orderByEmail = false;
    OrderInfo order;
    EntryDlg dlg(faxOnly, order, nullptr);
    EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("EmailOrderBtn")), nullptr);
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
    Type(dlg, "NameTE", QString(70, QLatin1Char('n')));
    Click(dlg, "EmailOrderBtn");
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(order.address, "12 Harbour Road\r\nFlat 3");
    EXPECT_EQ(order.customerName, "v NameTE" + std::string(55, 'n'));  // 63 characters kept
}

TEST_F(EntryDlgTest, CancelEscapeAndClosingLeaveTheOrderAlone) {
    for (int way = 0; way < 3; ++way) {
        OrderInfo order;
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
