/*
 * Drives a currency field through focus changes, key presses and direct text, and checks the text
 * it shows against the amount it holds. The fixture puts the field beside a plain line edit in one
 * active window, so that moving the focus away makes the currency field read its text and show the
 * amount again in its display format. Text and amount are separate states: a text that cannot be
 * read, or one in a read-only field, leaves the amount as it was. TypeAndLeave does the round trip
 * of entering, typing and leaving, and needs the focus elsewhere when it starts.
 */
#include "catalogue/gui/currency_edit.h"

#include "support/gui_test.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using orvandel::TCurrencyEdit;

namespace {

// A currency field with the catalogue's format and a plain field to move the focus to.
class CurrencyEditTest : public support::GuiTest {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window_);
        price_ = new TCurrencyEdit(&window_);
        price_->SetDisplayFormat(QStringLiteral("$,0.00;($,0.00)"));
        other_ = new QLineEdit(&window_);
        layout->addWidget(price_);
        layout->addWidget(other_);
        window_.show();
        window_.activateWindow();
        // Focus moves reach the widgets as events while their window is active, so the tests
        // cannot begin before that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        other_->setFocus();
    }

    // Enters the field, types, leaves it with Tab; returns what it then shows.
    QString TypeAndLeave(const QString& typed) {
        EXPECT_FALSE(price_->hasFocus());
        price_->setFocus(Qt::TabFocusReason);
        QTest::keyClick(price_, Qt::Key_Backspace);  // the whole text is selected on entry
        QTest::keyClicks(price_, typed);
        QTest::keyClick(price_, Qt::Key_Tab);
        EXPECT_TRUE(other_->hasFocus());
        return price_->text();
    }

    QString Sep() const { return orvandel::DeskThousandsSeparator(); }

    // Parent of both fields, which it deletes with itself; the pointers below do not own them.
    QWidget window_;
    TCurrencyEdit* price_ = nullptr;
    QLineEdit* other_ = nullptr;
};

}  // namespace

TEST_F(CurrencyEditTest, NewFieldHasItsDefaults) {
    TCurrencyEdit field;
    EXPECT_EQ(field.size(), QSize(121, 25));
    EXPECT_EQ(field.DisplayFormat(), QStringLiteral("$0000.00;"));
    EXPECT_EQ(field.Value(), 0);
    EXPECT_EQ(field.text(), QStringLiteral("$0000.00"));
    EXPECT_TRUE(field.alignment() & Qt::AlignRight);
    EXPECT_TRUE(field.AutoSize());
    EXPECT_EQ(orvandel::DeskDecimalSeparator(), QStringLiteral("."));
    EXPECT_NE(Sep(), QStringLiteral("."));
    field.SetValue(5);
    EXPECT_EQ(field.text(), QStringLiteral("$0005.00"));
}

TEST_F(CurrencyEditTest, OnlyDigitsPointAndMinusCanBeTyped) {
    price_->setFocus();
    price_->clear();
    QTest::keyClicks(price_, QStringLiteral("a1b2.x-5 $"));
    EXPECT_EQ(price_->text(), QStringLiteral("12.-5"));
    QTest::keyClick(price_, Qt::Key_Backspace);  // editing keys still work
    EXPECT_EQ(price_->text(), QStringLiteral("12.-"));

    QApplication::clipboard()->setText(QStringLiteral("abc"));
    price_->paste();  // pasted text is not filtered
    EXPECT_EQ(price_->text(), QStringLiteral("12.-abc"));
}

TEST_F(CurrencyEditTest, EnteringSelectsTheWholeText) {
    price_->SetValue(19.95L);
    price_->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(price_->selectedText(), QStringLiteral("$19.95"));
}

TEST_F(CurrencyEditTest, LeavingReadsAndShowsTheAmount) {
    price_->SetValue(7);
    // The rows share one field and run in order: a text that cannot be read must bring back the
    // amount of the row before. In 12-5 the minus counts wherever it stands and the digits join,
    // giving -125. For 0.005 the display rounds to $0.01 while the amount stays 0.005.
    const struct {
        const char* typed;
        QString shown;
        long double value;
    } cases[] = {
        {"12-5", QStringLiteral("($125.00)"), -125},
        {"", QStringLiteral("($125.00)"), -125},       // beep, the old amount again
        {"1234.5", QStringLiteral("$1") + Sep() + QStringLiteral("234.50"), 1234.5L},
        {"1.2.3", QStringLiteral("$1") + Sep() + QStringLiteral("234.50"), 1234.5L},
        {"-", QStringLiteral("$1") + Sep() + QStringLiteral("234.50"), 1234.5L},
        {"0.005", QStringLiteral("$0.01"), 0.005L},
        {"0", QStringLiteral("$0.00"), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypeAndLeave(QString::fromLatin1(c.typed)), c.shown) << c.typed;
        EXPECT_EQ(price_->Value(), c.value) << c.typed;
    }
}

TEST_F(CurrencyEditTest, ReadsItsOwnDisplayWithGroupingAndParentheses) {
    price_->setFocus();
    // Written directly, the text escapes the key filter; dropping $ and the comma leaves 1234.5.
    price_->setText(QStringLiteral("$1,234.5"));
    other_->setFocus();
    EXPECT_EQ(price_->Value(), 1234.5L);
    price_->setFocus();
    price_->setText(QStringLiteral("($5.00)"));
    other_->setFocus();
    EXPECT_EQ(price_->Value(), -5);
    EXPECT_EQ(price_->text(), QStringLiteral("($5.00)"));
}

TEST_F(CurrencyEditTest, EqualValueLeavesADirectlyWrittenTextAlone) {
    price_->setText(QStringLiteral("0"));
    // The field already holds 0, so this is no change and must not replace the written text with
    // $0.00.
    price_->SetValue(0);
    EXPECT_EQ(price_->text(), QStringLiteral("0"));
    price_->SetDisplayFormat(QStringLiteral("$,0.00;($,0.00)"));  // the same format
    EXPECT_EQ(price_->text(), QStringLiteral("0"));
    price_->SetValue(2);
    EXPECT_EQ(price_->text(), QStringLiteral("$2.00"));
    price_->SetDisplayFormat(QStringLiteral("0.0"));
    EXPECT_EQ(price_->text(), QStringLiteral("2.0"));
}

TEST_F(CurrencyEditTest, EnterReadsTheAmountAndGoesOnToTheWindow) {
    price_->setFocus();
    price_->setText(QStringLiteral("3.5"));
    QTest::keyClick(price_, Qt::Key_Return);
    EXPECT_EQ(price_->text(), QStringLiteral("$3.50"));
    EXPECT_EQ(price_->Value(), 3.5L);
}

TEST_F(CurrencyEditTest, ReadOnlyFieldKeepsItsTextWhenLeft) {
    price_->SetValue(12.5L);
    price_->setReadOnly(true);
    // The text now says 19.99 and the amount 12.5, so leaving the field would show if it read or
    // reformatted.
    price_->setText(QStringLiteral("  19.99"));
    price_->setFocus(Qt::TabFocusReason);
    QTest::keyClick(price_, Qt::Key_Tab);
    EXPECT_EQ(price_->text(), QStringLiteral("  19.99"));
    EXPECT_EQ(price_->Value(), 12.5L);
}
