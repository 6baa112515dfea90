/*
 * Works out the days a period covers, then adds up the log's orders per month and product within
 * it. MakeTotals goes over the log once to count orders by month and code, and only then turns the
 * counts into lists and money. The product pointers in the result belong to the catalogue passed
 * in, which must outlive the totals.
 */
#include "sales/sales_totals.h"

#include <algorithm>
#include <map>
#include <utility>

namespace orvandel {

SalesPeriod MakePeriod(SalesPeriod::Kind kind, DayNumber today, DayNumber from, DayNumber to) {
    using Kind = SalesPeriod::Kind;
    const CivilDate now = FromDayNumber(today);
    SalesPeriod period{kind, 0, 0};
    // The last day is the day before the next month's first, so month lengths and leap years need
    // no table: for February 2024 it is 1 March less one, 29 February.
    const auto monthOf = [&period](int year, int month) {
        period.from = ToDayNumber({year, month, 1});
        period.to =
            ToDayNumber(month == 12 ? CivilDate{year + 1, 1, 1} : CivilDate{year, month + 1, 1}) -
            1;
    };
    switch (kind) {
    case Kind::ThisMonth: monthOf(now.year, now.month); break;
    case Kind::LastMonth:
        if (now.month == 1) monthOf(now.year - 1, 12);
        else monthOf(now.year, now.month - 1);
        break;
    case Kind::ThisYear:
        period.from = ToDayNumber({now.year, 1, 1});
        period.to = ToDayNumber({now.year, 12, 31});
        break;
    case Kind::LastYear:
        period.from = ToDayNumber({now.year - 1, 1, 1});
        period.to = ToDayNumber({now.year - 1, 12, 31});
        break;
    case Kind::Range:
        period.from = std::min(from, to);
        period.to = std::max(from, to);
        break;
    // Both ends stay 0, as Holds does not look at them for All.
    case Kind::All: break;
    }
    return period;
}

SalesTotals MakeTotals(const SalesLog& log, const SalesCatalogue& catalogue,
                       const SalesPeriod& period) {
    SalesTotals totals;
    // First the orders per (month, code); the products' order is known only at the end.
    std::map<std::string, std::size_t> codes;
    // The key sorts months in time order across years. March 2024 is 2024 * 12 + 2 = 24290, and
    // 24290 / 12 and 24290 % 12 + 1 give back 2024 and 3.
    std::map<int, std::map<std::string, long>> perMonth;  // year * 12 + month - 1
    for (const SaleRow& row : log.Rows()) {
        if (row.kind != LineKind::Order) {
            ++totals.unreadableLines;
            continue;
        }
        // The line's own day is needed here, not sortDay: a date borrowed from the line before
        // would put the order in a month it may not belong to.
        if (row.day == kNoDay) {
            ++totals.unreadableDates;
            continue;
        }
        if (!period.Holds(row.day)) continue;
        const CivilDate date = FromDayNumber(row.day);
        const std::string code(log.Field(row, LogField::Code));
        codes.emplace(code, 0);
        ++perMonth[date.year * 12 + date.month - 1][code];
    }
    std::size_t index = 0;
    // The map goes through the codes in sorted order, so the number stored for a code is also its
    // index in products and in each month's lists.
    for (auto& [code, i] : codes) {
        i = index++;
        totals.products.push_back({code, catalogue.Find(code), 0, 0});
    }
    for (const auto& [key, counts] : perMonth) {
        MonthTotal month;
        month.year = key / 12;
        month.month = key % 12 + 1;
        month.productOrders.assign(codes.size(), 0);
        month.productCents.assign(codes.size(), 0);
        for (const auto& [code, orders] : counts) {
            const std::size_t i = codes.at(code);
            ProductTotal& product = totals.products[i];
            const bool priced = product.product && product.product->cents;
            // Three orders at 1250 cents give 3750. Without a price the orders still count, but
            // add no money.
            const std::int64_t cents = priced ? *product.product->cents * orders : 0;
            month.productOrders[i] = orders;
            month.productCents[i] = cents;
            month.orders += orders;
            month.cents += cents;
            product.orders += orders;
            product.cents += cents;
            if (!priced) totals.unpricedOrders += orders;
        }
        totals.orders += month.orders;
        totals.cents += month.cents;
        totals.months.push_back(std::move(month));
    }
    return totals;
}

}  // namespace orvandel
