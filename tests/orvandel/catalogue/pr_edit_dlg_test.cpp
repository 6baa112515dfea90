#include "catalogue/pr_edit_dlg.h"

#include "catalogue/currency_edit.h"
#include "support/gui_test.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using orvandel::TPrEditDlg;
using testsupport::Find;

namespace {

class PrEditDlgTest : public testsupport::GuiTest {
protected:
    void SetUp() override {
        dlg_.show();
        dlg_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg_));
    }
    TPrEditDlg dlg_;
};

const char kTooShort[] = "Product codes and names must be at least 5 characters";

}  // namespace

TEST_F(PrEditDlgTest, LaysOutItsFieldsAndMenu) {
    EXPECT_EQ(dlg_.windowTitle(), QStringLiteral("Add Product"));
    EXPECT_FALSE(dlg_.windowFlags() & Qt::WindowCloseButtonHint);
    auto* client = Find<QWidget>(&dlg_, "Client");
    EXPECT_EQ(client->size(), QSize(545, 277));
    EXPECT_EQ(Find<QLineEdit>(&dlg_, "CodeTE")->geometry(), QRect(196, 8, 97, 24));
    EXPECT_EQ(dlg_.CodeTE->maxLength(), 10);
    EXPECT_EQ(dlg_.NameTE->geometry(), QRect(196, 37, 161, 24));
    EXPECT_EQ(dlg_.NameTE->maxLength(), 30);
    EXPECT_EQ(Find<orvandel::TCurrencyEdit>(&dlg_, "PriceTE")->geometry(), QRect(196, 66, 84, 25));
    EXPECT_EQ(dlg_.PriceTE->DisplayFormat(), QStringLiteral("$,0.00;($,0.00)"));
    EXPECT_EQ(Find<QPlainTextEdit>(&dlg_, "PrDescMemo")->geometry(), QRect(16, 104, 513, 117));
    EXPECT_EQ(Find<QPushButton>(&dlg_, "OKButton")->text(), QStringLiteral("Save"));
    EXPECT_EQ(Find<QPushButton>(&dlg_, "CancelButton")->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(Find<QLabel>(&dlg_, "CodeLabel")->text(), QStringLiteral("Product Code (5-10 chars):"));
    EXPECT_EQ(Find<QLabel>(&dlg_, "CodeLabel")->pos(), QPoint(15, 12));

    const struct { QAction* item; const char* caption; const char* key; } items[] = {
        {dlg_.Cut1, "Cu&t", "Ctrl+X"}, {dlg_.Copy1, "&Copy", "Ctrl+C"},
        {dlg_.Paste1, "&Paste", "Ctrl+V"}, {dlg_.Select1, "Se&lect All", ""},
        {dlg_.Clear1, "Clear", ""},
    };
    const QList<QAction*> shown = Find<QMenu>(&dlg_, "Edit1")->actions();
    ASSERT_EQ(shown.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shown[i], items[i].item);
        EXPECT_EQ(shown[i]->text(), QString::fromLatin1(items[i].caption));
        EXPECT_EQ(shown[i]->shortcut(), QKeySequence(QString::fromLatin1(items[i].key)));
    }
    EXPECT_EQ(dlg_.Edit1->title(), QStringLiteral("&Edit"));
}

TEST_F(PrEditDlgTest, SaveNeedsCodeAndNameOfFiveCharacters) {
    const struct {
        const char* code;
        const char* name;
        bool accepted;
    } cases[] = {
        {"KT10", "Widget Pro", false},
        {"KT100", "Tool", false},
        {"KT100", "Alpha", true},
        {"  1  ", "     ", true},  // blanks count
    };
    for (const auto& c : cases) {
        dlg_.show();
        dlg_.setResult(0);
        dlg_.CodeTE->setText(QString::fromLatin1(c.code));
        dlg_.NameTE->setText(QString::fromLatin1(c.name));
        testsupport::SeenBox box;
        {
            testsupport::ModalDriver driver;
            if (!c.accepted) driver.Then(testsupport::RecordAndPress(&box));
            QTest::mouseClick(dlg_.OKButton, Qt::LeftButton);
        }
        EXPECT_EQ(dlg_.result(), c.accepted ? QDialog::Accepted : 0) << c.code << "/" << c.name;
        EXPECT_EQ(dlg_.isVisible(), !c.accepted) << c.code << "/" << c.name;
        EXPECT_EQ(box.text, c.accepted ? QString() : QString::fromLatin1(kTooShort));
        if (!c.accepted) {
            EXPECT_EQ(box.caption, QApplication::applicationDisplayName());
        }
    }
}

TEST_F(PrEditDlgTest, RefusesADescriptionLongerThanARecordHolds) {
    dlg_.CodeTE->setText(QStringLiteral("KT100"));
    dlg_.NameTE->setText(QStringLiteral("Widget"));
    dlg_.PrDescMemo->setPlainText(QString(1022, QLatin1Char('x')) + QStringLiteral("\ny"));
    testsupport::SeenBox box;
    {
        testsupport::ModalDriver driver;
        driver.Then(testsupport::RecordAndPress(&box));
        dlg_.OKButtonClick();
    }
    EXPECT_TRUE(dlg_.isVisible());
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Product descriptions must be at most 1023")));
    dlg_.PrDescMemo->setPlainText(QString(1021, QLatin1Char('x')) + QStringLiteral("\n"));
    dlg_.OKButtonClick();
    EXPECT_EQ(dlg_.result(), QDialog::Accepted);
    EXPECT_EQ(dlg_.Description(), std::string(1021, 'x') + "\r\n");
}

TEST_F(PrEditDlgTest, DescriptionKeepsItsBytes) {
    const std::string description = "Caf\xE9 \xA0price\r\nline two\r\n";
    dlg_.SetDescription(description);
    EXPECT_EQ(dlg_.PrDescMemo->toPlainText().count(QLatin1Char('\n')), 2);
    EXPECT_EQ(dlg_.Description(), description);
}

TEST_F(PrEditDlgTest, EditMenuActsOnTheFocusedFieldOrTheName) {
    QClipboard* clip = QApplication::clipboard();
    dlg_.CodeTE->setText(QStringLiteral("KT100"));
    dlg_.NameTE->setText(QStringLiteral("Widget"));
    dlg_.PrDescMemo->setPlainText(QStringLiteral("Some text"));

    // Focus on a button: the name field is the target.
    dlg_.OKButton->setFocus();
    dlg_.Select1->trigger();
    dlg_.Copy1->trigger();
    EXPECT_EQ(clip->text(), QStringLiteral("Widget"));
    dlg_.Clear1->trigger();
    EXPECT_EQ(dlg_.NameTE->text(), QString());

    dlg_.CodeTE->setFocus();
    dlg_.CodeTE->setSelection(0, 2);
    dlg_.Cut1->trigger();
    EXPECT_EQ(dlg_.CodeTE->text(), QStringLiteral("100"));
    EXPECT_EQ(clip->text(), QStringLiteral("KT"));

    dlg_.PrDescMemo->setFocus();
    dlg_.Select1->trigger();
    dlg_.Paste1->trigger();
    EXPECT_EQ(dlg_.PrDescMemo->toPlainText(), QStringLiteral("KT"));

    // Clear empties the whole price field; leaving it then brings the amount back.
    dlg_.PriceTE->SetValue(5);
    dlg_.PriceTE->setFocus();
    dlg_.PriceTE->setSelection(0, 1);
    dlg_.Clear1->trigger();
    EXPECT_EQ(dlg_.PriceTE->text(), QString());
    dlg_.PrDescMemo->setFocus();
    EXPECT_EQ(dlg_.PriceTE->text(), QStringLiteral("$5.00"));
}

TEST_F(PrEditDlgTest, EditMenuChangesNoReadOnlyField) {
    QApplication::clipboard()->clear();
    dlg_.PriceTE->setText(QStringLiteral("  19.95"));
    dlg_.PriceTE->setReadOnly(true);
    dlg_.PriceTE->setFocus();
    dlg_.Clear1->trigger();
    dlg_.Select1->trigger();
    dlg_.Cut1->trigger();
    EXPECT_EQ(dlg_.PriceTE->text(), QStringLiteral("  19.95"));
    EXPECT_EQ(QApplication::clipboard()->text(), QString());  // Cut does not copy either
    dlg_.Copy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("  19.95"));
}
