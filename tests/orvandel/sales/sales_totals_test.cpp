// Orders and money per month and product for a period, at today's catalogue prices.
#include "sales/sales_totals.h"
#include "support/product_builder.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvandel;
using testsupport::WriteFileBytes;

namespace {

DayNumber Day(int y, int m, int d) { return ToDayNumber({y, m, d}); }

// The fixture gives each test the same small log and price list, read from real files under a
// temporary home. The log runs from November 2025 into January 2026, so month and year boundaries
// both fall inside it.
class SalesTotalsTest : public testsupport::IsolatedTest {
protected:
    void SetUp() override {
        // Fields are separated by tabs, with the date first and the product code ninth. Ten lines
        // are written: eight orders that can be counted, one whose date cannot be read and one
        // that is no order line at all. The figures expected below are sums over these lines, so a
        // change here means reworking them all.
        const std::string path = (env_.Home() / "emaillog.txt").string();
        WriteFileBytes(path,
                       "30/11/2025\tA\t\t\t\t\t\t\tTT-200\r\n"
                       "01/12/2025\tB\t\t\t\t\t\t\tTT-200\r\n"
                       "31/12/2025\tC\t\t\t\t\t\t\tCH-1\r\n"
                       "02/01/2026\tD\t\t\t\t\t\t\tTT-200\r\n"
                       "02/01/2026\tE\t\t\t\t\t\t\tGONE\r\n"  // no longer on file
                       "03/01/2026\tF\t\t\t\t\t\t\tFREE\r\n"  // free: priced at 0
                       "15/01/2026\tG\t\t\t\t\t\t\tTT-200\r\n"
                       "someday\tH\t\t\t\t\t\t\tTT-200\r\n"  // an unreadable date
                       "not a line of the desk\r\n"
                       "16/01/2026\tI\t\t\t\t\t\t\tCH-1\r\n");
        // The log is held by pointer because its path is known only once the temporary home
        // exists. The reader takes day before month, so 02/01/2026 is 2 January.
        log_ = std::make_unique<SalesLog>(path, DateReader({"dd/MM/yyyy", {}, {}}, 2026));
        ASSERT_TRUE(log_->Refresh().Ok());
        // The blanks before 24.95 are deliberate: the price must still come out as 2495 cents.
        // GONE is left out, so its order has no product to take a price from.
        catalogue_ = SalesCatalogue({testsupport::Product("TT-200", "Tide Tables", "  24.95"),
                                     testsupport::Product("CH-1", "Charts", "9.50"),
                                     testsupport::Product("FREE", "Sampler", "0.00")});
    }
    // "YYYY-MM code orders cents" for each month and product with orders.
    std::vector<std::string> Cells(const SalesTotals& t) {
        // Filtering on orders, not on cents, keeps FREE and GONE visible with an amount of 0. The
        // month carries no leading zero: January 2026 comes out as "2026-1".
        std::vector<std::string> cells;
        for (const MonthTotal& m : t.months)
            for (std::size_t i = 0; i < t.products.size(); ++i)
                if (m.productOrders[i] > 0)
                    cells.push_back(std::to_string(m.year) + "-" + std::to_string(m.month) + " " +
                                    t.products[i].code + " " + std::to_string(m.productOrders[i]) +
                                    " " + std::to_string(m.productCents[i]));
        return cells;
    }
    std::unique_ptr<SalesLog> log_;
    SalesCatalogue catalogue_;
};

}  // namespace

TEST_F(SalesTotalsTest, CountsOrdersAndMoneyPerMonthAndProduct) {
    using Kind = SalesPeriod::Kind;
    // The relative periods count from this fixed day and not from the clock, so "this month" stays
    // January 2026 whenever the test runs.
    const DayNumber today = Day(2026, 1, 20);
    // FREE has a price of 0 and is not unpriced; GONE has no price and is. The reversed range
    // becomes 1 December to 2 January: it takes CH-1 at 950 and TT-200 twice at 2495, which makes
    // 5940, plus GONE as a fourth order without money. FREE on 3 January falls one day outside.
    const struct {
        const char* what;
        SalesPeriod period;
        std::vector<std::string> cells;
        long orders;
        std::int64_t cents;
        long unpriced;
    } cases[] = {
        {"all",
         MakePeriod(Kind::All, today),
         {"2025-11 TT-200 1 2495", "2025-12 CH-1 1 950", "2025-12 TT-200 1 2495",
          "2026-1 CH-1 1 950", "2026-1 FREE 1 0", "2026-1 GONE 1 0", "2026-1 TT-200 2 4990"},
         8,
         2495 + 950 + 2495 + 950 + 4990,
         1},
        {"this month",
         MakePeriod(Kind::ThisMonth, today),
         {"2026-1 CH-1 1 950", "2026-1 FREE 1 0", "2026-1 GONE 1 0", "2026-1 TT-200 2 4990"},
         5,
         5940,
         1},
        {"last month",
         MakePeriod(Kind::LastMonth, today),
         {"2025-12 CH-1 1 950", "2025-12 TT-200 1 2495"},
         2,
         3445,
         0},
        {"last year",
         MakePeriod(Kind::LastYear, today),
         {"2025-11 TT-200 1 2495", "2025-12 CH-1 1 950", "2025-12 TT-200 1 2495"},
         3,
         5940,
         0},
        {"from-to, both ends in, given the wrong way round",
         MakePeriod(Kind::Range, today, Day(2026, 1, 2), Day(2025, 12, 1)),
         {"2025-12 CH-1 1 950", "2025-12 TT-200 1 2495", "2026-1 GONE 1 0", "2026-1 TT-200 1 2495"},
         4,
         5940,
         1},
        {"a period without orders",
         MakePeriod(Kind::Range, today, Day(2024, 1, 1), Day(2024, 12, 31)),
         {},
         0,
         0,
         0},
    };
    for (const auto& c : cases) {
        // The log is read once in SetUp and totalled anew for each period.
        const SalesTotals t = MakeTotals(*log_, catalogue_, c.period);
        EXPECT_EQ(Cells(t), c.cells) << c.what;
        EXPECT_EQ(t.orders, c.orders) << c.what;
        EXPECT_EQ(t.cents, c.cents) << c.what;
        EXPECT_EQ(t.unpricedOrders, c.unpriced) << c.what;
        // What cannot be placed is counted apart, whatever the period.
        EXPECT_EQ(t.unreadableLines, 1) << c.what;
        EXPECT_EQ(t.unreadableDates, 1) << c.what;
    }
}

TEST_F(SalesTotalsTest, ProductTotalsSumTheirMonths) {
    const SalesTotals t =
        MakeTotals(*log_, catalogue_, MakePeriod(SalesPeriod::Kind::All, Day(2026, 1, 20)));
    // Keying by code makes the comparison independent of the order in which the products are
    // listed.
    std::map<std::string, std::pair<long, std::int64_t>> byCode;
    for (const ProductTotal& p : t.products) byCode[p.code] = {p.orders, p.cents};
    EXPECT_EQ(byCode,
              (std::map<std::string, std::pair<long, std::int64_t>>{
                  {"CH-1", {2, 1900}}, {"FREE", {1, 0}}, {"GONE", {1, 0}}, {"TT-200", {4, 9980}}}));
    // An order whose code is not in the catalogue still gets a product row, but with a null
    // product pointer, so callers must check it before use.
    for (const ProductTotal& p : t.products)
        EXPECT_EQ(p.product == nullptr, p.code == "GONE") << p.code;
}

TEST(SalesPeriod, CoversTheChosenDays) {
    using Kind = SalesPeriod::Kind;
    // February 2024 checks the leap day, 1 January the step back into the previous year, and 31
    // March that a month of 28 days is not overrun. The current year runs to 31 December even when
    // today is 1 June.
    const struct {
        Kind kind;
        DayNumber today;
        const char* from;
        const char* to;
    } cases[] = {
        {Kind::ThisMonth, Day(2024, 2, 10), "2024-02-01", "2024-02-29"},
        {Kind::LastMonth, Day(2026, 1, 1), "2025-12-01", "2025-12-31"},
        {Kind::LastMonth, Day(2026, 3, 31), "2026-02-01", "2026-02-28"},
        {Kind::ThisYear, Day(2026, 6, 1), "2026-01-01", "2026-12-31"},
        {Kind::LastYear, Day(2026, 6, 1), "2025-01-01", "2025-12-31"},
    };
    for (const auto& c : cases) {
        const SalesPeriod p = MakePeriod(c.kind, c.today);
        EXPECT_EQ(IsoDate(p.from), c.from) << IsoDate(c.today);
        EXPECT_EQ(IsoDate(p.to), c.to) << IsoDate(c.today);
    }
}
