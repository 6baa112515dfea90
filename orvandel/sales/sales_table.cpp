/*
 * Turns log rows into table cells by joining them with catalogue entries and reply states, and
 * keeps a filtered, sorted list of row numbers. Rebuild makes that list from scratch, while
 * TakeNewRows patches it row by row; both decide with Matches and Less, so they agree on what is
 * shown and where. The table refers to the log rather than copying it, so the log must outlive it,
 * and row numbers kept from before a reload no longer mean the same lines.
 */
#include "sales/sales_table.h"

#include "catalogue/display_format.h"
#include "sales/text_fold.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvandel {
namespace {

// Takes blanks off both ends, not tabs. The early return covers empty and all-blank text, for
// which find_first_not_of gives npos and substr would throw.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

constexpr const char* kTitles[kSalesColumns] = {"Date",   "Name",         "Company",      "City",
                                                "E-mail", "Telephone",    "Product code", "Product",
                                                "Price",  "Reply written"};

}  // namespace

// Reads each price once here, so that sorting and totals work in whole cents.
SalesCatalogue::SalesCatalogue(const std::vector<ProductRecord>& products) {
    for (const ProductRecord& p : products) {
        CatalogueEntry entry{p.Name, Trimmed(p.Price), std::nullopt};
        long double amount = 0;
        // The bound keeps amount * 100 below 1e17, well inside 64 bits. A larger amount keeps its
        // text but has no cents, so it counts as unpriced.
        if (ReadAmount(entry.price, amount) && std::fabs(amount) < 1e15L)
            entry.cents = static_cast<std::int64_t>(std::llround(amount * 100));
        // The first record of a code is the one the catalogue's own commands find.
        byCode_.emplace(p.Code, std::move(entry));
    }
}

// The pointer goes into the map and lasts as long as this catalogue does; SalesTable::SetCatalogue
// replaces the entries behind pointers handed out earlier.
const CatalogueEntry* SalesCatalogue::Find(std::string_view code) const {
    const auto it = byCode_.find(std::string(code));
    return it == byCode_.end() ? nullptr : &it->second;
}

std::string FormatCents(std::int64_t cents) {
    const bool negative = cents < 0;
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, which has no
    // positive counterpart. The sign is printed apart because -5 / 100 is 0 and would lose it: -5
    // becomes "-0.05".
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100),
                  static_cast<unsigned long long>(magnitude % 100));
    return text;
}

const char* SalesColumnTitle(SalesColumn column) { return kTitles[static_cast<int>(column)]; }

const char* ReplyText(ReplyState state) {
    switch (state) {
    case ReplyState::Written: return "yes";
    case ReplyState::NotWritten: return "no";
    case ReplyState::Unknown: break;
    }
    return "";
}

void SalesTable::SetFilter(std::string_view text) { filter_ = Fold(text); }

void SalesTable::SortBy(SalesColumn column, bool descending) {
    sortColumn_ = column;
    descending_ = descending;
}

void SalesTable::SetReply(std::size_t row, ReplyState state) {
    // Grows to the whole log at once when the row is in it, so setting states one by one does not
    // resize each time.
    if (replies_.size() <= row)
        replies_.resize(log_.Rows().size() > row ? log_.Rows().size() : row + 1);
    replies_[row] = state;
}

const CatalogueEntry* SalesTable::Product(std::size_t row) const {
    const SaleRow& r = log_.Rows()[row];
    if (r.kind != LineKind::Order) return nullptr;
    return catalogue_.Find(log_.Field(r, LogField::Code));
}

// The views point into the log's buffer, the catalogue's entries or fixed strings. They must not
// be kept across a Refresh of the log or a SetCatalogue.
std::string_view SalesTable::Text(std::size_t row, SalesColumn column) const {
    const SaleRow& r = log_.Rows()[row];
    if (r.kind != LineKind::Order)
        return column == SalesColumn::Name ? log_.Line(r) : std::string_view();
    switch (column) {
    case SalesColumn::Date: return log_.Field(r, LogField::Date);
    case SalesColumn::Name: return log_.Field(r, LogField::Name);
    case SalesColumn::Company: return log_.Field(r, LogField::Company);
    case SalesColumn::City: return log_.Field(r, LogField::City);
    case SalesColumn::Email: return log_.Field(r, LogField::Email);
    case SalesColumn::Phone: return log_.Field(r, LogField::Phone);
    case SalesColumn::Code: return log_.Field(r, LogField::Code);
    case SalesColumn::Product: {
        const CatalogueEntry* p = Product(row);
        return p ? std::string_view(p->name) : std::string_view();
    }
    case SalesColumn::Price: {
        const CatalogueEntry* p = Product(row);
        return p ? std::string_view(p->price) : std::string_view();
    }
    case SalesColumn::Reply: return ReplyText(Reply(row));
    }
    return {};
}

// Price and reply state are not searched. An unreadable line is searched as a whole, since it has
// no fields to go through.
bool SalesTable::Matches(std::size_t row) const {
    if (filter_.empty()) return true;
    const SaleRow& r = log_.Rows()[row];
    if (r.kind != LineKind::Order) return ContainsFolded(log_.Line(r), filter_);
    for (const SalesColumn c :
         {SalesColumn::Date, SalesColumn::Name, SalesColumn::Company, SalesColumn::City,
          SalesColumn::Email, SalesColumn::Phone, SalesColumn::Code, SalesColumn::Product})
        if (ContainsFolded(Text(row, c), filter_)) return true;
    // The date as the CSV and the search know it, whatever form the log holds.
    return r.day != kNoDay && ContainsFolded(IsoDate(r.day), filter_);
}

int SalesTable::Compare(std::uint32_t a, std::uint32_t b) const {
    const SaleRow& ra = log_.Rows()[a];
    const SaleRow& rb = log_.Rows()[b];
    const auto number = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    switch (sortColumn_) {
    case SalesColumn::Date:
        // By day, a line without one where the log has it; a day's in the log's order.
        if (int d = number(ra.sortDay, rb.sortDay)) return d;
        return number(ra.offset, rb.offset);
    case SalesColumn::Price: {
        const CatalogueEntry* pa = Product(a);
        const CatalogueEntry* pb = Product(b);
        // Rows without a readable price get a key below any price the catalogue can hold, so they
        // come first ascending and last descending.
        const std::int64_t none = std::numeric_limits<std::int64_t>::min();
        return number(pa && pa->cents ? *pa->cents : none, pb && pb->cents ? *pb->cents : none);
    }
    case SalesColumn::Reply: return number(Reply(a), Reply(b));
    default: return CompareFolded(Text(a, sortColumn_), Text(b, sortColumn_));
    }
}

// A strict order in which no two different rows are equal. std::sort does not keep equal elements
// in place, so the tie on row number is what makes the result repeatable, and it lets TakeNewRows
// find one definite place for a row.
bool SalesTable::Less(std::uint32_t a, std::uint32_t b) const {
    const int c = Compare(a, b);
    // Equal keys keep the log's order, newest first when descending.
    if (c == 0) return descending_ ? a > b : a < b;
    return descending_ ? c > 0 : c < 0;
}

void SalesTable::Rebuild() {
    shown_.clear();
    const std::size_t rows = log_.Rows().size();
    // Only grows the list, so states set earlier survive a change of filter or sorting.
    if (replies_.size() < rows) replies_.resize(rows);
    for (std::size_t i = 0; i < rows; ++i)
        if (Matches(i)) shown_.push_back(static_cast<std::uint32_t>(i));
    std::sort(shown_.begin(), shown_.end(),
              [this](std::uint32_t a, std::uint32_t b) { return Less(a, b); });
}

// Expects Shown to be in Less order already, because the insertion place is found by binary
// search. Each change to Shown stands between its own pair of events, so a listener can follow it
// one row at a time.
void SalesTable::TakeNewRows(std::size_t first, const RowEvents& events) {
    // Going from the back keeps the places still to be visited valid after an erase. Stale rows
    // must all leave before the first insertion, since Less would read the log's new lines under
    // their old numbers.
    for (std::size_t i = shown_.size(); i-- > 0;) {
        if (shown_[i] < first) continue;
        events.before(i, false);
        shown_.erase(shown_.begin() + static_cast<std::ptrdiff_t>(i));
        events.after();
    }
    const std::size_t rows = log_.Rows().size();
    // Shrinking first drops the states of replaced rows; a cut last line that has been read again
    // must not inherit its old one. With first 10 and 12 rows, states 0 to 9 stay and 10 and 11
    // start afresh. This comes before the insertions because sorting by reply reads the states.
    replies_.resize(std::min(replies_.size(), first));
    replies_.resize(rows);
    for (std::size_t i = first; i < rows; ++i) {
        if (!Matches(i)) continue;
        const auto row = static_cast<std::uint32_t>(i);
        const auto at =
            std::upper_bound(shown_.begin(), shown_.end(), row,
                             [this](std::uint32_t a, std::uint32_t b) { return Less(a, b); });
        events.before(static_cast<std::size_t>(at - shown_.begin()), true);
        shown_.insert(at, row);
        events.after();
    }
}

}  // namespace orvandel
