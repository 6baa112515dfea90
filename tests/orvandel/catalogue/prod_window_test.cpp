/*
 * Drives the catalogue window and its edit dialog with button clicks, keys and mouse events, then
 * checks what the grid shows and what product.dat holds. Most tests start with Open, which writes
 * encoded records to a temporary folder, points the desk's settings at it, opens the catalogue and
 * shows the window. A dialog blocks the click that opened it, so the steps that act in it are
 * queued on a ModalDriver before that click. The desk, catalogue, dialog and window belong to the
 * fixture and are shared by its helpers. Records read back from disk are compared apart from grid
 * text, because the two are formatted differently.
 */
#include "catalogue/gui/prod_window.h"
#include "support/product_builder.h"
#include "testsupport/recording_desk_ui.h"

#include "catalogue/gui/currency_edit.h"
#include "catalogue/gui/pr_edit_dlg.h"
#include "catalogue/catalogue.h"
#include "shell/desk.h"
#include "shell/gui/desk_app.h"
#include "shell/gui/main1.h"
#include "support/gui_test.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <fstream>
#include <vector>

using orvandel::ProductRecord;
using orvandel::TPrEditDlg;
using orvandel::TProdWindow;
using namespace support;

namespace {

using RecordingUi = testsupport::RecordingDeskUi;

using support::Product;

// The catalogue window on a real product.dat in a temporary data folder.
class ProdWindowTest : public GuiTest {
protected:
    // Records are written back to back in the order given, so the position in the vector is also
    // the position in the file. The settings are filled in before OpenProductFile, which finds its
    // file through them. The return type has to stay void, because ASSERT_TRUE leaves the function
    // with a plain return.
    void Open(const std::vector<ProductRecord>& products, std::uint16_t sort = 0) {
        std::string bytes;
        for (const auto& p : products) {
            const auto b = p.Encode();
            bytes.append(b.data(), b.size());
        }
        std::filesystem::create_directories(env_.Root() / "data");
        WriteFileBytes(env_.Root() / "data" / "product.dat", bytes);
        desk_.settings.Data = (env_.Root() / "data").string() + "/";
        desk_.settings.Sort = sort;
        catalogue_.OpenProductFile();
        win_.show();
        win_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&win_));
    }

    // Steps through the file one record size at a time; a tail shorter than a record is left out.
    // Free slots are decoded like any other record, so removing a product does not lower the
    // count: three products with one removed still give three entries, one with an empty Code.
    std::vector<ProductRecord> FileRecords() const {
        const std::string bytes = ReadFileBytes(catalogue_.ProductPath);
        std::vector<ProductRecord> records;
        for (std::size_t at = 0; at + ProductRecord::kSize <= bytes.size(); at += ProductRecord::kSize)
            records.push_back(ProductRecord::Decode(bytes.data() + at));
        return records;
    }

    QTableView* Grid() const { return Find<QTableView>(&win_, "ProdList"); }
    QPushButton* Button(const char* name) const { return Find<QPushButton>(&win_, name); }
    // Gives the text as displayed, which can differ from the stored value: a price stored as 9.95
    // is read here as 9.95 with three spaces before it.
    QString Cell(int row, int column) const {
        return Grid()->model()->index(row, column).data().toString();
    }
    int Rows() const { return Grid()->model()->rowCount(); }
    QStringList Column(int column) const {
        QStringList cells;
        for (int r = 0; r < Rows(); ++r) cells << Cell(r, column);
        return cells;
    }
    void SelectRow(int row) { Grid()->setCurrentIndex(Grid()->model()->index(row, 0)); }

    // The order of these members matters: each object is built from references to ones above it,
    // and they are destroyed in reverse, so the window goes before the dialog and the catalogue it
    // was given.
    RecordingUi ui_;
    orvandel::Desk desk_{ui_};
    orvandel::Catalogue catalogue_{desk_};
    TPrEditDlg dlg_;
    TProdWindow win_{catalogue_, dlg_};
};

// The edit dialog's fields, found by their names.
struct EditFields {
    // Holds borrowed pointers, good for as long as the dialog lives. Since the fixture owns dlg_,
    // the same lookup also works after the dialog has closed, which is how the tests check that
    // locked fields were released.
    explicit EditFields(const QWidget* dlg)
        : code(Find<QLineEdit>(dlg, "CodeTE")),
          name(Find<QLineEdit>(dlg, "NameTE")),
          price(Find<orvandel::TCurrencyEdit>(dlg, "PriceTE")),
          desc(Find<QPlainTextEdit>(dlg, "PrDescMemo")),
          save(Find<QPushButton>(dlg, "OKButton")),
          cancel(Find<QPushButton>(dlg, "CancelButton")) {}
    QLineEdit* code;
    QLineEdit* name;
    orvandel::TCurrencyEdit* price;
    QPlainTextEdit* desc;
    QPushButton* save;
    QPushButton* cancel;
};

// Casts the modal widget to the edit dialog. For any other widget it records a failure with the
// window's title and returns null; a fatal ASSERT cannot be used here because the function returns
// a value.
TPrEditDlg* EditDlg(QWidget* modal) {
    auto* dlg = qobject_cast<TPrEditDlg*>(modal);
    if (!dlg) ADD_FAILURE() << "not the edit dialog: " << modal->windowTitle().toStdString();
    return dlg;
}

}  // namespace

TEST_F(ProdWindowTest, LaysOutTheGridAndButtons) {
    Open({Product("KT100", "Widget", "9.95")});
    EXPECT_EQ(win_.windowTitle(), QStringLiteral("Product Database"));
    EXPECT_EQ(win_.size(), QSize(545, 295));
    EXPECT_EQ(Grid()->geometry(), QRect(17, 32, 509, 221));
    // These widths hold for short texts such as this product's. Longer text widens a column, as
    // ColumnsGrowForTheirTextAndTheHeadersFollow checks.
    const int widths[] = {84, 136, 70, 189};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Grid()->columnWidth(c), widths[c]) << c;
    EXPECT_EQ(Grid()->rowHeight(0), 18);
    EXPECT_EQ(Grid()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(Find<QPushButton>(&win_, "CodeButton")->geometry(), QRect(16, 7, 85, 18));
    EXPECT_EQ(Find<QPushButton>(&win_, "AddButton")->text(), QStringLiteral("&Add..."));
    EXPECT_EQ(Find<QPushButton>(&win_, "DeleteButton")->text(), QStringLiteral("&Remove"));
    EXPECT_EQ(Find<QPushButton>(&win_, "EditButton")->text(), QStringLiteral("&Edit"));
    EXPECT_EQ(Find<QPushButton>(&win_, "OKButton")->geometry(), QRect(433, 262, 92, 25));
    // Bold marks the header of the order in force. Open was called with its default sort of 0,
    // which is the order by code.
    EXPECT_TRUE(Button("CodeButton")->font().bold());
    EXPECT_FALSE(Button("NameButton")->font().bold());
    // Prices are padded on the left to seven characters so that they line up: three spaces and the
    // four characters of 9.95.
    EXPECT_EQ(Column(2), QStringList{QStringLiteral("   9.95")});

    Button("OKButton")->click();
    EXPECT_FALSE(win_.isVisible());
}

TEST_F(ProdWindowTest, EmptyCatalogueShowsOneEmptyRowAndStillAdds) {
    Open({});
    // An empty catalogue still has a row count of 1, so the count alone does not tell it from a
    // catalogue of one product; the empty cell text does.
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0), QString());
    // Nothing to act on: Edit and Remove are disabled, and open nothing.
    EXPECT_FALSE(Button("EditButton")->isEnabled());
    EXPECT_FALSE(Button("DeleteButton")->isEnabled());
    {
        // No step is queued, because click() on a disabled button does nothing. The block ends
        // this driver before the next one starts.
        ModalDriver driver(500);
        Button("EditButton")->click();
        Button("DeleteButton")->click();
    }
    ModalDriver driver;
    // Queued before the click on Add, since that click does not return until the dialog has
    // closed. A return in here leaves this step and not the test, so the Done check after the
    // click is what stops the test if a step was not reached.
    driver.Then([](QWidget* m) {
        TPrEditDlg* d = EditDlg(m);
        if (!d) return;
        const EditFields f(d);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Add Product"));
        EXPECT_EQ(f.price->text(), QStringLiteral("0"));  // written directly, left alone
        EXPECT_TRUE(f.code->hasFocus());
        QTest::keyClicks(f.code, QStringLiteral("KT100"));
        f.name->setText(QStringLiteral("Widget Pro"));
        f.price->setFocus();
        QTest::keyClicks(f.price, QStringLiteral("1234.5"));
        f.desc->setPlainText(QStringLiteral("Line one\nLine two"));
        // A simulated mouse press is used because click() would leave the focus in the price
        // field, and it is the loss of focus that formats the price.
        QTest::mouseClick(f.save, Qt::LeftButton);  // leaving the price shows $1,234.50
    });
    Button("AddButton")->click();
    ASSERT_TRUE(driver.Done());
    const auto records = FileRecords();
    ASSERT_EQ(records.size(), 1u);
    // The separator is asked of the desk and not written as a comma, so the expected price follows
    // the setting the program itself uses. With a comma it is 1,234.50, stored without the dollar
    // sign.
    const std::string sep = orvandel::DeskThousandsSeparator().toStdString();
    EXPECT_EQ(records[0].Code, "KT100");
    EXPECT_EQ(records[0].Name, "Widget Pro");
    EXPECT_EQ(records[0].Price, "1" + sep + "234.50");
    // The editor's single line feed is stored as a CR LF pair, which the grid then shows as a
    // paragraph sign and a space.
    EXPECT_EQ(records[0].Description, "Line one\r\nLine two");
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 2).toStdString(), "1" + sep + "234.50");  // 8 characters: not widened
    EXPECT_EQ(Cell(0, 3), QStringLiteral("Line one\u00B6 Line two"));
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_TRUE(Button("EditButton")->isEnabled());
    EXPECT_TRUE(Button("DeleteButton")->isEnabled());
}

// Both fields are filled before Cancel so that there is input to discard. Comparing the whole file
// byte for byte would also catch an added free slot or a rewritten record.
TEST_F(ProdWindowTest, CancelledAddChangesNothing) {
    Open({Product("KT100", "Widget", "9.95")});
    const std::string before = ReadFileBytes(catalogue_.ProductPath);
    ModalDriver driver;
    driver.Then([](QWidget* m) {
        TPrEditDlg* d = EditDlg(m);
        if (!d) return;
        const EditFields f(d);
        f.code->setText(QStringLiteral("NEW01"));
        f.name->setText(QStringLiteral("Other"));
        QTest::mouseClick(f.cancel, Qt::LeftButton);
    });
    Button("AddButton")->click();
    EXPECT_EQ(ReadFileBytes(catalogue_.ProductPath), before);
    EXPECT_EQ(Rows(), 1);
}

TEST_F(ProdWindowTest, EditKeepsCodeAndPriceAndEmptiesAnOldDescription) {
    // The first product has a description and the second has none, so text left over from another
    // record would show up when the second is edited.
    Open({Product("AA100", "First", "19.95", "Has text"), Product("BB200", "Second", "5.00")});
    ModalDriver driver;
    driver.Then([](QWidget* m) {
        TPrEditDlg* d = EditDlg(m);
        if (!d) return;
        const EditFields f(d);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Product"));
        EXPECT_EQ(f.code->text(), QStringLiteral("BB200"));
        EXPECT_EQ(f.price->text(), QStringLiteral("   5.00"));
        EXPECT_EQ(f.desc->toPlainText(), QString());  // not the first product's text
        EXPECT_TRUE(f.name->hasFocus());
        // The cast gives both list elements the same type, which the braced list needs for its
        // type to be deduced; the price field is a class derived from QLineEdit.
        for (QLineEdit* field : {f.code, static_cast<QLineEdit*>(f.price)}) {
            EXPECT_TRUE(field->isReadOnly());
            EXPECT_EQ(field->palette().color(QPalette::Base), QColor(192, 192, 192));
        }
        // Typing into the locked fields and passing through them changes nothing.
        f.price->setFocus();
        QTest::keyClicks(f.price, QStringLiteral("99"));
        QTest::keyClicks(f.code, QStringLiteral("X"));
        f.name->setFocus();
        f.name->setText(QStringLiteral("Second Edition"));
        f.desc->setPlainText(QStringLiteral("New text"));
        QTest::mouseClick(f.save, Qt::LeftButton);
    });
    SelectRow(1);
    Button("EditButton")->click();
    ASSERT_TRUE(driver.Done());
    // The one dialog object serves both Add and Edit, so the lock and the grey background set for
    // an edit have to be undone when it closes. Otherwise the next Add would open with a code that
    // cannot be typed.
    EXPECT_FALSE(EditFields(&dlg_).code->isReadOnly());
    EXPECT_FALSE(EditFields(&dlg_).price->isReadOnly());
    EXPECT_NE(EditFields(&dlg_).code->palette().color(QPalette::Base), QColor(192, 192, 192));

    const auto records = FileRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Name, "First");
    EXPECT_EQ(records[1].Code, "BB200");
    EXPECT_EQ(records[1].Name, "Second Edition");
    EXPECT_EQ(records[1].Price, "5.00");  // as it was read, not as the column shows it
    EXPECT_EQ(records[1].Description, "New text");
    EXPECT_EQ(Cell(1, 1), QStringLiteral("Second Edition"));
    EXPECT_EQ(Grid()->currentIndex().row(), 1);
}

TEST_F(ProdWindowTest, AddRefusesACodeOnFileWithTheCursorInCode) {
    Open({Product("KT100", "Kettle", "9.95")});
    const std::string before = ReadFileBytes(catalogue_.ProductPath);
    // Declared before the driver because the queued step keeps its address and writes to it while
    // the click on Add is still running.
    SeenBox seen;
    ModalDriver driver;
    driver.Then([](QWidget* m) {
        const EditFields f(EditDlg(m));
        f.code->setText(QStringLiteral("KT100"));
        f.name->setText(QStringLiteral("Kettle two"));
        QTest::mouseClick(f.save, Qt::LeftButton);
    });
    // The second modal widget is the message box raised over the open dialog. Once it is
    // dismissed, the dialog is the modal widget again and the third step acts on it.
    driver.Then(RecordAndPress(&seen));
    driver.Then([](QWidget* m) {
        // The same dialog, still open, with the code to mend.
        const EditFields f(EditDlg(m));
        EXPECT_EQ(EditDlg(m)->focusWidget(), f.code);
        // The whole refused code is selected, so typing would replace it without deleting it
        // first.
        EXPECT_EQ(f.code->selectedText(), QStringLiteral("KT100"));
        f.code->setText(QStringLiteral("KT200"));
        QTest::mouseClick(f.save, Qt::LeftButton);
    });
    Button("AddButton")->click();
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(seen.text, QStringLiteral("A product with the code KT100 is already on file."));
    const auto records = FileRecords();
    ASSERT_EQ(records.size(), 2u);
    // One record takes 1092 bytes, the full length of the file before the add. The existing
    // product must be unchanged there, with the new one following from offset 1092.
    EXPECT_EQ(ReadFileBytes(catalogue_.ProductPath).substr(0, 1092), before);
    EXPECT_EQ(records[1].Code, "KT200");
}

// A file written before codes were unique opens, and each row is its own record.
TEST_F(ProdWindowTest, EditAndRemoveOfTheSecondOfTwoEqualCodesLeaveTheFirst) {
    // Both rows have the same code, so a lookup by code could reach the wrong record. The expected
    // result depends on the row standing for its place in the file, and on equal codes keeping
    // file order, which puts Second on row 1.
    Open({Product("KT100", "First", "9.95"), Product("KT100", "Second", "12.50")});
    const std::string first = ReadFileBytes(catalogue_.ProductPath).substr(0, 1092);
    ASSERT_EQ(Cell(1, 1), QStringLiteral("Second"));
    ModalDriver driver;
    driver.Then([](QWidget* m) {
        const EditFields f(EditDlg(m));
        EXPECT_EQ(f.name->text(), QStringLiteral("Second"));
        f.name->setText(QStringLiteral("Second, renamed"));
        QTest::mouseClick(f.save, Qt::LeftButton);
    });
    SelectRow(1);
    Button("EditButton")->click();
    ASSERT_TRUE(driver.Done());
    auto records = FileRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(ReadFileBytes(catalogue_.ProductPath).substr(0, 1092), first);
    EXPECT_EQ(records[1].Name, "Second, renamed");

    SeenBox seen;
    ModalDriver remove;
    remove.Then(RecordAndPress(&seen, QMessageBox::Yes));
    SelectRow(1);
    Button("DeleteButton")->click();
    ASSERT_TRUE(remove.Done());
    EXPECT_EQ(seen.text, QStringLiteral("Sure you want to remove Second, renamed?"));
    EXPECT_EQ(ReadFileBytes(catalogue_.ProductPath).substr(0, 1092), first);
    // Removal marks the slot at offset 1092 as free and does not shorten the file. The string
    // returned by ReadFileBytes lives until the end of this statement, so the pointer into it is
    // valid during the call.
    EXPECT_TRUE(ProductRecord::IsFreeSlot(ReadFileBytes(catalogue_.ProductPath).data() + 1092));
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(ProdWindowTest, DoubleClickEditsAndCancelUnlocksTheFields) {
    Open({Product("AA100", "First", "19.95")});
    ModalDriver driver;
    driver.Then([](QWidget* m) { QTest::mouseClick(EditFields(EditDlg(m)).cancel, Qt::LeftButton); });
    // visualRect is in viewport coordinates and the viewport is what receives an item view's mouse
    // events, so the clicks below go there and not to the grid widget itself.
    const QRect cell = Grid()->visualRect(Grid()->model()->index(0, 1));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(driver.Done());
    EXPECT_FALSE(EditFields(&dlg_).code->isReadOnly());
    EXPECT_FALSE(EditFields(&dlg_).price->isReadOnly());
    EXPECT_EQ(FileRecords()[0].Name, "First");
}

TEST_F(ProdWindowTest, RemoveAsksFirstAndKeepsTheProductOnCancel) {
    Open({Product("AA100", "First", "1.00"), Product("BB200", "Second", "2.00"),
          Product("CC300", "Third", "3.00")});
    SelectRow(1);
    // Declared outside the block because the step fills it by reference and it is read after that
    // driver has gone.
    SeenBox box;
    {
        ModalDriver driver;
        driver.Then([&box](QWidget* m) {
            box.caption = MessageCaption(m);
            box.text = MessageText(m);
            box.icon = MessageIcon(m);
            PressButton(m, QStringLiteral("&Cancel"));
        });
        Button("DeleteButton")->click();
    }
    EXPECT_EQ(box.caption, QStringLiteral("Warning"));
    EXPECT_EQ(box.text, QStringLiteral("Sure you want to remove Second?"));
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(Rows(), 3);

    {
        // The row is not selected again: a cancelled removal must leave row 1 current, so the
        // second click asks about the same product.
        ModalDriver driver;
        driver.Then([](QWidget* m) { PressButton(m, QStringLiteral("&Yes")); });
        Button("DeleteButton")->click();
    }
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("AA100"), QStringLiteral("CC300")}));
    EXPECT_EQ(Grid()->currentIndex().row(), 1);  // the next product
    const auto records = FileRecords();
    ASSERT_EQ(records.size(), 3u);  // a free slot remains
    EXPECT_TRUE(records[1].Code.empty());
}

TEST_F(ProdWindowTest, RemovingTheLastProductDisablesEditAndRemove) {
    Open({Product("AA100", "First", "1.00")});
    SelectRow(0);
    // The button that is about to be disabled gets the focus first. Qt moves the focus away from a
    // widget when it is disabled, and the check at the end pins down that it lands in the grid.
    Button("DeleteButton")->setFocus();
    {
        ModalDriver driver;
        driver.Then([](QWidget* m) { PressButton(m, QStringLiteral("&Yes")); });
        Button("DeleteButton")->click();
    }
    EXPECT_FALSE(Button("EditButton")->isEnabled());
    EXPECT_FALSE(Button("DeleteButton")->isEnabled());
    EXPECT_EQ(win_.focusWidget(), Grid());  // not lost with the disabled button
}

TEST_F(ProdWindowTest, HeadersChooseTheOrder) {
    // The values give a different first row in each order: KT100 by code and by name, KT200 by
    // price. Prices must compare as numbers, since as plain text 10.00 would come before 9.95.
    Open({Product("KT300", "beta", "19.95"), Product("KT100", "Alpha", "10.00"),
          Product("KT200", "alpha2", "9.95")},
         0);
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("KT100"), QStringLiteral("KT200"), QStringLiteral("KT300")}));

    // Row 0 is KT100 in code order. By price it moves to row 1, behind KT200 at 9.95, so the check
    // after the click looks up the code at the current row and not a fixed row number.
    SelectRow(0);  // KT100 stays selected whatever the order
    Button("PriceButton")->click();
    // The setting holds 0 for code, 1 for name and 2 for price, and a header click updates it at
    // once.
    EXPECT_EQ(desk_.settings.Sort, 2);
    EXPECT_EQ(Column(2), (QStringList{QStringLiteral("   9.95"), QStringLiteral("  10.00"), QStringLiteral("  19.95")}));
    EXPECT_TRUE(Button("PriceButton")->font().bold());
    EXPECT_FALSE(Button("CodeButton")->font().bold());
    EXPECT_TRUE(Grid()->hasFocus());
    EXPECT_EQ(Cell(Grid()->currentIndex().row(), 0), QStringLiteral("KT100"));

    Button("NameButton")->click();
    EXPECT_EQ(desk_.settings.Sort, 1);
    EXPECT_EQ(Column(1), (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha2"), QStringLiteral("beta")}));
    EXPECT_TRUE(Button("NameButton")->font().bold());
    EXPECT_FALSE(Button("PriceButton")->font().bold());

    Button("CodeButton")->click();
    EXPECT_EQ(desk_.settings.Sort, 0);
    EXPECT_EQ(Column(0).first(), QStringLiteral("KT100"));
}

TEST_F(ProdWindowTest, HeaderOfTheOrderInForceDoesNotReload) {
    // The second argument puts the name order in force, so the first click on Name below asks for
    // what is already shown and the later click on Code asks for a change.
    Open({Product("KT100", "Widget", "9.95")}, 1);
    // Another program adds a product behind the desk's back.
    orvandel::TProdFile other(catalogue_.ProductPath, desk_.settings, ui_);
    ASSERT_TRUE(orvandel::Made(other.Add(Product("KT050", "Gadget", "1.00"))));
    Button("NameButton")->click();
    // Still the old single row, although the file holds two products by now. The change to code
    // order reads the file again and brings in KT050.
    EXPECT_EQ(Rows(), 1);
    Button("CodeButton")->click();
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("KT050"), QStringLiteral("KT100")}));
}

// A catalogue that can no longer be read: the failure goes to the general error box and the
// grid keeps what it showed.
TEST_F(ProdWindowTest, AFailedReadIsShownInTheGeneralErrorBox) {
    Open({Product("KT100", "Widget", "9.95"), Product("KT200", "Alpha", "1.00")});
    std::filesystem::remove(catalogue_.ProductPath);
    // The old file has to be removed first, because a symlink cannot be created over an existing
    // name. This relies on /proc and so on Linux.
    std::filesystem::create_symlink("/proc/self/mem", catalogue_.ProductPath);  // opens, reads fail
    Button("NameButton")->click();
    ASSERT_EQ(ui_.errors.size(), 1u);
    // A search for the prefix with rfind from position 0 can match at the start of the string and
    // nowhere else, so this tests how the message begins. The text after the colon is left open.
    EXPECT_EQ(ui_.errors[0].rfind("Cannot read " + catalogue_.ProductPath + ": ", 0), 0u) << ui_.errors[0];
    // A successful change to name order would have put Alpha, and so KT200, first. The unchanged
    // order shows that the old rows were kept.
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("KT100"), QStringLiteral("KT200")}));
}

TEST_F(ProdWindowTest, DescriptionColumnShowsLineBreaksAsParagraphSigns) {
    Open({Product("KT100", "Widget", "9.95", "The best widget\r\never made for anyone, anywhere"),
          Product("KT200", "Plain", "9.95")});
    // The text is cut at 40 characters: 15 for the first line, 2 for the sign and space that
    // replace the line break, and 23 of the second line.
    EXPECT_EQ(Cell(0, 3), QStringLiteral("The best widget\u00B6 ever made for anyone, a"));
    EXPECT_EQ(Cell(1, 3), QString());
}

TEST_F(ProdWindowTest, ShowsTheNewCatalogueAfterTheFileWasReplaced) {
    Open({Product("KT100", "Widget", "9.95")});
    desk_.settings.Data = (env_.Root() / "other").string() + "/";
    catalogue_.OpenProductFile();  // as the preferences dialog does: an empty catalogue
    win_.update();
    // update() merely queues a repaint, so the new catalogue appears once events have been
    // processed. The empty first cell is the row an empty catalogue shows.
    EXPECT_TRUE(WaitFor([&] { return Cell(0, 0).isEmpty(); }));
    ModalDriver driver(500);
    Button("EditButton")->click();  // no product: nothing opens
}

TEST_F(ProdWindowTest, ProductsShowsTheCatalogueWithoutBlockingAndSortIsSaved) {
    // The path is taken outside the block and the file is read after it, when the application has
    // finished and been destroyed. This application has its own window, separate from the
    // fixture's win_.
    std::filesystem::path ini = env_.Config() / "orvandel.ini";
    {
        orvandel::DeskApp app(ui_);
        ASSERT_TRUE(app.Start());
        app.Show();
        orvandel::TMain1* main = app.Main1();
        QAction* products = Find<QAction>(main, "Products");
        ASSERT_TRUE(products->isEnabled());
        EXPECT_EQ(products->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
        products->trigger();  // returns at once: the window is not modal
        auto* prodWindow = Find<TProdWindow>(main, "ProdWindow");
        ASSERT_TRUE(prodWindow->isVisible());
        EXPECT_FALSE(prodWindow->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // A second trigger must reuse the existing window; the count of children below would be 2
        // if each trigger made a new one.
        products->trigger();
        EXPECT_EQ(main->findChildren<TProdWindow*>().size(), 1);
        // Has the effect of a click on the price header and makes the order 2, the value expected
        // in the settings file at the end.
        prodWindow->PriceHdrClick();
        Find<QAction>(main, "ExitCommand")->trigger();
        app.Finish();
    }
    EXPECT_NE(ReadFileBytes(ini).find("Sort=2\r\n"), std::string::npos);
}

TEST_F(ProdWindowTest, EachChangeHandsTheKeyboardBackToTheGridOnItsRow) {
    Open({Product("AA100", "First", "1.00"), Product("BB200", "Second", "2.00"),
          Product("CC300", "Third", "3.00")});
    const auto backOnRow = [&](const char* after, int row) {
        // The window system hands the activation over in its own time.
        EXPECT_TRUE(WaitFor([&] { return Grid()->hasFocus(); })) << after;
        EXPECT_EQ(QApplication::activeWindow(), &win_) << after;
        EXPECT_EQ(Grid()->currentIndex().row(), row) << after;
    };
    ModalDriver driver;
    driver.Then([](QWidget* m) {
        const EditFields f(EditDlg(m));
        f.code->setText(QStringLiteral("BB150"));
        f.name->setText(QStringLiteral("Between"));
        QTest::mouseClick(f.save, Qt::LeftButton);
    });
    // click() does not move the focus, so it is placed on the button by hand. Without that the
    // grid might have had the focus all along and the check would prove nothing.
    Button("AddButton")->setFocus();
    Button("AddButton")->click();
    backOnRow("Add", 1);  // the new product, in code order

    driver.Then([](QWidget* m) {
        const EditFields f(EditDlg(m));
        f.name->setText(QStringLiteral("Second Edition"));
        QTest::mouseClick(f.save, Qt::LeftButton);
    });
    // Adding BB150 pushed BB200 from row 1 to row 2 and CC300 to row 3, which is where the steps
    // from here on look for them.
    SelectRow(2);
    Button("EditButton")->setFocus();
    Button("EditButton")->click();
    backOnRow("Edit", 2);
    EXPECT_EQ(Cell(2, 1), QStringLiteral("Second Edition"));

    driver.Then([](QWidget* m) { QTest::mouseClick(EditFields(EditDlg(m)).cancel, Qt::LeftButton); });
    SelectRow(3);
    Button("EditButton")->click();
    backOnRow("a cancelled Edit", 3);

    driver.Then([](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        ASSERT_TRUE(box && box->defaultButton());
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("&Cancel"));  // Enter keeps it
        PressButton(m, QStringLiteral("&Yes"));
    });
    SelectRow(1);
    Button("DeleteButton")->setFocus();
    Button("DeleteButton")->click();
    backOnRow("Remove", 1);  // the product after the removed one
    EXPECT_EQ(Cell(1, 0), QStringLiteral("BB200"));
    // One driver serves all four dialogs, so this single check covers the add, the edit, the
    // cancelled edit and the removal.
    ASSERT_TRUE(driver.Done());
}

TEST_F(ProdWindowTest, TabGoesFromTheGridThroughTheButtons) {
    Open({Product("AA100", "First", "1.00"), Product("BB200", "Second", "2.00")});
    Grid()->setFocus();
    // The list type is spelled out because the elements are pointers to different widget classes.
    // Tab must leave the grid and not step through its cells, which is what a QTableView does by
    // default, and the header buttons are not stops on the way round.
    for (QWidget* next : std::initializer_list<QWidget*>{Button("AddButton"), Button("DeleteButton"),
                                                         Button("EditButton"), Button("OKButton"), Grid()}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(ProdWindowTest, ColumnsGrowForTheirTextAndTheHeadersFollow) {
    Open({Product("WWWWWWWWWW", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "99,999.99")});
    const QFontMetrics metrics(Grid()->font());
    for (int c = 0; c < 3; ++c)
        EXPECT_GT(Grid()->columnWidth(c), metrics.horizontalAdvance(Cell(0, c))) << c;
    EXPECT_EQ(Grid()->columnWidth(3), 189);  // no description: as designed
    // Columns are laid out inside the grid's frame, so a header's position is the grid's left edge
    // plus the frame width plus the column's offset in the viewport.
    const QPoint grid = Grid()->geometry().topLeft() + QPoint(Grid()->frameWidth(), 0);
    EXPECT_EQ(Button("NameButton")->x(), grid.x() + Grid()->columnViewportPosition(1));
    EXPECT_EQ(Button("NameButton")->width(), Grid()->columnWidth(1));
}

// A catalogue of a million products opens, sorts by each header and shows its first and
// last rows; an edit of one product changes only that row's place, without the file read
// again.
TEST_F(ProdWindowTest, AMillionProductsInEachOrder) {
    constexpr int kProducts = 1000000;
    // Pads to seven digits so that text order equals number order: 42 becomes 0000042. A longer
    // number would make the unsigned subtraction wrap round; the largest passed here is 999999.
    const auto padded = [](int n) {
        std::string digits = std::to_string(n);
        return std::string(7 - digits.size(), '0') + digits;
    };
    std::filesystem::create_directories(env_.Root() / "data");
    {
        // Written straight to disk, since a million records of 1092 bytes come to about 1.09 GB,
        // which Open would first gather in one string. One record object is reused and just the
        // fields that vary are changed.
        std::ofstream out(env_.Root() / "data" / "product.dat", std::ios::binary);
        ProductRecord r = Product("", "", "", "A product of the large catalogue");
        for (int i = 0; i < kProducts; ++i) {
            r.Code = "P" + padded(i);
            r.Name = "N" + padded(kProducts - 1 - i);
            // Integer division gives each price to a thousand products in a row: 0 to 999 cost
            // 0.00, 1000 to 1999 cost 1.00, and the last thousand 999.00. Equal prices are
            // expected to stay in file order.
            r.Price = std::to_string(i / 1000) + ".00";
            const auto bytes = r.Encode();
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
        ASSERT_TRUE(out.flush());
    }
    desk_.settings.Data = (env_.Root() / "data").string() + "/";
    desk_.settings.Sort = 0;
    catalogue_.OpenProductFile();
    win_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win_));
    const struct { const char* header; const char* first; const char* last; } orders[] = {
        {"NameButton", "P0999999", "P0000000"},   // names run backwards
        {"PriceButton", "P0000000", "P0999999"},  // a thousand of each price, in file order
        {"CodeButton", "P0000000", "P0999999"},
    };
    // The order starts at 0 and goes to name, price and back to code, so each click asks for a
    // change and none is skipped as already in force. Ending on code puts P0000000 on row 0 for
    // the edit below.
    for (const auto& o : orders) {
        Button(o.header)->click();
        ASSERT_EQ(Rows(), kProducts) << o.header;
        EXPECT_EQ(Cell(0, 0), QString::fromLatin1(o.first)) << o.header;
        EXPECT_EQ(Cell(kProducts - 1, 0), QString::fromLatin1(o.last)) << o.header;
    }
    // Sorted by code: the first product renamed stays first, and the file says so.
    ModalDriver driver;
    driver.Then([](QWidget* m) {
        TPrEditDlg* d = EditDlg(m);
        if (!d) return;
        const EditFields f(d);
        f.name->setText(QStringLiteral("Renamed product"));
        QTest::mouseClick(f.save, Qt::LeftButton);
    });
    SelectRow(0);
    Button("EditButton")->click();
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Renamed product"));
    EXPECT_EQ(Rows(), kProducts);
    std::ifstream in(catalogue_.ProductPath, std::ios::binary);
    // Reads the first record alone, which is where P0000000 was written; FileRecords would load
    // and decode the whole file.
    ProductRecord::Bytes first{};
    ASSERT_TRUE(in.read(first.data(), std::streamsize(first.size())));
    EXPECT_EQ(ProductRecord::Decode(first.data()).Name, "Renamed product");
}
