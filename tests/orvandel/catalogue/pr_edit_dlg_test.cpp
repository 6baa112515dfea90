/*
 * Runs the product dialog as a user would, through its menu, keys and Save button, and also calls
 * its methods directly. A product goes in with Fill, is edited in the fields, and comes out with
 * Record; saving first checks the lengths of code, name and description, and a refusal opens a
 * message box and keeps the dialog open. Since that box is modal, the tests queue its answer with
 * a ModalDriver before they trigger the save. The fixture shows the dialog and looks up its
 * widgets by object name, so those names are part of what is tested.
 */
#include "catalogue/gui/pr_edit_dlg.h"

#include "catalogue/gui/currency_edit.h"
#include "catalogue/product_record.h"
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
    QAction* Item(const char* name) const { return Find<QAction>(&dlg_, name); }

    // Declared before the pointers because members are built in this order and the lookups below
    // need a finished dialog, which also owns the widgets found.
    TPrEditDlg dlg_;
    QLineEdit* const code_ = Find<QLineEdit>(&dlg_, "CodeTE");
    QLineEdit* const name_ = Find<QLineEdit>(&dlg_, "NameTE");
    orvandel::TCurrencyEdit* const price_ = Find<orvandel::TCurrencyEdit>(&dlg_, "PriceTE");
    QPlainTextEdit* const desc_ = Find<QPlainTextEdit>(&dlg_, "PrDescMemo");
    QPushButton* const save_ = Find<QPushButton>(&dlg_, "OKButton");
};

const char kTooShort[] = "Product codes and names must be at least 5 characters";

}  // namespace

TEST_F(PrEditDlgTest, LaysOutItsFieldsAndMenu) {
    EXPECT_EQ(dlg_.windowTitle(), QStringLiteral("Add Product"));
    EXPECT_FALSE(dlg_.windowFlags() & Qt::WindowCloseButtonHint);
    auto* client = Find<QWidget>(&dlg_, "Client");
    EXPECT_EQ(client->size(), QSize(545, 277));
    EXPECT_EQ(Find<QLineEdit>(&dlg_, "CodeTE")->geometry(), QRect(196, 8, 97, 24));
    EXPECT_EQ(code_->maxLength(), 10);
    EXPECT_EQ(name_->geometry(), QRect(196, 37, 161, 24));
    EXPECT_EQ(name_->maxLength(), 30);
    EXPECT_EQ(Find<orvandel::TCurrencyEdit>(&dlg_, "PriceTE")->geometry(), QRect(196, 66, 84, 25));
    EXPECT_EQ(price_->DisplayFormat(), QStringLiteral("$,0.00;($,0.00)"));
    EXPECT_EQ(Find<QPlainTextEdit>(&dlg_, "PrDescMemo")->geometry(), QRect(16, 104, 513, 117));
    EXPECT_EQ(Find<QPushButton>(&dlg_, "OKButton")->text(), QStringLiteral("&Save"));
    EXPECT_EQ(Find<QLabel>(&dlg_, "CodeLabel")->text(), QStringLiteral("Product C&ode (5-10 chars):"));
    EXPECT_EQ(Find<QLabel>(&dlg_, "CodeLabel")->pos(), QPoint(15, 12));

    // An empty key string makes an empty shortcut, so the last two items are expected to have
    // none.
    const struct { QAction* item; const char* caption; const char* key; } items[] = {
        {Item("Cut1"), "Cu&t", "Ctrl+X"}, {Item("Copy1"), "&Copy", "Ctrl+C"},
        {Item("Paste1"), "&Paste", "Ctrl+V"}, {Item("Select1"), "Se&lect All", ""},
        {Item("Clear1"), "Clear", ""},
    };
    const QList<QAction*> shown = Find<QMenu>(&dlg_, "Edit1")->actions();
    ASSERT_EQ(shown.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shown[i], items[i].item);
        EXPECT_EQ(shown[i]->text(), QString::fromLatin1(items[i].caption));
        EXPECT_EQ(shown[i]->shortcut(), QKeySequence(QString::fromLatin1(items[i].key)));
    }
    EXPECT_EQ(Find<QMenu>(&dlg_, "Edit1")->title(), QStringLiteral("&Edit"));
}

TEST_F(PrEditDlgTest, SaveNeedsCodeAndNameOfFiveCharacters) {
    // Both texts need five characters: KT10 has four and fails with a good name, Tool fails with a
    // good code. The last row has five characters in both fields, blanks included, and passes, so
    // the length is counted without trimming.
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
        // An accepted row closes the dialog, so the next one has to show it again.
        dlg_.show();
        // Clears the result of the row before; a refused save must leave it at 0.
        dlg_.setResult(0);
        code_->setText(QString::fromLatin1(c.code));
        name_->setText(QString::fromLatin1(c.name));
        // Stays empty when no box appears, which is what an accepted row expects.
        testsupport::SeenBox box;
        {
            testsupport::ModalDriver driver;
            // Queued before the click, because the click does not return until the modal box is
            // closed.
            if (!c.accepted) driver.Then(testsupport::RecordAndPress(&box));
            QTest::mouseClick(save_, Qt::LeftButton);
        }
        EXPECT_EQ(dlg_.result(), c.accepted ? QDialog::Accepted : 0) << c.code << "/" << c.name;
        EXPECT_EQ(dlg_.isVisible(), !c.accepted) << c.code << "/" << c.name;
        EXPECT_EQ(box.text, c.accepted ? QString() : QString::fromLatin1(kTooShort));
        if (!c.accepted) {
            EXPECT_EQ(box.caption, QApplication::applicationDisplayName());
        }
    }
}

TEST_F(PrEditDlgTest, TabFollowsTheScreenAndEveryLabelHasItsOwnKey) {
    EXPECT_EQ(testsupport::TabChain(code_, 6),
              testsupport::Names({"NameTE", "PriceTE", "PrDescMemo", "CancelButton", "OKButton", "CodeTE"}));
    EXPECT_EQ(testsupport::DuplicateAccessKeys(&dlg_), QStringList());
    // Each field's label leads to it.
    const struct { const char* key; QWidget* field; } keys[] = {
        {"O", code_}, {"N", name_}, {"P", price_}, {"D", desc_},
    };
    for (const auto& k : keys) {
        // Moves the focus off the fields, so that the access key has to bring it there.
        save_->setFocus();
        QTest::keyClick(&dlg_, k.key[0], Qt::AltModifier);
        EXPECT_TRUE(k.field->hasFocus()) << k.key;
    }
}

TEST_F(PrEditDlgTest, RefusedEntryPutsTheKeyboardInTheFieldAtFault) {
    const struct {
        const char* code;
        const char* name;
        bool codeLocked;
        const char* fault;
    } cases[] = {
        {"KT1", "Widget", false, "CodeTE"},
        {"KT1", "Tool", false, "CodeTE"},  // both short: the first on screen
        {"KT100", "Tool", false, "NameTE"},
        {"KT1", "Tool", true, "NameTE"},   // an edit's code cannot be mended
    };
    for (const auto& c : cases) {
        code_->setText(QString::fromLatin1(c.code));
        name_->setText(QString::fromLatin1(c.name));
        code_->setReadOnly(c.codeLocked);
        // The price field is at fault in no row, so a refusal that leaves the focus alone is
        // noticed.
        price_->setFocus();
        {
            testsupport::ModalDriver driver;
            driver.Then([](QWidget* box) { testsupport::PressButton(box, QMessageBox::Ok); });
            // Called directly rather than by a click, which could move the focus to the button
            // first.
            dlg_.OKButtonClick();
        }
        // Asks the dialog which widget holds its focus, since that answer stands even if the
        // window is not active again right after the box closes.
        ASSERT_NE(dlg_.focusWidget(), nullptr) << c.code << "/" << c.name;
        EXPECT_EQ(dlg_.focusWidget()->objectName().toStdString(), c.fault)
            << c.code << "/" << c.name;
        code_->setReadOnly(false);
    }
}

TEST_F(PrEditDlgTest, RefusesADescriptionLongerThanARecordHolds) {
    code_->setText(QStringLiteral("KT100"));
    name_->setText(QStringLiteral("Widget"));
    // A line break is stored as two bytes: 1022 + 2 + 1 makes 1025, over the limit of 1023. The
    // text accepted below has 1021 + 2, exactly the limit.
    desc_->setPlainText(QString(1022, QLatin1Char('x')) + QStringLiteral("\ny"));
    testsupport::SeenBox box;
    {
        testsupport::ModalDriver driver;
        driver.Then(testsupport::RecordAndPress(&box));
        dlg_.OKButtonClick();
    }
    EXPECT_TRUE(dlg_.isVisible());
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Product descriptions must be at most 1023")));
    desc_->setPlainText(QString(1021, QLatin1Char('x')) + QStringLiteral("\n"));
    dlg_.OKButtonClick();
    EXPECT_EQ(dlg_.result(), QDialog::Accepted);
    EXPECT_EQ(dlg_.Description(), std::string(1021, 'x') + "\r\n");
}

TEST_F(PrEditDlgTest, DescriptionKeepsItsBytes) {
    // Bytes E9 and A0 lie outside ASCII. Qt's toPlainText turns a no-break space into a plain one,
    // so A0 comes back intact only if Description does not rest on that call alone.
    const std::string description = "Caf\xE9 \xA0price\r\nline two\r\n";
    dlg_.SetDescription(description);
    EXPECT_EQ(desc_->toPlainText().count(QLatin1Char('\n')), 2);
    EXPECT_EQ(dlg_.Description(), description);
}

TEST_F(PrEditDlgTest, FillShowsAProductAndRecordTakesItBack) {
    orvandel::ProductRecord stored;
    // Not among the texts the fields take, yet an edit must hand it back unchanged.
    stored.Reserved = 7;
    stored.Code = "KT100-LONG12";  // longer than the field takes
    stored.Name = "Widget";
    stored.Price = "  19.95";
    stored.Description = "Two\r\nlines";
    const QColor silver(192, 192, 192);

    // Filled twice for an edit, the fields still get their own colours back afterwards.
    const QColor normal = code_->palette().color(QPalette::Base);
    dlg_.Fill(stored, TPrEditDlg::Mode::Edit);
    // If this call took the present background for the normal one, it would store silver and the
    // fields would stay silver after the dialog closes.
    dlg_.Fill(stored, TPrEditDlg::Mode::Edit);
    EXPECT_EQ(dlg_.windowTitle(), QStringLiteral("Edit Product"));
    EXPECT_EQ(name_->text(), QStringLiteral("Widget"));
    EXPECT_EQ(price_->text(), QStringLiteral("  19.95"));
    EXPECT_EQ(desc_->toPlainText(), QStringLiteral("Two\nlines"));
    EXPECT_TRUE(name_->hasFocus());
    // The cast gives both list entries one type; otherwise the loop's initializer list could not
    // be deduced.
    for (QLineEdit* field : {code_, static_cast<QLineEdit*>(price_)}) {
        EXPECT_TRUE(field->isReadOnly());
        EXPECT_EQ(field->palette().color(QPalette::Base), silver);
    }
    name_->setText(QStringLiteral("Widget Pro"));
    orvandel::ProductRecord edited = dlg_.Record();
    EXPECT_EQ(edited.Code, stored.Code);  // the stored code, not the field's cut text
    EXPECT_EQ(edited.Reserved, 7);
    EXPECT_EQ(edited.Name, "Widget Pro");
    EXPECT_EQ(edited.Price, "  19.95");
    EXPECT_EQ(edited.Description, stored.Description);
    // Closing ends the edit lock: both fields become writable and get their normal background
    // back.
    dlg_.reject();
    for (QLineEdit* field : {code_, static_cast<QLineEdit*>(price_)}) {
        EXPECT_FALSE(field->isReadOnly());
        EXPECT_EQ(field->palette().color(QPalette::Base), normal);
    }

    // reject hid the dialog, and hasFocus holds only in an active window.
    dlg_.show();
    dlg_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg_));
    dlg_.Fill(orvandel::ProductRecord{}, TPrEditDlg::Mode::Add);
    EXPECT_EQ(dlg_.windowTitle(), QStringLiteral("Add Product"));
    EXPECT_EQ(code_->text(), QString());
    EXPECT_EQ(name_->text(), QString());
    EXPECT_EQ(price_->text(), QStringLiteral("0"));
    EXPECT_EQ(desc_->toPlainText(), QString());
    EXPECT_TRUE(code_->hasFocus());
    code_->setText(QStringLiteral("NEW01"));
    name_->setText(QStringLiteral("Gadget"));
    price_->setText(QStringLiteral("$5.00"));
    const orvandel::ProductRecord added = dlg_.Record();
    EXPECT_EQ(added.Code, "NEW01");
    EXPECT_EQ(added.Name, "Gadget");
    EXPECT_EQ(added.Price, "5.00");  // without its "$"
    EXPECT_EQ(added.Description, "");
}

TEST_F(PrEditDlgTest, EditMenuActsOnTheFocusedFieldOrTheName) {
    QClipboard* clip = QApplication::clipboard();
    code_->setText(QStringLiteral("KT100"));
    name_->setText(QStringLiteral("Widget"));
    desc_->setPlainText(QStringLiteral("Some text"));

    // Focus on a button: the name field is the target.
    save_->setFocus();
    Item("Select1")->trigger();
    Item("Copy1")->trigger();
    EXPECT_EQ(clip->text(), QStringLiteral("Widget"));
    Item("Clear1")->trigger();
    EXPECT_EQ(name_->text(), QString());

    code_->setFocus();
    code_->setSelection(0, 2);
    Item("Cut1")->trigger();
    EXPECT_EQ(code_->text(), QStringLiteral("100"));
    EXPECT_EQ(clip->text(), QStringLiteral("KT"));

    desc_->setFocus();
    Item("Select1")->trigger();
    // Puts KT, left on the clipboard by the cut above, in place of the whole selected text.
    Item("Paste1")->trigger();
    EXPECT_EQ(desc_->toPlainText(), QStringLiteral("KT"));

    // Clear empties the whole price field; leaving it then brings the amount back.
    price_->SetValue(5);
    price_->setFocus();
    // One selected character shows that Clear does not stop at the selection.
    price_->setSelection(0, 1);
    Item("Clear1")->trigger();
    EXPECT_EQ(price_->text(), QString());
    desc_->setFocus();
    EXPECT_EQ(price_->text(), QStringLiteral("$5.00"));
}

TEST_F(PrEditDlgTest, EditMenuChangesNoReadOnlyField) {
    // Emptied first, so that an empty clipboard later proves the cut copied nothing.
    QApplication::clipboard()->clear();
    price_->setText(QStringLiteral("  19.95"));
    price_->setReadOnly(true);
    price_->setFocus();
    Item("Clear1")->trigger();
    Item("Select1")->trigger();
    Item("Cut1")->trigger();
    EXPECT_EQ(price_->text(), QStringLiteral("  19.95"));
    EXPECT_EQ(QApplication::clipboard()->text(), QString());  // Cut does not copy either
    // Copy changes nothing in the field, so it works on read-only text, here with the selection
    // Select1 made.
    Item("Copy1")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("  19.95"));
}
