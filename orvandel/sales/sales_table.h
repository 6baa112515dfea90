#pragma once

#include "sales/reply_state.h"
#include "sales/sales_log.h"

#include "catalogue/product_record.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvandel {

// A product as the sales see it: its name and today's price from the catalogue.
struct CatalogueEntry {
    std::string name;
    std::string price;                  // as the catalogue holds it, blanks taken off
    std::optional<std::int64_t> cents;  // the price read as an amount; none when it does not read
};

// The catalogue by product code.
class SalesCatalogue {
public:
    SalesCatalogue() = default;
    explicit SalesCatalogue(const std::vector<ProductRecord>& products);
    // Nothing when the code is no longer on file.
    const CatalogueEntry* Find(std::string_view code) const;

private:
    std::unordered_map<std::string, CatalogueEntry> byCode_;
};

// "1234.50": an amount of cents with two decimals and no grouping.
std::string FormatCents(std::int64_t cents);

// The columns of the sales table, in their order.
enum class SalesColumn : int {
    Date,
    Name,
    Company,
    City,
    Email,
    Phone,
    Code,
    Product,
    Price,
    Reply
};
inline constexpr int kSalesColumns = 10;
// The column's caption.
const char* SalesColumnTitle(SalesColumn column);
// How a reply state reads in the table and the CSV: "yes", "no" or empty.
const char* ReplyText(ReplyState state);

// The rows of the log as the sales window shows them: joined with the catalogue and the
// reply states, filtered by a search text and sorted by a column. Indices in `Shown` are
// rows of the log.
class SalesTable {
public:
    explicit SalesTable(const SalesLog& log) : log_(log) {}

    void SetCatalogue(SalesCatalogue catalogue) { catalogue_ = std::move(catalogue); }
    const SalesCatalogue& Catalogue() const { return catalogue_; }
    // The search text, Windows-1252: a row is shown when any text column holds it, without
    // regard to case. Empty shows every row. Call Rebuild after.
    void SetFilter(std::string_view text);
    // Call Rebuild after. The log's order, newest first, is Date descending.
    void SortBy(SalesColumn column, bool descending);
    SalesColumn SortColumn() const { return sortColumn_; }
    bool Descending() const { return descending_; }

    // Shown := the rows that pass the filter, sorted.
    void Rebuild();
    // Told before and after each row goes into or out of Shown, at its place there.
    struct RowEvents {
        std::function<void(std::size_t at, bool inserting)> before = [](std::size_t, bool) {};
        std::function<void()> after = [] {};
    };
    // The log has rows from `first` on that the table has not seen (its Refresh kept the
    // rows before `first`): rows of the log at or beyond `first` leave Shown, then the new
    // ones that pass the filter go in where the order puts them.
    void TakeNewRows(std::size_t first, const RowEvents& events);
    const std::vector<std::uint32_t>& Shown() const { return shown_; }

    // Reply states, one per row of the log; Unknown until set.
    void SetReply(std::size_t row, ReplyState state);
    // Every row's state back to Unknown, as after the log was read anew.
    void ClearReplies() { replies_.assign(log_.Rows().size(), ReplyState::Unknown); }
    ReplyState Reply(std::size_t row) const {
        return row < replies_.size() ? replies_[row] : ReplyState::Unknown;
    }

    // The product of a row; null when its code is not on file or the line is unreadable.
    const CatalogueEntry* Product(std::size_t row) const;
    // A cell as text, Windows-1252. The date column gives the date as logged; an
    // unreadable line gives its whole text in the name column.
    std::string_view Text(std::size_t row, SalesColumn column) const;
    bool Matches(std::size_t row) const;

private:
    bool Less(std::uint32_t a, std::uint32_t b) const;
    int Compare(std::uint32_t a, std::uint32_t b) const;

    const SalesLog& log_;
    SalesCatalogue catalogue_;
    std::string filter_;  // folded
    SalesColumn sortColumn_ = SalesColumn::Date;
    bool descending_ = true;
    std::vector<std::uint32_t> shown_;
    std::vector<ReplyState> replies_;
};

}  // namespace orvandel
