/*
 * Feeds the rows of the log to Qt's views: a row of the view is looked up in the table's Shown()
 * list to find its row in the log, and data() builds the cell from that. ReadNotes prepares the
 * date reader first, then Open or Refresh reads the log and has the table work out which rows show
 * and where. Changes to the shown rows are bracketed by the begin and end calls or the layout
 * signals that Qt requires. The table works on the log object, so Open replaces the two together.
 */
#include "sales/gui/sales_model.h"

#include "platform/gui/qt_text.h"

#include <QDate>
#include <QFont>
#include <QLocale>

#include <unordered_map>

namespace orvandel {
namespace {

QDate ToQDate(DayNumber day) {
    const CivilDate d = FromDayNumber(day);
    return QDate(d.year, d.month, d.day);
}

// A tab would be drawn as a wide gap in the cell, so it is shown as a single space.
QString RowText(std::string_view cp1252) {
    QString text = platform::FromCp1252(cp1252);
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

}  // namespace

DateFormat LocaleDateFormat(const QLocale& locale) {
    DateFormat format;
    format.pattern = platform::ToCp1252(locale.dateFormat(QLocale::ShortFormat));
    // Qt counts months from 1 and the arrays from 0, so January, month 1, goes to slot 0.
    for (int m = 1; m <= 12; ++m) {
        const auto i = static_cast<std::size_t>(m - 1);
        format.shortMonths[i] = platform::ToCp1252(locale.monthName(m, QLocale::ShortFormat));
        format.longMonths[i] = platform::ToCp1252(locale.monthName(m, QLocale::LongFormat));
    }
    return format;
}

// An empty log and table stand in until Open, because the accessors and rowCount dereference both
// pointers without a check.
SalesModel::SalesModel(QObject* parent) : QAbstractTableModel(parent) {
    log_ = std::make_unique<SalesLog>(std::string(), DateReader({}, 2000));
    table_ = std::make_unique<SalesTable>(*log_);
}

SalesModel::~SalesModel() = default;

void SalesModel::ReadNotes() {
    notes_ = ReadLogNotes(notesPath_);
    DateReader dates(LocaleDateFormat(QLocale()), QDate::currentDate().year());
    // The formats of other locales are read with those locales' month names.
    std::unordered_map<std::string, DateFormat> formats;
    for (const DateNote& note : notes_.dates) {
        // Notes with the same locale and pattern share one format, so the month names are looked
        // up once for the pair.
        const std::string key = note.style.locale + '\t' + note.style.pattern;
        auto it = formats.find(key);
        if (it == formats.end()) {
            DateFormat format = LocaleDateFormat(QLocale(platform::FromUtf8(note.style.locale)));
            // The month names stay the locale's, but the pattern is the noted one, which may
            // differ from the locale's own short format.
            format.pattern = note.style.pattern;
            it = formats.emplace(key, std::move(format)).first;
        }
        dates.AddNoted(note.offset, it->second);
    }
    // Open and Refresh call this before log_->Refresh(), so that new lines are read with these
    // dates.
    log_->SetDates(std::move(dates));
}

platform::Status SalesModel::Open(const std::string& logPath, const std::string& notesPath) {
    beginResetModel();
    // The catalogue and the sort order live in the old table, so they are taken out before it goes
    // and handed to the new one.
    SalesCatalogue catalogue = table_->Catalogue();
    const SalesColumn column = table_->SortColumn();
    const bool descending = table_->Descending();
    logPath_ = logPath;
    notesPath_ = notesPath;
    // The table was built on the old log, so it is destroyed before that log is.
    table_.reset();
    log_ = std::make_unique<SalesLog>(logPath, DateReader({}, 2000));
    table_ = std::make_unique<SalesTable>(*log_);
    table_->SetCatalogue(std::move(catalogue));
    table_->SortBy(column, descending);
    ReadNotes();
    auto read = log_->Refresh();
    // The reset is ended and LogChanged sent even when the read failed, so that views are not left
    // in the middle of a reset. The error is returned after that.
    table_->Rebuild();
    endResetModel();
    emit LogChanged();
    if (!read) return read.GetError();
    return {};
}

platform::Status SalesModel::Refresh() {
    if (logPath_.empty()) return {};
    ReadNotes();
    auto read = log_->Refresh();
    if (!read) return read.GetError();
    if (read->reloaded) {
        // After a reload a row number may mean another line, so the replies, set by log row, are
        // dropped and the table is built anew.
        beginResetModel();
        table_->ClearReplies();
        table_->Rebuild();
        endResetModel();
    } else {
        bool inserting = false;
        SalesTable::RowEvents events;
        // The two callbacks bracket the change of a single row. `inserting` carries the kind from
        // one to the other, since the end call must match the begin call.
        events.before = [&](std::size_t at, bool insert) {
            inserting = insert;
            const int row = static_cast<int>(at);
            if (insert) beginInsertRows(QModelIndex(), row, row);
            else beginRemoveRows(QModelIndex(), row, row);
        };
        events.after = [&] {
            if (inserting) endInsertRows();
            else endRemoveRows();
        };
        table_->TakeNewRows(read->keptRows, events);
    }
    emit LogChanged();
    return {};
}

void SalesModel::SetCatalogue(SalesCatalogue catalogue) {
    table_->SetCatalogue(std::move(catalogue));
    // With no rows the last index would be row -1, so no dataChanged is sent. LogChanged still
    // goes out, because totals depend on the catalogue too.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kSalesColumns - 1));
    emit LogChanged();
}

void SalesModel::SetFilter(const QString& text) {
    // A filter can hide or bring back many rows at once, so views get a reset. LogChanged is not
    // sent, as the log itself is the same.
    beginResetModel();
    table_->SetFilter(platform::ToCp1252(text));
    table_->Rebuild();
    endResetModel();
}

void SalesModel::RepliesChanged() {
    const int column = static_cast<int>(SalesColumn::Reply);
    if (rowCount() > 0) emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

int SalesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(table_->Shown().size());
}

int SalesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kSalesColumns;
}

QVariant SalesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const std::size_t logRow = LogRow(index.row());
    const SaleRow& row = log_->Rows()[logRow];
    const auto column = static_cast<SalesColumn>(index.column());
    const bool order = row.kind == LineKind::Order;
    switch (role) {
    case Qt::DisplayRole:
        if (column == SalesColumn::Date) {
            if (!order)
                return row.kind == LineKind::Cut ? QStringLiteral("cut line")
                                                 : QStringLiteral("unreadable line");
            if (row.day == kNoDay) return QStringLiteral("unreadable date");
            return QLocale().toString(ToQDate(row.day), QLocale::ShortFormat);
        }
        if (column == SalesColumn::Reply)
            return QString::fromLatin1(ReplyText(table_->Reply(logRow)));
        return RowText(table_->Text(logRow, column));
    case Qt::ToolTipRole:
        // The cell shows the date in the user's locale, the tooltip as the log wrote it. A line
        // that is no order shows its whole text from whichever column.
        if (column == SalesColumn::Date && order)
            return platform::FromCp1252(log_->Field(row, LogField::Date));
        if (!order) return RowText(log_->Line(row));
        return {};
    case Qt::FontRole:
        if (!order || (column == SalesColumn::Date && row.day == kNoDay)) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == SalesColumn::Price) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default: return {};
    }
}

QVariant SalesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kSalesColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(SalesColumnTitle(static_cast<SalesColumn>(section)));
}

void SalesModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= kSalesColumns) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes, such as a view's selection, must follow their rows. They are turned into
    // log rows before the sort and looked up again after it: if Shown() goes from {4, 2, 7} to {2,
    // 4, 7}, an index at row 1 means log row 2 and moves to row 0.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> rows;
    rows.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& i : before) rows.push_back(LogRow(i.row()));
    table_->SortBy(static_cast<SalesColumn>(column), order == Qt::DescendingOrder);
    table_->Rebuild();
    std::unordered_map<std::size_t, int> where;
    where.reserve(table_->Shown().size());
    for (std::size_t i = 0; i < table_->Shown().size(); ++i)
        where.emplace(table_->Shown()[i], static_cast<int>(i));
    // at() throws for a row that is no longer shown, so the sort may reorder the rows but must not
    // drop one.
    QModelIndexList after;
    for (std::size_t k = 0; k < rows.size(); ++k)
        after.push_back(index(where.at(rows[k]), before[static_cast<qsizetype>(k)].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace orvandel
