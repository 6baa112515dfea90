/*
 * Shows the orders and their totals on two pages and keeps them in step with the log, the
 * catalogue and the data folder. SyncWithDesk takes over the desk's state and opens or follows the
 * log; the file watcher leads to Follow through a short timer. The model's LogChanged then updates
 * the count at once and the totals by a timer of their own. Reply states are read in small batches
 * from the event loop, starting with CheckReplies and kept by path in replyCache_. The constructor
 * builds the pages first, since tab order, window size and connections use what they create.
 */
#include "sales/gui/sales_window.h"

#include "sales/gui/sales_chart.h"
#include "sales/gui/sales_model.h"
#include "sales/sales_csv.h"

#include "catalogue/catalogue.h"
#include "platform/gui/qt_text.h"
#include "shell/desk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvandel {
namespace {

// Limits how many reply states are read from disk in one timer tick, so that the window still
// answers between batches of a long log.
constexpr std::size_t kRepliesPerTick = 64;

DayNumber DayOf(const QDate& date) { return ToDayNumber({date.year(), date.month(), date.day()}); }

// The buddy lets the letter after & in the caption, such as Alt+S for "&Search:", move the focus
// to the control.
QLabel* Buddy(const QString& caption, QWidget* control, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(control);
    return label;
}

// Shows cents with two decimals as the locale writes them: 12345 gives 123.45 in an English one.
QString Money(std::int64_t cents) {
    return QLocale().toString(static_cast<double>(cents) / 100, 'f', 2);
}

QTableWidget* TotalsTable(const char* name, const QString& accessibleName,
                          const QStringList& titles, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(titles.size()), parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setAccessibleName(accessibleName);
    table->setHorizontalHeaderLabels(titles);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the table for the next control instead of walking through its cells, which the
    // window's tab order depends on.
    table->setTabKeyNavigation(false);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// setItem gives the item to the table, which deletes the one that stood in the cell, so refilling
// the totals leaks nothing.
void SetCell(QTableWidget* table, int row, int column, const QString& text, bool number = false) {
    auto* item = new QTableWidgetItem(text);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setItem(row, column, item);
}

}  // namespace

TSalesWindow::TSalesWindow(Desk& desk, Catalogue& catalogue, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      desk_(desk),
      catalogue_(catalogue),
      model_(new SalesModel(this)) {
    setObjectName(QStringLiteral("SalesWindow"));
    setWindowTitle(QStringLiteral("Sales"));

    SalesTabs = new QTabWidget(this);
    SalesTabs->setObjectName(QStringLiteral("SalesTabs"));
    // The pages are made without a parent; addTab makes the tab widget their owner. Building the
    // totals page already starts totalsTimer_, but its timeout needs the event loop, so it comes
    // after the connections below are made.
    SalesTabs->addTab(BuildOrdersPage(), QStringLiteral("&Orders"));
    SalesTabs->addTab(BuildTotalsPage(), QStringLiteral("Tot&als"));

    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    ExportButton = new QPushButton(QStringLiteral("&Export CSV..."), this);
    ExportButton->setObjectName(QStringLiteral("ExportButton"));
    ExportButton->setToolTip(
        QStringLiteral("Saves the orders shown, or on the Totals page the totals"));
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    // Return in the search field or the table is no press of a button.
    ExportButton->setAutoDefault(false);
    CloseButton->setAutoDefault(false);
    connect(ExportButton, &QPushButton::clicked, this, &TSalesWindow::ExportButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &TSalesWindow::CloseButtonClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(StatusLabel, 1);
    buttons->addWidget(ExportButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SalesTabs, 1);
    layout->addLayout(buttons);

    // The pages' controls in the order they stand, then the buttons.
    setTabOrder(SearchEdit, SortCombo);
    setTabOrder(SortCombo, SortDescending);
    setTabOrder(SortDescending, SalesTable);
    setTabOrder(PeriodCombo, FromDate);
    setTabOrder(FromDate, ToDate);
    setTabOrder(ToDate, ChartCombo);
    setTabOrder(ChartCombo, MonthTotals);
    setTabOrder(MonthTotals, ProductTotals);
    setTabOrder(ProductTotals, ExportButton);
    setTabOrder(ExportButton, CloseButton);

    watcher_ = new QFileSystemWatcher(this);
    // A new start sets the wait back to 150 ms, so a burst of writes to the log leads to one
    // Follow after the last of them.
    followTimer_.setSingleShot(true);
    followTimer_.setInterval(150);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { followTimer_.start(); });
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
            [this] { followTimer_.start(); });
    connect(&followTimer_, &QTimer::timeout, this, &TSalesWindow::Follow);
    // With no interval set it fires as soon as the event loop is reached again, so several changes
    // in a row, such as a new catalogue and then a new log, cost one UpdateTotals.
    totalsTimer_.setSingleShot(true);
    connect(&totalsTimer_, &QTimer::timeout, this, &TSalesWindow::UpdateTotals);
    // This one repeats: it fires whenever the event loop has nothing else to do, until
    // CheckSomeReplies stops it at the end of the log.
    replyTimer_.setInterval(0);
    connect(&replyTimer_, &QTimer::timeout, this, &TSalesWindow::CheckSomeReplies);
    connect(model_, &SalesModel::LogChanged, this, [this] {
        UpdateCount();
        totalsTimer_.start();
    });
    // A new filter resets the model without LogChanged: the count of lines shown changes, while
    // the totals cover the log whatever the filter.
    connect(model_, &QAbstractItemModel::modelReset, this, &TSalesWindow::UpdateCount);

    // Wide enough for every column, where the screen allows (ShowBeside).
    const QFontMetrics fm = fontMetrics();
    // tableWidth_ was summed up by BuildOrdersPage, so this has to come after the pages are built.
    resize(
        tableWidth_ + fm.averageCharWidth() * 8 + style()->pixelMetric(QStyle::PM_ScrollBarExtent),
        fm.height() * 34);
}

TSalesWindow::~TSalesWindow() = default;

// The controls get their starting state before their signals are connected, so building the page
// does not call SortChosen or SortShown.
QWidget* TSalesWindow::BuildOrdersPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("OrdersPage"));
    SearchEdit = new QLineEdit(page);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setClearButtonEnabled(true);
    SearchEdit->setPlaceholderText(QStringLiteral("name, company, city, e-mail, code..."));
    // eventFilter uses this to catch the keys that lead from here to the table.
    SearchEdit->installEventFilter(this);
    SortCombo = new QComboBox(page);
    SortCombo->setObjectName(QStringLiteral("SortCombo"));
    for (int c = 0; c < kSalesColumns; ++c)
        SortCombo->addItem(QString::fromLatin1(SalesColumnTitle(static_cast<SalesColumn>(c))));
    SortDescending = new QCheckBox(QStringLiteral("&Descending"), page);
    SortDescending->setObjectName(QStringLiteral("SortDescending"));
    SortDescending->setChecked(true);

    SalesTable = new QTableView(page);
    SalesTable->setObjectName(QStringLiteral("SalesTable"));
    SalesTable->setAccessibleName(QStringLiteral("Orders"));
    SalesTable->setModel(model_);
    SalesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    SalesTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SalesTable->setTabKeyNavigation(false);
    SalesTable->setWordWrap(false);
    SalesTable->verticalHeader()->hide();
    SalesTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // setSortingEnabled below sorts at once by the indicator, so the indicator is set first.
    // Column 0 descending also matches the combo's first entry and the ticked box.
    SalesTable->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    SalesTable->horizontalHeader()->setStretchLastSection(true);
    SalesTable->horizontalHeader()->setHighlightSections(false);
    SalesTable->setSortingEnabled(true);
    SalesTable->installEventFilter(this);
    const int ch = fontMetrics().averageCharWidth();
    // Room for a typical entry of each column, and at least for its caption; the date's
    // as the locale writes a long one.
    const int widths[kSalesColumns] = {0, 18, 16, 14, 20, 12, 8, 16, 7, 4};
    const QFontMetrics fm = fontMetrics();
    const QString longDate = QLocale().toString(QDate(2026, 9, 28), QLocale::ShortFormat);
    tableWidth_ = 0;
    for (int c = 0; c < kSalesColumns; ++c) {
        const QString title = QString::fromLatin1(SalesColumnTitle(static_cast<SalesColumn>(c)));
        // With characters 7 pixels wide and a caption of 40, an entry of 18 characters gives
        // max(126, 54) = 126, and the margin added below makes it 140. The date column has 0 in
        // the list, as its width is measured from real texts instead.
        int width = std::max(widths[c] * ch, fm.horizontalAdvance(title) + ch * 2);
        if (c == 0)
            width = std::max({width, fm.horizontalAdvance(longDate),
                              fm.horizontalAdvance(QStringLiteral("unreadable date"))});
        width += ch * 2;
        SalesTable->setColumnWidth(c, width);
        tableWidth_ += width;
    }
    CountLabel = new QLabel(page);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));

    connect(SearchEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_->SetFilter(text); });
    // activated comes from the user's choice alone, but toggled also comes when code changes the
    // box, which is why SortShown blocks signals.
    connect(SortCombo, &QComboBox::activated, this, &TSalesWindow::SortChosen);
    connect(SortDescending, &QCheckBox::toggled, this, &TSalesWindow::SortChosen);
    connect(SalesTable->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            &TSalesWindow::SortShown);

    auto* top = new QHBoxLayout;
    top->addWidget(Buddy(QStringLiteral("&Search:"), SearchEdit, page));
    top->addWidget(SearchEdit, 1);
    top->addSpacing(ch * 2);
    top->addWidget(Buddy(QStringLiteral("So&rt by:"), SortCombo, page));
    top->addWidget(SortCombo);
    top->addWidget(SortDescending);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(SalesTable, 1);
    layout->addWidget(CountLabel);
    return page;
}

QWidget* TSalesWindow::BuildTotalsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TotalsPage"));
    PeriodCombo = new QComboBox(page);
    PeriodCombo->setObjectName(QStringLiteral("PeriodCombo"));
    using Kind = SalesPeriod::Kind;
    const std::pair<const char*, Kind> periods[] = {{"All", Kind::All},
                                                    {"This month", Kind::ThisMonth},
                                                    {"Last month", Kind::LastMonth},
                                                    {"This year", Kind::ThisYear},
                                                    {"Last year", Kind::LastYear},
                                                    {"From-to dates", Kind::Range}};
    // The kind is stored with the entry, so PeriodChanged and UpdateTotals do not depend on the
    // order of the captions.
    for (const auto& [caption, kind] : periods)
        PeriodCombo->addItem(QString::fromLatin1(caption), static_cast<int>(kind));
    const QDate today = QDate::currentDate();
    FromDate = new QDateEdit(QDate(today.year(), 1, 1), page);
    FromDate->setObjectName(QStringLiteral("FromDate"));
    FromDate->setCalendarPopup(true);
    ToDate = new QDateEdit(today, page);
    ToDate->setObjectName(QStringLiteral("ToDate"));
    ToDate->setCalendarPopup(true);
    ChartCombo = new QComboBox(page);
    ChartCombo->setObjectName(QStringLiteral("ChartCombo"));
    // The order of these two matters: position 1 is taken as money, both in the connection below
    // and in UpdateTotals.
    ChartCombo->addItem(QStringLiteral("Orders per month"));
    ChartCombo->addItem(QStringLiteral("Money per month"));

    NoteLabel = new QLabel(QStringLiteral("money at today's catalogue prices"), page);
    NoteLabel->setObjectName(QStringLiteral("NoteLabel"));
    UnreadLabel = new QLabel(page);
    UnreadLabel->setObjectName(QStringLiteral("UnreadLabel"));
    UnreadLabel->setWordWrap(true);

    MonthTotals = TotalsTable(
        "MonthTotals", QStringLiteral("Totals per month"),
        {QStringLiteral("Month"), QStringLiteral("Orders"), QStringLiteral("Money")}, page);
    ProductTotals =
        TotalsTable("ProductTotals", QStringLiteral("Totals per product"),
                    {QStringLiteral("Product code"), QStringLiteral("Product"),
                     QStringLiteral("Price"), QStringLiteral("Orders"), QStringLiteral("Money")},
                    page);
    SalesChart = new TSalesChart(page);

    connect(PeriodCombo, &QComboBox::currentIndexChanged, this, &TSalesWindow::PeriodChanged);
    // Through the timer, stepping quickly through dates does not recount the log for each change
    // before the event loop is back.
    connect(FromDate, &QDateEdit::dateChanged, this, [this] { totalsTimer_.start(); });
    connect(ToDate, &QDateEdit::dateChanged, this, [this] { totalsTimer_.start(); });
    // The chart keeps the pointer it is given. totals_ is a member that UpdateTotals refills in
    // place, so the address stays good.
    connect(ChartCombo, &QComboBox::currentIndexChanged, this,
            [this](int index) { SalesChart->SetTotals(&totals_, index == 1); });

    auto* top = new QHBoxLayout;
    const int ch = fontMetrics().averageCharWidth();
    top->addWidget(Buddy(QStringLiteral("&Period:"), PeriodCombo, page));
    top->addWidget(PeriodCombo);
    top->addSpacing(ch * 2);
    top->addWidget(Buddy(QStringLiteral("&From:"), FromDate, page));
    top->addWidget(FromDate);
    top->addWidget(Buddy(QStringLiteral("&To:"), ToDate, page));
    top->addWidget(ToDate);
    top->addStretch(1);
    // The chart's choice stands over the chart, which keeps the window narrow enough for
    // a small screen.
    auto* chartRow = new QHBoxLayout;
    chartRow->addWidget(Buddy(QStringLiteral("C&hart:"), ChartCombo, page));
    chartRow->addWidget(ChartCombo);
    chartRow->addStretch(1);

    auto* tables = new QHBoxLayout;
    tables->addWidget(MonthTotals, 2);
    tables->addWidget(ProductTotals, 3);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(NoteLabel);
    layout->addWidget(UnreadLabel);
    layout->addLayout(tables, 3);
    layout->addLayout(chartRow);
    layout->addWidget(SalesChart, 2);
    // The combo was filled before its signal was connected, so this call sets the starting state:
    // both dates disabled for "All", and the first totals on their way.
    PeriodChanged();
    return page;
}

// Brings the window up, placing it the first time alone, so that it later stays where the user has
// put it.
void TSalesWindow::ShowBeside(const QWidget& owner, int keepVisible) {
    if (!placed_) {
        placed_ = true;
        const QRect ownerFrame = owner.frameGeometry();
        QSize outer = frameGeometry().size();
        // A window not shown yet may have no frame, and its frame size then equals its own size.
        // The owner's frame is borrowed as the estimate: an owner of 800x600 in a frame of 816x639
        // adds 16 and 39.
        if (outer == size()) outer += ownerFrame.size() - owner.size();
        QScreen* screen = owner.screen();
        const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        if (outer.width() > avail.width() || outer.height() > avail.height()) {
            // A window too large for the screen in one direction is held to nine tenths of it in
            // both: with 1000 pixels available, the width becomes 900 at most.
            resize(std::min(width(), avail.width() * 9 / 10),
                   std::min(height(), avail.height() * 9 / 10));
            outer = frameGeometry().size() + (ownerFrame.size() - owner.size());
        }
        // The last argument is the strip of the owner to keep in view: the frame above its
        // contents plus what the caller asks for. A title bar of 31 and a menu bar of 22 give 53.
        const WindowPlace place = PlaceBeside(
            {ownerFrame.left(), ownerFrame.top(), ownerFrame.width(), ownerFrame.height()},
            outer.width(), outer.height(),
            {avail.left(), avail.top(), avail.width(), avail.height()}, 8,
            keepVisible + (owner.geometry().top() - ownerFrame.top()));
        move(place.Left, place.Top);
    }
    // The data is brought up to date before show(), so the window does not first appear with old
    // rows.
    SyncWithDesk();
    show();
    raise();
    activateWindow();
    SearchEdit->setFocus();
}

// Runs before showing, on activation and when the data folder moves, so it must bear being called
// again with nothing changed: the same log path then means following the log, not opening it anew.
void TSalesWindow::SyncWithDesk() {
    // The catalogue may still be unread when the window comes right after start-up.
    catalogue_.OpenIfClosed();
    std::vector<ProductRecord> products;
    // Without a product file the list stays empty, and the model gets an empty catalogue rather
    // than keeping the previous one.
    if (catalogue_.ProdFile())
        for (std::size_t i = 0; i < catalogue_.ProdFile()->Count(); ++i)
            products.push_back(catalogue_.ProdFile()->Items(i));
    model_->SetCatalogue(SalesCatalogue(products));
    // The names are joined without a separator, so the data folder's path has to end with its own.
    const std::string logPath = desk_.settings.Data + "emaillog.txt";
    // The model's path is empty at first, so the first call comes in here. Cached replies belong
    // to the old log's orders and go before the new log is opened; WatchLog comes after it,
    // because it asks the model for the path.
    if (logPath != model_->LogPath()) {
        replyCache_.clear();
        ShowStatus(model_->Open(logPath, desk_.settings.Data + std::string(kLogNotesName)));
        WatchLog();
        CheckReplies(0);
    } else {
        Follow();
        // A reply run since may have answered orders; an answer, once written, stays.
        for (auto it = replyCache_.begin(); it != replyCache_.end();)
            it = it->second == ReplyState::Written ? std::next(it) : replyCache_.erase(it);
        // Follow may have started a check near the end of the log; this takes it back to row 0, so
        // that the entries just dropped from the cache are read again.
        CheckReplies(0);
    }
}

void TSalesWindow::WatchLog() {
    // Qt warns when it is asked to remove an empty list of paths, so both lists are tested first.
    if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
    if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
    const QString log = platform::FromUtf8(model_->LogPath());
    // The folder tells when the log is made; the file when it grows.
    const QString folder = QFileInfo(log).absolutePath();
    // A path that does not exist cannot be watched, so the folder and the file are each added only
    // when present.
    if (QFileInfo::exists(folder)) watcher_->addPath(folder);
    if (QFileInfo::exists(log)) watcher_->addPath(log);
}

// Has the model read what came to the log, then checks replies from the last row known before.
// Going from 10 rows to 12, the check starts at row 9, which takes in the old last row; going from
// 10 to 4, it starts at row 3, and from none at row 0.
void TSalesWindow::Follow() {
    const std::size_t before = model_->Log().Rows().size();
    ShowStatus(model_->Refresh());
    // A file that was replaced is no longer the one watched.
    if (!watcher_->files().contains(platform::FromUtf8(model_->LogPath()))) WatchLog();
    const std::size_t after = model_->Log().Rows().size();
    if (after != before)
        CheckReplies(std::min(before, after) > 0 ? std::min(before, after) - 1 : 0);
}

// A success clears the label, so an old error does not outlast the next good read.
void TSalesWindow::ShowStatus(const platform::Status& status) {
    StatusLabel->setText(status ? QString() : platform::FromUtf8(ErrorText(status.GetError())));
}

void TSalesWindow::UpdateCount() {
    const qsizetype shown = model_->rowCount();
    const auto all = static_cast<qsizetype>(model_->Log().Rows().size());
    // While lines are hidden the two numbers are given. Otherwise the orders are told apart from
    // the rest: 12 lines of which 2 are cut or unreadable read "10 orders, 2 unreadable lines".
    if (shown != all) {
        CountLabel->setText(QStringLiteral("%L1 of %L2 lines shown").arg(shown).arg(all));
        return;
    }
    qsizetype unreadable = 0;
    for (const SaleRow& row : model_->Log().Rows())
        unreadable += row.kind == LineKind::Order ? 0 : 1;
    QString text = all - unreadable == 1 ? QStringLiteral("1 order")
                                         : QStringLiteral("%L1 orders").arg(all - unreadable);
    if (unreadable > 0)
        text += unreadable == 1 ? QStringLiteral(", 1 unreadable line")
                                : QStringLiteral(", %L1 unreadable lines").arg(unreadable);
    CountLabel->setText(text);
}

// The dates can be edited for "From-to dates" alone; the other periods are worked out from today.
void TSalesWindow::PeriodChanged() {
    const bool range = static_cast<SalesPeriod::Kind>(PeriodCombo->currentData().toInt()) ==
                       SalesPeriod::Kind::Range;
    FromDate->setEnabled(range);
    ToDate->setEnabled(range);
    totalsTimer_.start();
}

// Counts the totals anew for the chosen period and refills both tables, the notes and the chart
// from that one result, so they agree with each other.
void TSalesWindow::UpdateTotals() {
    const auto kind = static_cast<SalesPeriod::Kind>(PeriodCombo->currentData().toInt());
    const SalesPeriod period = MakePeriod(kind, DayOf(QDate::currentDate()),
                                          DayOf(FromDate->date()), DayOf(ToDate->date()));
    totals_ = MakeTotals(model_->Log(), model_->Table().Catalogue(), period);

    // One row more than there are months, for the total. After the loop r stands on it: 12 months
    // fill rows 0 to 11 and the total goes to row 12.
    MonthTotals->setRowCount(static_cast<int>(totals_.months.size()) + 1);
    int r = 0;
    for (const MonthTotal& m : totals_.months) {
        SetCell(MonthTotals, r, 0,
                QLocale().toString(QDate(m.year, m.month, 1), QStringLiteral("MMMM yyyy")));
        SetCell(MonthTotals, r, 1, QLocale().toString(qlonglong(m.orders)), true);
        SetCell(MonthTotals, r, 2, Money(m.cents), true);
        ++r;
    }
    SetCell(MonthTotals, r, 0, QStringLiteral("Total"));
    SetCell(MonthTotals, r, 1, QLocale().toString(qlonglong(totals_.orders)), true);
    SetCell(MonthTotals, r, 2, Money(totals_.cents), true);

    ProductTotals->setRowCount(static_cast<int>(totals_.products.size()) + 1);
    r = 0;
    for (const ProductTotal& p : totals_.products) {
        auto* code = new QTableWidgetItem(p.code.empty() ? QStringLiteral("(no code)")
                                                         : platform::FromCp1252(p.code));
        code->setIcon([&] {
            QPixmap swatch(fontMetrics().height() / 2 + 2, fontMetrics().height() / 2 + 2);
            // The swatch takes its colour by the product's position in totals_, the index
            // ProductColour expects, so the row number has to stay equal to that position.
            swatch.fill(TSalesChart::ProductColour(static_cast<std::size_t>(r)));
            return QIcon(swatch);
        }());
        ProductTotals->setItem(r, 0, code);
        SetCell(ProductTotals, r, 1,
                p.product ? platform::FromCp1252(p.product->name) : QStringLiteral("not on file"));
        // A product that is not on file or has no price gets an empty price and money cell, which
        // keeps it apart from one priced at 0.00.
        SetCell(ProductTotals, r, 2,
                p.product && p.product->cents ? Money(*p.product->cents) : QString(), true);
        SetCell(ProductTotals, r, 3, QLocale().toString(qlonglong(p.orders)), true);
        SetCell(ProductTotals, r, 4, p.product && p.product->cents ? Money(p.cents) : QString(),
                true);
        ++r;
    }
    SetCell(ProductTotals, r, 0, QStringLiteral("Total"));
    SetCell(ProductTotals, r, 3, QLocale().toString(qlonglong(totals_.orders)), true);
    SetCell(ProductTotals, r, 4, Money(totals_.cents), true);
    MonthTotals->resizeColumnsToContents();
    MonthTotals->scrollToBottom();  // the latest months and the total
    ProductTotals->resizeColumnsToContents();

    // Tells what the sums leave out, with its own wording for a single line or date. With nothing
    // to tell, the label is hidden and takes no room.
    QStringList notes;
    if (totals_.unpricedOrders > 0)
        notes
            << QStringLiteral(
                   "%L1 of the orders are of products without a price on file, and count no money.")
                   .arg(totals_.unpricedOrders);
    if (totals_.unreadableLines == 1)
        notes << QStringLiteral("1 unreadable line of the log is not in the totals.");
    if (totals_.unreadableLines > 1)
        notes << QStringLiteral("%L1 unreadable lines of the log are not in the totals.")
                     .arg(totals_.unreadableLines);
    if (totals_.unreadableDates == 1)
        notes << QStringLiteral("1 order with an unreadable date is not in the totals.");
    if (totals_.unreadableDates > 1)
        notes << QStringLiteral("%L1 orders with an unreadable date are not in the totals.")
                     .arg(totals_.unreadableDates);
    UnreadLabel->setText(notes.join(QLatin1Char(' ')));
    UnreadLabel->setVisible(!notes.isEmpty());
    SalesChart->SetTotals(&totals_, ChartCombo->currentIndex() == 1);
}

// sortByColumn also moves the header's indicator, so combo, box and header agree afterwards. It
// sorts again even when the column and order are unchanged, which CheckSomeReplies needs.
void TSalesWindow::SortChosen() {
    SalesTable->sortByColumn(SortCombo->currentIndex(), SortDescending->isChecked()
                                                            ? Qt::DescendingOrder
                                                            : Qt::AscendingOrder);
}

// A click on the header ends here after the view has sorted. Without the blocked signals, setting
// the box would call SortChosen and start another sort from a half updated pair of controls.
void TSalesWindow::SortShown(int column, Qt::SortOrder order) {
    const QSignalBlocker comboBlock(SortCombo);
    const QSignalBlocker checkBlock(SortDescending);
    SortCombo->setCurrentIndex(column);
    SortDescending->setChecked(order == Qt::DescendingOrder);
}

// Has the replies checked from row `from` to the end. A check under way at row 200 goes back for
// 150 but stays at 200 for 500, as it will get there anyway. When none is running, replyNext_ is
// left over from the last one and is simply replaced.
void TSalesWindow::CheckReplies(std::size_t from) {
    replyNext_ = std::min(replyNext_, from);
    if (!replyTimer_.isActive()) {
        replyNext_ = from;
        replyTimer_.start();
    }
}

void TSalesWindow::CheckSomeReplies() {
    // Log and notes are fetched again on each tick, since Open may have put another log in place
    // between two of them.
    const SalesLog& log = model_->Log();
    const LogNotes& notes = model_->Notes();
    const std::size_t rows = log.Rows().size();
    std::size_t done = 0;
    // Only a read from disk counts towards the limit. Rows that are no orders, have no noted path
    // or are in the cache pass freely, so one tick can cover far more than 64 rows.
    while (replyNext_ < rows && done < kRepliesPerTick) {
        const std::size_t i = replyNext_++;
        const SaleRow& row = log.Rows()[i];
        if (row.kind != LineKind::Order) continue;
        const std::string path = notes.OrderAt(row.offset);
        if (path.empty()) continue;
        auto it = replyCache_.find(path);
        if (it == replyCache_.end()) {
            it = replyCache_.emplace(path, ReadReplyState(path)).first;
            ++done;
        }
        model_->SetReply(i, it->second);
    }
    // SetReply tells the views nothing, so one RepliesChanged at the end shows the whole column.
    // An empty log comes here on the first tick and stops the timer too.
    if (replyNext_ >= rows) {
        replyTimer_.stop();
        model_->RepliesChanged();
        // Rows sorted by their reply move to where their states put them now.
        if (model_->Table().SortColumn() == SalesColumn::Reply) SortChosen();
    }
}

void TSalesWindow::ExportButtonClick() {
    // The page in front decides what is saved; the Totals page is the second tab, at index 1.
    const bool totals = SalesTabs->currentIndex() == 1;
    const QString caption = totals ? QStringLiteral("Export the totals as CSV")
                                   : QStringLiteral("Export the orders shown as CSV");
    QFileDialog dialog(this, caption, QDir::homePath());
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("CSV files (*.csv)"));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(totals ? QStringLiteral("sales-totals.csv") : QStringLiteral("sales.csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string path = platform::ToUtf8(dialog.selectedFiles().constFirst());
    // The orders go out as the table shows them, with the filter and the sort order applied. The
    // totals are those last counted by UpdateTotals.
    const std::string bytes =
        totals ? TotalsCsv(totals_)
               : OrdersCsv(model_->Log(), model_->Table(), model_->Table().Shown());
    const platform::Status saved = SaveCsv(path, bytes);
    // A failed save brings up a message; a good one passes without a word.
    if (!saved) desk_.ui.Message(ErrorText(saved.GetError()));
}

// The dialog is not set to be deleted on closing, so it is hidden and keeps its state for the next
// ShowBeside.
void TSalesWindow::CloseButtonClick() { close(); }

bool TSalesWindow::event(QEvent* event) {
    // Coming back to the window, the catalogue, the data folder or the replies may have
    // changed meanwhile.
    if (event->type() == QEvent::WindowActivate && isVisible()) SyncWithDesk();
    return QDialog::event(event);
}

// Handles the keyboard's way between the search field and the table, both of which have this
// filter installed by BuildOrdersPage.
bool TSalesWindow::eventFilter(QObject* watched, QEvent* event) {
    // Coming into the orders by keyboard, the row the keys act on shows selected.
    if (watched == SalesTable && event->type() == QEvent::FocusIn && model_->rowCount() > 0 &&
        !SalesTable->selectionModel()->hasSelection()) {
        // The row last current is taken up again, or the first when there is none. The event still
        // goes on to the table, which needs it for its own focus handling.
        const int row = SalesTable->currentIndex().isValid() ? SalesTable->currentIndex().row() : 0;
        SalesTable->setCurrentIndex(model_->index(row, 0));
    }
    // From the search field, Down or Return goes on to the orders found.
    if (watched == SearchEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With no orders found the key stays with the search field, as there is no row to go to.
        if ((key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) &&
            model_->rowCount() > 0) {
            SalesTable->setFocus();
            if (!SalesTable->currentIndex().isValid())
                SalesTable->setCurrentIndex(model_->index(0, 0));
            // The key is used up here, so the search field does not act on it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace orvandel
