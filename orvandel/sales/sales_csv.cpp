/*
 * Builds the CSV text of the order list and of the totals, and saves such text to disk. Log and
 * catalogue texts pass through Utf8 first, then CsvLine joins the fields and CsvField quotes them
 * where needed. OrdersCsv and TotalsCsv only return bytes that start with the byte order mark;
 * SaveCsv does the writing.
 */
#include "sales/sales_csv.h"

#include "platform/atomic_file.h"
#include "platform/cp1252.h"

#include <cstdio>

namespace orvandel {
namespace {

std::string Utf8(std::string_view cp1252) { return platform::Cp1252ToUtf8(cp1252); }

std::string Month(int year, int month) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", year, month);
    return text;
}

}  // namespace

std::string CsvField(std::string_view utf8) {
    // A plain field comes back unchanged, while 5" pipe becomes "5"" pipe".
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(utf8);
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string CsvLine(const std::vector<std::string>& utf8Fields) {
    std::string line;
    for (std::size_t i = 0; i < utf8Fields.size(); ++i) {
        if (i > 0) line += ',';
        line += CsvField(utf8Fields[i]);
    }
    line += "\r\n";
    return line;
}

std::string OrdersCsv(const SalesLog& log, const SalesTable& table,
                      const std::vector<std::uint32_t>& rows) {
    std::vector<std::string> fields;
    // Titles are added in the numeric order of SalesColumn, the order in which the rows below are
    // filled, so a column's number is also its place in `fields`.
    for (int c = 0; c < kSalesColumns; ++c)
        fields.emplace_back(SalesColumnTitle(static_cast<SalesColumn>(c)));
    fields.emplace_back("Note");
    std::string out(kUtf8Bom);
    out += CsvLine(fields);
    for (const std::uint32_t i : rows) {
        const SaleRow& row = log.Rows()[i];
        fields.clear();
        if (row.kind != LineKind::Order) {
            // The blank fields keep the note under its own title, so each line has kSalesColumns +
            // 1 fields.
            fields.assign(kSalesColumns, std::string());
            fields.push_back((row.kind == LineKind::Cut ? "cut line: " : "unreadable line: ") +
                             Utf8(log.Line(row)));
            out += CsvLine(fields);
            continue;
        }
        // Column 0 is the date and is filled here in ISO form, which is why the loop starts at 1.
        fields.push_back(row.day == kNoDay ? std::string() : IsoDate(row.day));
        for (int c = 1; c < kSalesColumns; ++c)
            fields.push_back(Utf8(table.Text(i, static_cast<SalesColumn>(c))));
        const CatalogueEntry* product = table.Product(i);
        // Replaces the table's price text with the plain amount; without a catalogue price the
        // table's text stays.
        if (product && product->cents)
            fields[static_cast<int>(SalesColumn::Price)] = FormatCents(*product->cents);
        // An order with an unreadable date still keeps its other columns; only the date field is
        // blank.
        fields.push_back(row.day == kNoDay
                             ? "unreadable date: " + Utf8(log.Field(row, LogField::Date))
                             : std::string());
        out += CsvLine(fields);
    }
    return out;
}

std::string TotalsCsv(const SalesTotals& totals) {
    std::string out(kUtf8Bom);
    out += CsvLine({"Month", "Product code", "Product", "Price", "Orders", "Money"});
    const auto line = [&](const std::string& month, const ProductTotal& p, long orders,
                          std::int64_t cents) {
        // Without a known price both Price and Money stay blank, so a missing price is not
        // mistaken for an amount of zero.
        const bool priced = p.product && p.product->cents;
        out += CsvLine({month, Utf8(p.code), p.product ? Utf8(p.product->name) : std::string(),
                        priced ? FormatCents(*p.product->cents) : std::string(),
                        std::to_string(orders), priced ? FormatCents(cents) : std::string()});
    };
    // productOrders and productCents run parallel to totals.products, so one index serves all
    // three. If one product sold in two months and another in one, this gives three lines, and the
    // loop after it adds two more for the period.
    for (const MonthTotal& m : totals.months)
        for (std::size_t i = 0; i < totals.products.size(); ++i)
            if (m.productOrders[i] > 0)
                line(Month(m.year, m.month), totals.products[i], m.productOrders[i],
                     m.productCents[i]);
    for (const ProductTotal& p : totals.products) line(std::string(), p, p.orders, p.cents);
    return out;
}

platform::Status SaveCsv(const std::filesystem::path& path, std::string_view bytes) {
    // The error is rebuilt to name the CSV file and the task, keeping only the underlying reason.
    if (platform::Status saved = platform::WriteFileAtomically(path, bytes); !saved)
        return platform::Error{"Cannot save the CSV file", path, saved.GetError().reason};
    return {};
}

}  // namespace orvandel
