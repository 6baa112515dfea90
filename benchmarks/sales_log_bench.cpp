// Reading an e-mail log of 100,000 lines for the sales window, against a plain read of the
// same file (read whole, its lines counted), in turns in one run; then the same read with
// the table sorted newest first and the totals of every month and product.
//   sales_log_bench [--pairs N] [--dir DIR]
#include "email/sale_line.h"
#include "pairs.h"
#include "process.h"
#include "sales/sales_log.h"
#include "sales/sales_table.h"
#include "sales/sales_totals.h"

#include "platform/file_io.h"

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 100000;
constexpr int kReadsPerSample = 5;

// Lines as the decode job writes them: a day of four years, a customer's fields and one
// of a few product codes.
void WriteLog(const fs::path& path) {
    const char* const codes[] = {"TT-200", "CH-1", "KT100", "ZZ900", "OLD-9"};
    const char* const cities[] = {"Fairport, NY 14450", "Portmoor", "Lyon", "Bristol BS1 4DJ"};
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < kLines; ++i) {
        // Four years of orders: some seventy a day, as each day's decode run logs them.
        const orvandel::CivilDate d =
            orvandel::FromDayNumber(orvandel::ToDayNumber({2023, 1, 1}) +
                                    static_cast<int>(static_cast<long>(i) * 1461 / kLines));
        char date[16];
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", d.day, d.month, d.year);
        orvandel::SaleLine line;
        line.Begin(date);
        const std::string n = std::to_string(i);
        line.Offer("<NAMA>", "Customer Number " + n);
        line.Offer("<COMP>", i % 3 ? std::string() : "Harbour Lane Trading " + n);
        line.Offer("<ADD1>", n + " Mill Road\r\nUnit " + std::to_string(i % 40));
        line.Offer("<CITA>", cities[i % 4]);
        line.Offer("<EML1>", "customer" + n + "@example.org");
        line.Offer("<PHN1>", "555-01" + std::to_string(i % 100));
        line.Offer("<FAX1>", "");
        line.Offer("<QSKU>", codes[i % 5]);
        out << line.Text() << "\r\n";
    }
}

template <class Work>
bench::Sample Timed(Work work) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kReadsPerSample; ++i) work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count() / kReadsPerSample};
}

orvandel::DateReader Dates() { return orvandel::DateReader({"dd/MM/yyyy", {}, {}}, 2026); }

std::size_t ReadLog(const fs::path& path) {
    orvandel::SalesLog log(path.string(), Dates());
    if (!log.Refresh().Ok()) bench::Fail("the log cannot be read");
    return log.Rows().size();
}

std::size_t ReadSortAndTotal(const fs::path& path, const orvandel::SalesCatalogue& catalogue) {
    orvandel::SalesLog log(path.string(), Dates());
    if (!log.Refresh().Ok()) bench::Fail("the log cannot be read");
    orvandel::SalesTable table(log);
    table.SetCatalogue(catalogue);
    table.Rebuild();
    const auto totals = orvandel::MakeTotals(
        log, catalogue, orvandel::MakePeriod(orvandel::SalesPeriod::Kind::All, 0));
    if (totals.orders != kLines) bench::Fail("the totals lost orders");
    return table.Shown().size();
}

// The plain way: the file read whole into a buffer of its size, and its lines counted.
std::size_t PlainRead(const fs::path& path) {
    std::int64_t size = 0;
    const platform::UniqueFd fd = platform::OpenRegularFile(path, O_RDONLY, 0, &size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!fd || platform::PreadAll(fd.Get(), 0, bytes.data(), bytes.size()) != bytes.size())
        bench::Fail("the log cannot be read");
    std::size_t lines = 0;
    for (const char *at = bytes.data(), *end = at + bytes.size();
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))));
         ++at)
        ++lines;
    return lines;
}

orvandel::ProductRecord Product(std::string code, std::string name, std::string price) {
    orvandel::ProductRecord r;
    r.Code = std::move(code);
    r.Name = std::move(name);
    r.Price = std::move(price);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::Options::Parse(argc, argv);
    bench::WorkDir work(options, "sales-log-bench");
    const fs::path log = work.Path() / "emaillog.txt";
    WriteLog(log);
    const orvandel::SalesCatalogue catalogue(
        {Product("TT-200", "Tide Tables", "24.95"), Product("CH-1", "Harbour Charts", "9.50"),
         Product("KT100", "Kettle Timer", "24.50"), Product("ZZ900", "Bread Timer", "5.00")});
    std::size_t rows = 0, lines = 0;
    auto rounds = bench::Interleave({[&] { return Timed([&] { rows = ReadLog(log); }); },
                                     [&] { return Timed([&] { lines = PlainRead(log); }); }},
                                    options.pairs);
    if (rows != lines || rows != kLines)
        bench::Fail("the two reads saw different numbers of lines");
    bench::Report(
        {"read a log of 100,000 lines into rows", "read of the file, lines counted", "ms", 3.0},
        bench::Seconds(rounds[0]), bench::Seconds(rounds[1]));

    rounds =
        bench::Interleave({[&] { return Timed([&] { rows = ReadSortAndTotal(log, catalogue); }); },
                           [&] { return Timed([&] { lines = PlainRead(log); }); }},
                          options.pairs);
    if (rows != lines) bench::Fail("the table lost rows");
    bench::Report({"the same, sorted newest first, with the totals per month and product",
                   "read of the file, lines counted", "ms", 10.0},
                  bench::Seconds(rounds[0]), bench::Seconds(rounds[1]));
    return 0;
}
