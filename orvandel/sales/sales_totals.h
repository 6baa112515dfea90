#pragma once

#include "sales/log_dates.h"
#include "sales/sales_table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvandel {

// The days the totals cover, both ends included.
struct SalesPeriod {
    enum class Kind { ThisMonth, LastMonth, ThisYear, LastYear, All, Range };
    Kind kind = Kind::All;
    DayNumber from = 0;
    DayNumber to = 0;
    bool Holds(DayNumber day) const { return kind == Kind::All || (day >= from && day <= to); }
};
// The period of `kind` as seen on `today`; `from` and `to` count only for Range (and are
// swapped when given the wrong way round).
SalesPeriod MakePeriod(SalesPeriod::Kind kind, DayNumber today, DayNumber from = 0,
                       DayNumber to = 0);

struct ProductTotal {
    std::string code;                         // as logged; empty when the line holds none
    const CatalogueEntry* product = nullptr;  // null when the code is not on file
    long orders = 0;
    std::int64_t cents = 0;  // orders at today's price; 0 without one
};

struct MonthTotal {
    int year = 0;
    int month = 0;
    long orders = 0;
    std::int64_t cents = 0;
    std::vector<long> productOrders;  // per product, in the order of SalesTotals::products
    std::vector<std::int64_t> productCents;
};

// Orders and money per month and per product for a period. Money is counted at today's
// catalogue prices, as the log holds no price.
struct SalesTotals {
    std::vector<ProductTotal> products;  // by product code
    std::vector<MonthTotal> months;      // in time order, only months with orders
    long orders = 0;
    std::int64_t cents = 0;
    long unpricedOrders = 0;   // in the period, without a price on file: no money counted
    long unreadableLines = 0;  // in the whole log: no date or product can be told
    long unreadableDates = 0;  // orders in the whole log whose date does not read
};

SalesTotals MakeTotals(const SalesLog& log, const SalesCatalogue& catalogue,
                       const SalesPeriod& period);

}  // namespace orvandel
