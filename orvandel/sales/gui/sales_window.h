#pragma once

#include "sales/reply_state.h"
#include "sales/sales_totals.h"

#include <QDialog>
#include <QTimer>

#include <string>
#include <unordered_map>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace orvandel {

struct Catalogue;
struct Desk;
class SalesModel;
class TSalesChart;

// What was sold: the orders of the e-mail log with the catalogue's names and prices, and
// their totals per month and product for a period, as tables and a chart; both export as
// CSV. It follows the log as decode runs add to it, and changes nothing on disk but the
// CSV files it is asked to write.
class TSalesWindow : public QDialog {
    Q_OBJECT
public:
    TSalesWindow(Desk& desk, Catalogue& catalogue, QWidget* parent = nullptr);
    ~TSalesWindow() override;

    // Shows the window beside `owner` (the first time) and brings it to the front.
    void ShowBeside(const QWidget& owner, int keepVisible);
    // Reads the log again now rather than when the file system tells.
    void Follow();
    // The data folder and the catalogue as the desk holds them now: a log elsewhere is
    // read anew.
    void SyncWithDesk();

    SalesModel& Model() { return *model_; }
    const SalesTotals& Totals() const { return totals_; }

public slots:
    void ExportButtonClick();
    void CloseButtonClick();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildOrdersPage();
    QWidget* BuildTotalsPage();
    void ShowStatus(const platform::Status& status);
    void UpdateCount();
    void UpdateTotals();
    void PeriodChanged();
    void SortChosen();
    void SortShown(int column, Qt::SortOrder order);
    // Reads the reply states of the rows from `from` on, a few at a time while the desk idles.
    void CheckReplies(std::size_t from);
    void CheckSomeReplies();
    void WatchLog();

    Desk& desk_;
    Catalogue& catalogue_;
    SalesModel* model_;
    SalesTotals totals_;

    QTabWidget* SalesTabs;
    QLineEdit* SearchEdit;
    QComboBox* SortCombo;
    QCheckBox* SortDescending;
    QTableView* SalesTable;
    QLabel* CountLabel;
    QComboBox* PeriodCombo;
    QDateEdit* FromDate;
    QDateEdit* ToDate;
    QComboBox* ChartCombo;
    QLabel* NoteLabel;
    QLabel* UnreadLabel;
    QTableWidget* MonthTotals;
    QTableWidget* ProductTotals;
    TSalesChart* SalesChart;
    QLabel* StatusLabel;
    QPushButton* ExportButton;
    QPushButton* CloseButton;

    QFileSystemWatcher* watcher_;
    QTimer followTimer_;
    QTimer totalsTimer_;
    QTimer replyTimer_;
    std::size_t replyNext_ = 0;
    std::unordered_map<std::string, ReplyState> replyCache_;
    bool placed_ = false;
    int tableWidth_ = 0;
};

}  // namespace orvandel
