#include "catalogue/prod_window.h"
#include "orvandel/recording_desk_ui.h"

#include "catalogue/currency_edit.h"
#include "catalogue/pr_edit_dlg.h"
#include "shell/desk.h"
#include "shell/desk_app.h"
#include "shell/main1.h"
#include "support/gui_test.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <vector>

using orvandel::ProductRecord;
using orvandel::TPrEditDlg;
using orvandel::TProdWindow;
using namespace testsupport;

namespace {

using RecordingUi = testsupport::RecordingDeskUi;

ProductRecord Product(std::string code, std::string name, std::string price, std::string desc = {}) {
    ProductRecord r;
    r.Code = std::move(code);
    r.Name = std::move(name);
    r.Price = std::move(price);
    r.Description = std::move(desc);
    return r;
}

// The catalogue window on a real product.dat in a temporary data folder.
class ProdWindowTest : public GuiTest {
protected:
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
        desk_.OpenProductFile();
        win_.show();
        win_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&win_));
    }

    std::vector<ProductRecord> FileRecords() const {
        const std::string bytes = ReadFileBytes(desk_.ProductPath);
        std::vector<ProductRecord> records;
        for (std::size_t at = 0; at + ProductRecord::kSize <= bytes.size(); at += ProductRecord::kSize)
            records.push_back(ProductRecord::Decode(bytes.data() + at));
        return records;
    }

    QString Cell(int row, int column) const {
        return win_.ProdList->model()->index(row, column).data().toString();
    }
    int Rows() const { return win_.ProdList->model()->rowCount(); }
    QStringList Column(int column) const {
        QStringList cells;
        for (int r = 0; r < Rows(); ++r) cells << Cell(r, column);
        return cells;
    }
    void SelectRow(int row) { win_.ProdList->setCurrentIndex(win_.ProdList->model()->index(row, 0)); }

    RecordingUi ui_;
    orvandel::Desk desk_{ui_};
    TPrEditDlg dlg_;
    TProdWindow win_{desk_, dlg_};
};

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
    EXPECT_EQ(win_.ProdList->geometry(), QRect(17, 32, 509, 221));
    const int widths[] = {84, 136, 70, 189};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(win_.ProdList->columnWidth(c), widths[c]) << c;
    EXPECT_EQ(win_.ProdList->rowHeight(0), 18);
    EXPECT_EQ(win_.ProdList->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(Find<QPushButton>(&win_, "CodeButton")->geometry(), QRect(16, 7, 85, 18));
    EXPECT_EQ(Find<QPushButton>(&win_, "AddButton")->text(), QStringLiteral("&Add..."));
    EXPECT_EQ(Find<QPushButton>(&win_, "DeleteButton")->text(), QStringLiteral("&Remove"));
    EXPECT_EQ(Find<QPushButton>(&win_, "EditButton")->text(), QStringLiteral("&Edit"));
    EXPECT_EQ(Find<QPushButton>(&win_, "OKButton")->geometry(), QRect(433, 262, 92, 25));
    EXPECT_TRUE(win_.CodeButton->font().bold());
    EXPECT_FALSE(win_.NameButton->font().bold());
    EXPECT_EQ(Column(2), QStringList{QStringLiteral("   9.95")});

    win_.OKButton->click();
    EXPECT_FALSE(win_.isVisible());
}

TEST_F(ProdWindowTest, EmptyCatalogueShowsOneEmptyRowAndStillAdds) {
    Open({});
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0), QString());
    {
        ModalDriver driver(500);  // Edit and Remove open nothing
        win_.EditButton->click();
        win_.DeleteButton->click();
    }
    ModalDriver driver;
    driver.Then([](QWidget* m) {
        TPrEditDlg* d = EditDlg(m);
        if (!d) return;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Add Product"));
        EXPECT_EQ(d->PriceTE->text(), QStringLiteral("0"));  // written directly, left alone
        EXPECT_TRUE(d->CodeTE->hasFocus());
        QTest::keyClicks(d->CodeTE, QStringLiteral("KT100"));
        d->NameTE->setText(QStringLiteral("Widget Pro"));
        d->PriceTE->setFocus();
        QTest::keyClicks(d->PriceTE, QStringLiteral("1234.5"));
        d->PrDescMemo->setPlainText(QStringLiteral("Line one\nLine two"));
        QTest::mouseClick(d->OKButton, Qt::LeftButton);  // leaving the price shows $1,234.50
    });
    win_.AddButton->click();
    ASSERT_TRUE(driver.Done());
    const auto records = FileRecords();
    ASSERT_EQ(records.size(), 1u);
    const std::string sep = orvandel::DeskThousandsSeparator().toStdString();
    EXPECT_EQ(records[0].Code, "KT100");
    EXPECT_EQ(records[0].Name, "Widget Pro");
    EXPECT_EQ(records[0].Price, "1" + sep + "234.50");
    EXPECT_EQ(records[0].Description, "Line one\r\nLine two");
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 2).toStdString(), "1" + sep + "234.50");  // 8 characters: not widened
    EXPECT_EQ(Cell(0, 3), QStringLiteral("Line one\u00B6 Line two"));
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(ProdWindowTest, CancelledAddChangesNothing) {
    Open({Product("KT100", "Widget", "9.95")});
    const std::string before = ReadFileBytes(desk_.ProductPath);
    ModalDriver driver;
    driver.Then([](QWidget* m) {
        TPrEditDlg* d = EditDlg(m);
        if (!d) return;
        d->CodeTE->setText(QStringLiteral("NEW01"));
        d->NameTE->setText(QStringLiteral("Other"));
        QTest::mouseClick(d->CancelButton, Qt::LeftButton);
    });
    win_.AddButton->click();
    EXPECT_EQ(ReadFileBytes(desk_.ProductPath), before);
    EXPECT_EQ(Rows(), 1);
}

TEST_F(ProdWindowTest, EditKeepsCodeAndPriceAndEmptiesAnOldDescription) {
    Open({Product("AA100", "First", "19.95", "Has text"), Product("BB200", "Second", "5.00")});
    ModalDriver driver;
    driver.Then([](QWidget* m) {
        TPrEditDlg* d = EditDlg(m);
        if (!d) return;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Product"));
        EXPECT_EQ(d->CodeTE->text(), QStringLiteral("BB200"));
        EXPECT_EQ(d->PriceTE->text(), QStringLiteral("   5.00"));
        EXPECT_EQ(d->PrDescMemo->toPlainText(), QString());  // not the first product's text
        EXPECT_TRUE(d->NameTE->hasFocus());
        for (QLineEdit* f : {d->CodeTE, static_cast<QLineEdit*>(d->PriceTE)}) {
            EXPECT_TRUE(f->isReadOnly());
            EXPECT_EQ(f->palette().color(QPalette::Base), QColor(192, 192, 192));
        }
        // Typing into the locked fields and passing through them changes nothing.
        d->PriceTE->setFocus();
        QTest::keyClicks(d->PriceTE, QStringLiteral("99"));
        QTest::keyClicks(d->CodeTE, QStringLiteral("X"));
        d->NameTE->setFocus();
        d->NameTE->setText(QStringLiteral("Second Edition"));
        d->PrDescMemo->setPlainText(QStringLiteral("New text"));
        QTest::mouseClick(d->OKButton, Qt::LeftButton);
    });
    SelectRow(1);
    win_.EditButton->click();
    ASSERT_TRUE(driver.Done());
    EXPECT_FALSE(dlg_.CodeTE->isReadOnly());
    EXPECT_FALSE(dlg_.PriceTE->isReadOnly());
    EXPECT_NE(dlg_.CodeTE->palette().color(QPalette::Base), QColor(192, 192, 192));

    const auto records = FileRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Name, "First");
    EXPECT_EQ(records[1].Code, "BB200");
    EXPECT_EQ(records[1].Name, "Second Edition");
    EXPECT_EQ(records[1].Price, "   5.00");  // the price as the catalogue holds it
    EXPECT_EQ(records[1].Description, "New text");
    EXPECT_EQ(Cell(1, 1), QStringLiteral("Second Edition"));
    EXPECT_EQ(win_.ProdList->currentIndex().row(), 1);
}

TEST_F(ProdWindowTest, DoubleClickEditsAndCancelUnlocksTheFields) {
    Open({Product("AA100", "First", "19.95")});
    ModalDriver driver;
    driver.Then([](QWidget* m) { QTest::mouseClick(EditDlg(m)->CancelButton, Qt::LeftButton); });
    const QRect cell = win_.ProdList->visualRect(win_.ProdList->model()->index(0, 1));
    QTest::mouseClick(win_.ProdList->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(win_.ProdList->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(driver.Done());
    EXPECT_FALSE(dlg_.CodeTE->isReadOnly());
    EXPECT_FALSE(dlg_.PriceTE->isReadOnly());
    EXPECT_EQ(FileRecords()[0].Name, "First");
}

TEST_F(ProdWindowTest, RemoveAsksFirstAndKeepsTheProductOnCancel) {
    Open({Product("AA100", "First", "1.00"), Product("BB200", "Second", "2.00"),
          Product("CC300", "Third", "3.00")});
    SelectRow(1);
    SeenBox box;
    {
        ModalDriver driver;
        driver.Then([&box](QWidget* m) {
            box.caption = MessageCaption(m);
            box.text = MessageText(m);
            box.icon = MessageIcon(m);
            PressButton(m, QStringLiteral("&Cancel"));
        });
        win_.DeleteButton->click();
    }
    EXPECT_EQ(box.caption, QStringLiteral("Warning"));
    EXPECT_EQ(box.text, QStringLiteral("Sure you want to remove Second?"));
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(Rows(), 3);

    {
        ModalDriver driver;
        driver.Then([](QWidget* m) { PressButton(m, QStringLiteral("&Yes")); });
        win_.DeleteButton->click();
    }
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("AA100"), QStringLiteral("CC300")}));
    EXPECT_EQ(win_.ProdList->currentIndex().row(), 1);  // the next product
    const auto records = FileRecords();
    ASSERT_EQ(records.size(), 3u);  // a free slot remains
    EXPECT_TRUE(records[1].Code.empty());
}

TEST_F(ProdWindowTest, HeadersChooseTheOrder) {
    Open({Product("KT300", "beta", "19.95"), Product("KT100", "Alpha", "10.00"),
          Product("KT200", "alpha2", "9.95")},
         0);
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("KT100"), QStringLiteral("KT200"), QStringLiteral("KT300")}));

    SelectRow(0);  // KT100 stays selected whatever the order
    win_.PriceButton->click();
    EXPECT_EQ(desk_.settings.Sort, 2);
    EXPECT_EQ(Column(2), (QStringList{QStringLiteral("   9.95"), QStringLiteral("  10.00"), QStringLiteral("  19.95")}));
    EXPECT_TRUE(win_.PriceButton->font().bold());
    EXPECT_FALSE(win_.CodeButton->font().bold());
    EXPECT_TRUE(win_.ProdList->hasFocus());
    EXPECT_EQ(Cell(win_.ProdList->currentIndex().row(), 0), QStringLiteral("KT100"));

    win_.NameButton->click();
    EXPECT_EQ(desk_.settings.Sort, 1);
    EXPECT_EQ(Column(1), (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha2"), QStringLiteral("beta")}));
    EXPECT_TRUE(win_.NameButton->font().bold());
    EXPECT_FALSE(win_.PriceButton->font().bold());

    win_.CodeButton->click();
    EXPECT_EQ(desk_.settings.Sort, 0);
    EXPECT_EQ(Column(0).first(), QStringLiteral("KT100"));
}

TEST_F(ProdWindowTest, HeaderOfTheOrderInForceDoesNotReload) {
    Open({Product("KT100", "Widget", "9.95")}, 1);
    // Another program adds a product behind the desk's back.
    orvandel::TProdFile other(desk_.ProductPath, desk_.settings, ui_);
    other.Add(Product("KT050", "Gadget", "1.00"));
    win_.NameButton->click();
    EXPECT_EQ(Rows(), 1);
    win_.CodeButton->click();
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("KT050"), QStringLiteral("KT100")}));
}

TEST_F(ProdWindowTest, DescriptionColumnShowsLineBreaksAsParagraphSigns) {
    Open({Product("KT100", "Widget", "9.95", "The best widget\r\never made for anyone, anywhere"),
          Product("KT200", "Plain", "9.95")});
    EXPECT_EQ(Cell(0, 3), QStringLiteral("The best widget\u00B6 ever made for anyone, a"));
    EXPECT_EQ(Cell(1, 3), QString());
}

TEST_F(ProdWindowTest, ShowsTheNewCatalogueAfterTheFileWasReplaced) {
    Open({Product("KT100", "Widget", "9.95")});
    desk_.settings.Data = (env_.Root() / "other").string() + "/";
    desk_.OpenProductFile();  // as the preferences dialog does: an empty catalogue
    win_.update();
    EXPECT_TRUE(WaitFor([&] { return Cell(0, 0).isEmpty(); }));
    ModalDriver driver(500);
    win_.EditButton->click();  // no product: nothing opens
}

TEST_F(ProdWindowTest, ProductsShowsTheCatalogueWithoutBlockingAndSortIsSaved) {
    std::filesystem::path ini = env_.Config() / "orvandel.ini";
    {
        orvandel::DeskApp app(ui_);
        ASSERT_TRUE(app.Start());
        app.Show();
        ASSERT_TRUE(app.Main1->Products->isEnabled());
        EXPECT_EQ(app.Main1->Products->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
        app.Main1->Products->trigger();  // returns at once: the window is not modal
        ASSERT_TRUE(app.ProdWindow->isVisible());
        EXPECT_FALSE(app.ProdWindow->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        app.Main1->Products->trigger();
        EXPECT_EQ(app.Main1->findChildren<TProdWindow*>().size(), 1);
        app.ProdWindow->PriceHdrClick();
        app.Main1->ExitCommand->trigger();
        app.Finish();
    }
    EXPECT_NE(ReadFileBytes(ini).find("Sort=2\r\n"), std::string::npos);
}

TEST_F(ProdWindowTest, EachChangeHandsTheKeyboardBackToTheGridOnItsRow) {
    Open({Product("AA100", "First", "1.00"), Product("BB200", "Second", "2.00"),
          Product("CC300", "Third", "3.00")});
    const auto backOnRow = [&](const char* after, int row) {
        // The window system hands the activation over in its own time.
        EXPECT_TRUE(WaitFor([&] { return win_.ProdList->hasFocus(); })) << after;
        EXPECT_EQ(QApplication::activeWindow(), &win_) << after;
        EXPECT_EQ(win_.ProdList->currentIndex().row(), row) << after;
    };
    ModalDriver driver;
    driver.Then([](QWidget* m) {
        TPrEditDlg* d = EditDlg(m);
        d->CodeTE->setText(QStringLiteral("BB150"));
        d->NameTE->setText(QStringLiteral("Between"));
        QTest::mouseClick(d->OKButton, Qt::LeftButton);
    });
    win_.AddButton->setFocus();
    win_.AddButton->click();
    backOnRow("Add", 1);  // the new product, in code order

    driver.Then([](QWidget* m) {
        TPrEditDlg* d = EditDlg(m);
        d->NameTE->setText(QStringLiteral("Second Edition"));
        QTest::mouseClick(d->OKButton, Qt::LeftButton);
    });
    SelectRow(2);
    win_.EditButton->setFocus();
    win_.EditButton->click();
    backOnRow("Edit", 2);
    EXPECT_EQ(Cell(2, 1), QStringLiteral("Second Edition"));

    driver.Then([](QWidget* m) { QTest::mouseClick(EditDlg(m)->CancelButton, Qt::LeftButton); });
    SelectRow(3);
    win_.EditButton->click();
    backOnRow("a cancelled Edit", 3);

    driver.Then([](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        ASSERT_TRUE(box && box->defaultButton());
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("&Cancel"));  // Enter keeps it
        PressButton(m, QStringLiteral("&Yes"));
    });
    SelectRow(1);
    win_.DeleteButton->setFocus();
    win_.DeleteButton->click();
    backOnRow("Remove", 1);  // the product after the removed one
    EXPECT_EQ(Cell(1, 0), QStringLiteral("BB200"));
    ASSERT_TRUE(driver.Done());
}

TEST_F(ProdWindowTest, TabGoesFromTheGridThroughTheButtons) {
    Open({Product("AA100", "First", "1.00"), Product("BB200", "Second", "2.00")});
    win_.ProdList->setFocus();
    for (QWidget* next : std::initializer_list<QWidget*>{win_.AddButton, win_.DeleteButton,
                                                         win_.EditButton, win_.OKButton, win_.ProdList}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(ProdWindowTest, ColumnsGrowForTheirTextAndTheHeadersFollow) {
    Open({Product("WWWWWWWWWW", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "99,999.99")});
    const QFontMetrics metrics(win_.ProdList->font());
    for (int c = 0; c < 3; ++c)
        EXPECT_GT(win_.ProdList->columnWidth(c), metrics.horizontalAdvance(Cell(0, c))) << c;
    EXPECT_EQ(win_.ProdList->columnWidth(3), 189);  // no description: as designed
    const QPoint grid = win_.ProdList->geometry().topLeft() + QPoint(win_.ProdList->frameWidth(), 0);
    EXPECT_EQ(win_.NameButton->x(), grid.x() + win_.ProdList->columnViewportPosition(1));
    EXPECT_EQ(win_.NameButton->width(), win_.ProdList->columnWidth(1));
}
