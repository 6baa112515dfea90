#pragma once

#include "sales/log_notes.h"
#include "sales/sales_log.h"
#include "sales/sales_table.h"

#include "platform/result.h"

#include <QAbstractTableModel>

#include <memory>
#include <string>

namespace orvandel {

// The orders of the e-mail log as a table model, over the core's SalesTable: it follows
// the log as it grows, keeping the rows shown where they were.
class SalesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SalesModel(QObject* parent = nullptr);
    ~SalesModel() override;

    // Reads the log at `logPath` anew, with the notes beside it.
    platform::Status Open(const std::string& logPath, const std::string& notesPath);
    // Reads what the log gained since; rows that came go in at their place.
    platform::Status Refresh();
    const std::string& LogPath() const { return logPath_; }

    void SetCatalogue(SalesCatalogue catalogue);
    void SetFilter(const QString& text);
    void SetReply(std::size_t logRow, ReplyState state) { table_->SetReply(logRow, state); }
    // The reply column has new states to show.
    void RepliesChanged();

    const SalesLog& Log() const { return *log_; }
    const SalesTable& Table() const { return *table_; }
    const LogNotes& Notes() const { return notes_; }
    // The row of the log shown at `row`.
    std::size_t LogRow(int row) const { return table_->Shown()[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

signals:
    // Rows came or went, or the log was read anew.
    void LogChanged();

private:
    void ReadNotes();

    std::string logPath_;
    std::string notesPath_;
    LogNotes notes_;
    std::unique_ptr<SalesLog> log_;
    std::unique_ptr<SalesTable> table_;
};

// The locale's short date format as the log's dates are read by it.
DateFormat LocaleDateFormat(const QLocale& locale);

}  // namespace orvandel
