#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

// A day as a count of days since 1970-01-01, so dates sort and subtract as numbers.
using DayNumber = std::int32_t;

struct CivilDate {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    bool operator==(const CivilDate&) const = default;
};
DayNumber ToDayNumber(const CivilDate& date);
CivilDate FromDayNumber(DayNumber day);
bool IsValidDate(const CivilDate& date);
// "2026-12-25".
std::string IsoDate(DayNumber day);

// A short date format as the desk wrote dates with it: a pattern in the window system's
// notation ("d", "dd", "M", "MM", "MMM", "MMMM", "yy", "yyyy", "ddd"/"dddd" for a weekday
// name, text in single quotes) and the month names of its locale, Windows-1252 bytes.
struct DateFormat {
    std::string pattern;
    std::array<std::string, 12> shortMonths;
    std::array<std::string, 12> longMonths;
};

// Reads `text` by `format`; nothing when it does not follow it or names no real day. A
// two-digit year is the latest year ending so that is not after `thisYear` + 1: the log
// holds days of decoding, which lie in the past.
std::optional<DayNumber> ParseDate(std::string_view text, const DateFormat& format, int thisYear);

// Reads the log's dates: a line is read first by the format in force where it was written,
// then by the format of the locale the desk runs in now, then by every other format the
// desk noted, so a date written under an earlier locale is still read as meant.
class DateReader {
public:
    DateReader(DateFormat current, int thisYear);
    // A format the desk noted it wrote from log offset `from` on; added in offset order.
    void AddNoted(std::int64_t from, DateFormat format);
    std::optional<DayNumber> Read(std::string_view text, std::int64_t offset) const;

private:
    std::optional<DayNumber> ReadBy(std::string_view text, std::size_t inForce) const;

    struct Noted {
        std::int64_t from;
        std::size_t format;  // into distinct_
    };
    DateFormat current_;
    int thisYear_;
    // A decode run writes one date on all its lines: the last date read is read again at
    // the cost of a comparison.
    mutable std::string lastText_;
    mutable std::size_t lastFormat_ = 0;
    mutable std::optional<DayNumber> lastDay_;
    std::vector<DateFormat> distinct_;
    std::vector<Noted> noted_;
};

}  // namespace orvandel
