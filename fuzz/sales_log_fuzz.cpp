// Feeds arbitrary bytes as the e-mail log the sales window reads. The first byte picks
// where the log is cut in two: read whole, or read up to the cut and then followed as the
// rest is appended, it must give the same rows; every row's fields lie within its line;
// and the table, the totals and both CSV files are made from it.
#include "fuzz_check.h"
#include "sales/sales_csv.h"
#include "sales/sales_log.h"
#include "sales/sales_table.h"
#include "sales/sales_totals.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what) { fuzzsupport::Fail("sales_log", what); }

// Set once by LLVMFuzzerInitialize, before the first input. Every input then overwrites the same
// two files in this folder.
std::string folder;

// A stream reports no error by itself, so the flush is checked. A short file would otherwise turn
// up later as a false mismatch between the two logs.
void Write(const std::string& path, std::string_view bytes, bool append) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) std::abort();
}

// Builds a new reader on each call, so the whole log and the followed one start with equal date
// formats and a differing row cannot come from the set-up.
orvandel::DateReader Dates() {
    orvandel::DateFormat months{"d MMM yyyy", {}, {}};
    const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; i < 12; ++i) months.shortMonths[i] = months.longMonths[i] = names[i];
    orvandel::DateReader dates({"dd/MM/yyyy", {}, {}}, 2026);
    dates.AddNoted(0, {"M/d/yy", {}, {}});
    dates.AddNoted(64, months);
    return dates;
}

bool SameRow(const orvandel::SaleRow& a, const orvandel::SaleRow& b) {
    return a.offset == b.offset && a.length == b.length && a.day == b.day && a.kind == b.kind &&
           a.start == b.start && a.size == b.size && a.sortDay == b.sortDay;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "sales-log-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable string, and folder may take
    // the name only afterwards.
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    std::atexit([] {
        // The error_code form does not throw; an exception leaving an exit handler would end the
        // process.
        std::error_code ec;
        fs::remove_all(folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view log(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Scales the first byte to a place in the log: with 200 bytes, 128 cuts at 100 and 255 at 199.
    // The cut stays below the size of a log that isn't empty, so something is left to append, and
    // it may fall in the middle of a line.
    const std::size_t cut = log.size() * data[0] / 256;
    const std::string whole = folder + "/whole.txt";
    const std::string grown = folder + "/grown.txt";
    Write(whole, log, false);
    Write(grown, log.substr(0, cut), false);

    orvandel::SalesLog once(whole, Dates());
    if (!once.Refresh().Ok()) Fail("a log that is a regular file does not read");
    orvandel::SalesLog followed(grown, Dates());
    // This read must come before the append below, or the second Refresh would have no growth to
    // follow.
    if (!followed.Refresh().Ok()) Fail("the first part does not read");
    Write(grown, log.substr(cut), true);
    const auto change = followed.Refresh();
    if (!change.Ok() || change->reloaded) Fail("the grown log does not read on");
    if (change->keptRows > followed.Rows().size()) Fail("more rows kept than there are");

    // Equal counts come first, because the loop uses one index for both logs.
    if (once.Rows().size() != followed.Rows().size()) Fail("a followed log has other rows");
    for (std::size_t i = 0; i < once.Rows().size(); ++i) {
        const orvandel::SaleRow& row = once.Rows()[i];
        if (!SameRow(row, followed.Rows()[i])) Fail("a followed log's row differs");
        // The offset is widened before the sum. A row may end exactly at the end of the log, but
        // not past it.
        if (static_cast<std::size_t>(row.offset) + row.length > log.size())
            Fail("a row beyond the log");
        for (std::size_t f = 0; f < orvandel::kLogFields; ++f)
            if (row.start[f] + row.size[f] > row.length) Fail("a field beyond its line");
        // Only the last row may be a cut line: of three rows, the one at index 2.
        if (row.kind == orvandel::LineKind::Cut && i + 1 != once.Rows().size())
            Fail("a cut line before the end");
    }

    orvandel::SalesTable table(once);
    table.SetFilter(log.substr(0, std::min<std::size_t>(3, log.size())));
    // The remainder keeps the cast within the known columns whatever the byte is. The same byte
    // also chose the cut, and its lowest bit gives the flag.
    table.SortBy(static_cast<orvandel::SalesColumn>(data[0] % orvandel::kSalesColumns),
                 data[0] & 1);
    table.Rebuild();
    const auto totals = orvandel::MakeTotals(
        once, table.Catalogue(), orvandel::MakePeriod(orvandel::SalesPeriod::Kind::All, 0));
    // Each row must be counted exactly once: as an order, an unreadable line or an unreadable
    // date. The period is All, so no row may drop out because of its day.
    if (static_cast<std::size_t>(totals.orders + totals.unreadableLines + totals.unreadableDates) !=
        once.Rows().size())
        Fail("the totals lost rows");
    const std::string csv = orvandel::OrdersCsv(once, table, table.Shown());
    // A CSV shorter than the mark fails here too, as compare then gives a value other than 0.
    if (csv.compare(0, orvandel::kUtf8Bom.size(), orvandel::kUtf8Bom) != 0)
        Fail("the CSV lacks its mark");
    (void)orvandel::TotalsCsv(totals);
    return 0;
}
