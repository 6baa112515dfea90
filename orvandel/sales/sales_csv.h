#pragma once

#include "sales/sales_table.h"
#include "sales/sales_totals.h"

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

// CSV as RFC 4180 has it, in UTF-8 for spreadsheets: a header row, every line ended by
// CR LF, a field in double quotes when it holds a comma, a quote or a line break, its
// quotes doubled. The file begins with the UTF-8 byte order mark, by which spreadsheets
// tell UTF-8 from their local code page; dates are ISO 8601, amounts have a "." and two
// decimals.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
std::string CsvField(std::string_view utf8);
std::string CsvLine(const std::vector<std::string>& utf8Fields);

// The table's rows `rows` (indices of the log, in the order given) with the table's
// columns, the date in ISO 8601, and a last column "Note" that tells an unreadable line
// or date and holds the line or date as logged.
std::string OrdersCsv(const SalesLog& log, const SalesTable& table,
                      const std::vector<std::uint32_t>& rows);
// One line per month and product with orders: month (YYYY-MM), code, product, price,
// orders, money; then a line per product over the period, with an empty month.
std::string TotalsCsv(const SalesTotals& totals);

// Writes `bytes` whole or not at all.
platform::Status SaveCsv(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orvandel
