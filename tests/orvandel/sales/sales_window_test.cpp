// The sales window: opened from the File menu, it lists the log's orders newest first,
// follows the log as it grows, searches, sorts and totals.
#include "sales/gui/sales_window.h"
#include "catalogue/catalogue.h"
#include "sales/gui/sales_model.h"
#include "shell/desk.h"
#include "shell/gui/desk_app.h"
#include "shell/gui/main1.h"
#include "support/gui_test.h"
#include "support/product_builder.h"
#include "testsupport/recording_desk_ui.h"
#include "support/temp_home.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

using namespace support;

namespace {

// The fixture runs a whole desk on a temporary data folder with two products and a log of three
// lines. Tests reach widgets by object name through the main window, as they would be reached on
// screen.
class SalesWindowTest : public GuiTest {
protected:
    void SetUp() override {
        app_ = std::make_unique<orvandel::DeskApp>(ui_);
        desk_ = &app_->State();
        // The folder is set and created before Assemble and before the product file is opened, so
        // what follows works on the test's own files.
        desk_->settings.Data = (env_.Home() / "data").string() + "/";
        std::filesystem::create_directories(desk_->settings.Data);
        app_->Assemble();
        app_->Products().OpenProductFile();
        orvandel::TProdFile& products = *app_->Products().ProdFile();
        ASSERT_TRUE(orvandel::Made(products.Add(Product("TT-200", "Tide Tables", "24.95"))));
        ASSERT_TRUE(orvandel::Made(products.Add(Product("CH-1", "Charts", "9.50"))));
        ASSERT_TRUE(products.Load());
        main_ = app_->Main1();
        // The log's dates in the format of the locale the test runs in.
        Today_ = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
        // The log is written oldest first: Ada, Bo, then the unreadable line. The window shows the
        // reverse, which is why the expectations below begin with the unreadable line.
        Append(Line("Ada Quill", "TT-200") + Line("Bo Tern", "CH-1") +
               "not a line of the desk\r\n");
    }
    void TearDown() override {
        // The desk and its windows go before the base fixture cleans up. From here on desk_ and
        // main_ point at nothing.
        app_.reset();
        GuiTest::TearDown();
    }
    // Builds one log line of nine tab-separated fields, the code being the last. The mail address
    // is made from the first two letters of the name, so Ada Quill gets "Ad@x".
    std::string Line(const std::string& name, const std::string& code) const {
        return Today_ + "\t" + name + "\t\tRoad\tTown\t" + name.substr(0, 2) + "@x\t555\t\t" +
               code + "\r\n";
    }
    void Append(const std::string& bytes) const {
        // The stream is a temporary, so it is closed at the end of the statement and the bytes are
        // in the file when the function returns. Appending leaves the earlier lines and their
        // offsets as they were.
        std::ofstream(desk_->settings.Data + "emaillog.txt", std::ios::app | std::ios::binary)
            << bytes;
    }
    // Goes through the menu item, so the tests also cover the way from the menu to the window. The
    // window belongs to the desk; the caller only borrows the pointer.
    orvandel::TSalesWindow* Open() {
        main_->show();
        Find<QAction>(main_, "Sales")->trigger();
        return Find<orvandel::TSalesWindow>(main_, "SalesWindow");
    }
    // Reads through the view's own model, so the texts come in the order shown, after sorting and
    // searching, and hidden rows are absent.
    static QStringList Column(QTableView* table, int column) {
        QStringList texts;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            texts << table->model()->index(r, column).data().toString();
        return texts;
    }

    // Declared before app_, which is given a reference to it, so that it is destroyed after the
    // desk.
    testsupport::RecordingDeskUi ui_;
    std::unique_ptr<orvandel::DeskApp> app_;
    // Both pointers are borrowed from app_ and are valid only while it lives.
    orvandel::Desk* desk_ = nullptr;
    orvandel::TMain1* main_ = nullptr;
    std::string Today_;
};

}  // namespace

TEST_F(SalesWindowTest, OpensFromTheFileMenuAndFollowsTheLog) {
    QAction* item = Find<QAction>(main_, "Sales");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QStringLiteral("&Sales..."));
    EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    orvandel::TSalesWindow* window = Open();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    auto* table = Find<QTableView>(window, "SalesTable");
    // Newest first; the line the desk did not write is shown as such; the catalogue's
    // name and price beside the code.
    EXPECT_EQ(Column(table, 1),
              (QStringList{QStringLiteral("not a line of the desk"), QStringLiteral("Bo Tern"),
                           QStringLiteral("Ada Quill")}));
    EXPECT_EQ(Column(table, 0).first(), QStringLiteral("unreadable line"));
    EXPECT_EQ(Column(table, 7),
              (QStringList{QString(), QStringLiteral("Charts"), QStringLiteral("Tide Tables")}));
    EXPECT_EQ(Column(table, 8),
              (QStringList{QString(), QStringLiteral("9.50"), QStringLiteral("24.95")}));
    EXPECT_EQ(Find<QLabel>(window, "CountLabel")->text(),
              QStringLiteral("2 orders, 1 unreadable line"));

    // A decode run appends: the new order comes in at the top without a reopen.
    table->setCurrentIndex(table->model()->index(2, 1));
    Append(Line("Cy Otter", "TT-200"));
    // The window notices the longer file on its own while events are processed, so the test has to
    // wait and cannot look at once.
    ASSERT_TRUE(WaitFor([&] { return table->model()->rowCount() == 4; }));
    EXPECT_EQ(Column(table, 1).first(), QStringLiteral("Cy Otter"));
    // The row the publisher was on stays the current one.
    EXPECT_EQ(table->currentIndex().data().toString(), QStringLiteral("Ada Quill"));
}

TEST_F(SalesWindowTest, SearchSortAndTotals) {
    orvandel::TSalesWindow* window = Open();
    auto* table = Find<QTableView>(window, "SalesTable");
    auto* search = Find<QLineEdit>(window, "SearchEdit");
    EXPECT_EQ(window->focusWidget(), search);
    // The word occurs in the catalogue's product name and not in the log line, so finding Ada's
    // order shows that the search covers looked-up columns too.
    QTest::keyClicks(search, QStringLiteral("tide"));
    EXPECT_EQ(Column(table, 1), QStringList{QStringLiteral("Ada Quill")});
    EXPECT_EQ(Find<QLabel>(window, "CountLabel")->text(), QStringLiteral("1 of 3 lines shown"));
    // Down goes on to the orders found.
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_EQ(window->focusWidget(), table);
    search->clear();

    // Sorting by the combo and by the header agree.
    auto* sortBy = Find<QComboBox>(window, "SortCombo");
    auto* descending = Find<QCheckBox>(window, "SortDescending");
    sortBy->setCurrentIndex(1);
    // Qt emits activated for a choice made by the user and not for setCurrentIndex, so the test
    // sends it itself.
    emit sortBy->activated(1);
    descending->setChecked(false);
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(Column(table, 1).first(), QStringLiteral("Ada Quill"));
    // Now the other way round: sorting from the header has to move the combo and the check box.
    // Prices must compare as numbers here, since as text "9.50" would come before "24.95" in
    // descending order.
    table->sortByColumn(8, Qt::DescendingOrder);
    EXPECT_EQ(sortBy->currentIndex(), 8);
    EXPECT_TRUE(descending->isChecked());
    EXPECT_EQ(Column(table, 1).first(), QStringLiteral("Ada Quill"));

    // The totals: the note about prices, and the unreadable line counted apart.
    Find<QTabWidget>(window, "SalesTabs")->setCurrentIndex(1);
    // Three rows are one for CH-1, one for TT-200 and the closing total. The wait is for the
    // totals to be filled in after the tab is shown.
    ASSERT_TRUE(
        WaitFor([&] { return Find<QTableWidget>(window, "ProductTotals")->rowCount() == 3; }));
    EXPECT_EQ(Find<QLabel>(window, "NoteLabel")->text(),
              QStringLiteral("money at today's catalogue prices"));
    EXPECT_TRUE(Find<QLabel>(window, "UnreadLabel")
                    ->text()
                    .contains(QStringLiteral("1 unreadable line of the log")));
    auto* products = Find<QTableWidget>(window, "ProductTotals");
    EXPECT_EQ(products->item(0, 0)->text(), QStringLiteral("CH-1"));
    EXPECT_EQ(products->item(2, 0)->text(), QStringLiteral("Total"));
    // 24.95 and 9.50 make 34.45. The expected text is formatted with the locale of the test run,
    // since the decimal sign depends on it.
    EXPECT_EQ(products->item(2, 4)->text(), QLocale().toString(34.45, 'f', 2));
}

TEST_F(SalesWindowTest, AnOpenWindowMovesWithTheDataFolder) {
    orvandel::TSalesWindow* window = Open();
    auto* table = Find<QTableView>(window, "SalesTable");
    ASSERT_EQ(table->model()->rowCount(), 3);
    const std::string other = (env_.Home() / "other").string() + "/";
    std::filesystem::create_directories(other);
    std::ofstream(other + "emaillog.txt", std::ios::binary) << Line("Dee Marsh", "TT-200");
    // Changing the setting alone tells nobody; the call that follows passes the news on. The rows
    // are compared without waiting, so the open window must have read the other log by the time
    // the call returns.
    desk_->settings.Data = other;
    desk_->DataFolderChanged();
    EXPECT_EQ(Column(table, 1), QStringList{QStringLiteral("Dee Marsh")});
}

TEST_F(SalesWindowTest, TellsWhichOrdersHaveBeenAnswered) {
    // The notes the decode runs keep: Ada's order file is a reply now, Bo's still the order.
    const std::string answered = (env_.Home() / "ada.txt").string();
    const std::string waiting = (env_.Home() / "bo.txt").string();
    // The answered file has text above a dashed line and the quoted order below it; the waiting
    // file still holds the order's own tagged lines. That difference in content is what the column
    // has to tell apart.
    std::ofstream(answered, std::ios::binary) << "Thank you.\r\n\r\n"
                                              << std::string(62, '-') << "\r\n\r\n>Hello\r\n";
    std::ofstream(waiting, std::ios::binary) << "Hello\r\n\r\n<QVOF>\r\n<NAMA>426F\r\n";
    // A note refers to its order by the byte offset of the log line. Ada's line starts at 0, so
    // Bo's starts at the length of Ada's.
    const std::size_t second = Line("Ada Quill", "TT-200").size();
    std::ofstream(desk_->settings.Data + "emaillog.notes", std::ios::binary)
        << "order\t0\t" << answered << "\r\norder\t" << second << "\t" << waiting << "\r\n";
    orvandel::TSalesWindow* window = Open();
    auto* table = Find<QTableView>(window, "SalesTable");
    // The answers appear some time after the window opens, so the test waits for the first "yes".
    // The unreadable line has no order behind it and its cell stays empty.
    ASSERT_TRUE(WaitFor([&] { return Column(table, 9).contains(QStringLiteral("yes")); }));
    EXPECT_EQ(Column(table, 9),
              (QStringList{QString(), QStringLiteral("no"), QStringLiteral("yes")}));
}
