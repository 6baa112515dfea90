/*
 * Converts between calendar dates and day counts, and turns the date text of log lines into such
 * counts. DateReader keeps each distinct format once, plus a list of log offsets from which each
 * applies; Read looks up the format for an offset, and ReadBy tries it before the others. Every
 * attempt goes through ParseDate, which walks pattern and text side by side and accepts only a
 * full match that IsValidDate confirms. Notes belong in before the first Read, since adding one
 * does not drop the remembered result. Read is const yet writes that memory, so threads sharing a
 * reader need a lock.
 */
#include "sales/log_dates.h"

#include "sales/text_fold.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace orvandel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads at least `least` and at most `most` digits.
bool ReadNumber(std::string_view text, std::size_t& at, std::size_t least, std::size_t most,
                int& value) {
    // The digits are taken greedily, and on failure `at` stays past those already taken, so a
    // caller has to give up rather than try again from there. Callers ask for four digits at most,
    // which keeps the value far from overflow.
    std::size_t n = 0;
    value = 0;
    while (n < most && at < text.size() && IsDigit(text[at])) {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++n;
    }
    return n >= least;
}

// The longest of the names that the text continues with; its month number.
bool ReadMonthName(std::string_view text, std::size_t& at, const std::array<std::string, 12>& names,
                   int& month) {
    std::size_t best = 0;
    for (int m = 0; m < 12; ++m) {
        const std::string& name = names[static_cast<std::size_t>(m)];
        // A candidate has to be longer than the best so far, so a name that begins another cannot
        // win by coming first: with "1" and "12" both in the table, the text "12" gives month 12.
        // Between equal names the earlier month stays.
        if (name.empty() || name.size() <= best) continue;
        if (StartsWithFolded(text.substr(at), name)) {
            best = name.size();
            month = m + 1;
        }
    }
    // With no match this adds zero, so the caller can try another table from the same place.
    at += best;
    return best > 0;
}

// 0xA0 is the no-break space of Windows-1252, which some locales put between the parts of a date.
bool IsSpace(char c) { return c == ' ' || c == '\xA0'; }

}  // namespace

// Days from civil, after the well-known proleptic Gregorian formula.
DayNumber ToDayNumber(const CivilDate& date) {
    // Years are counted from March, so the leap day falls at the end of the year and needs no
    // special case. For 1970-01-01 y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 - 719468 gives 0.
    const int y = date.year - (date.month <= 2 ? 1 : 0);
    // Integer division cuts toward zero, so a negative year is shifted first to round down: -1
    // belongs to era -1, not 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (date.month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + date.day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Undoes ToDayNumber step by step. Day 0 gives era 4, doe 135080, yoe 369 and doy 306; mp is then
// 10, which is January, and so the year goes up by one to 1970.
CivilDate FromDayNumber(DayNumber day) {
    const int z = day + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool IsValidDate(const CivilDate& date) {
    // The month has to be checked before it indexes kDays below. The year limit also keeps IsoDate
    // at four digits for dates that pass.
    if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    const int days = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
    return date.day <= days;
}

std::string IsoDate(DayNumber day) {
    const CivilDate date = FromDayNumber(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::optional<DayNumber> ParseDate(std::string_view text, const DateFormat& format, int thisYear) {
    const std::string_view pattern = format.pattern;
    if (pattern.empty()) return std::nullopt;
    CivilDate date;
    bool haveYear = false, haveMonth = false, haveDay = false;
    std::size_t at = 0;
    std::size_t p = 0;
    while (p < pattern.size()) {
        const char c = pattern[p];
        if (c == 'd' || c == 'M' || c == 'y') {
            std::size_t run = 1;
            while (p + run < pattern.size() && pattern[p + run] == c) ++run;
            p += run;
            if (c == 'd' && run <= 2) {
                // "dd" also takes a single digit, so "5.3.2024" reads by "dd.MM.yyyy".
                if (!ReadNumber(text, at, 1, 2, date.day)) return std::nullopt;
                haveDay = true;
            } else if (c == 'd') {
                // A weekday name says nothing the day does not.
                const std::size_t from = at;
                // The name is stepped over without being compared with the date; only an empty one
                // fails.
                while (at < text.size() && !IsDigit(text[at]) && !IsSpace(text[at]) &&
                       text[at] != ',' && text[at] != '.' && text[at] != '/' && text[at] != '-')
                    ++at;
                if (at == from) return std::nullopt;
            } else if (c == 'M' && run <= 2) {
                if (!ReadNumber(text, at, 1, 2, date.month)) return std::nullopt;
                haveMonth = true;
            } else if (c == 'M') {
                // A long pattern falls back to the short names. The second call can start where
                // the first did, because a failed ReadMonthName does not move `at`.
                const bool read = run == 3
                                      ? ReadMonthName(text, at, format.shortMonths, date.month)
                                      : ReadMonthName(text, at, format.longMonths, date.month) ||
                                            ReadMonthName(text, at, format.shortMonths, date.month);
                if (!read) return std::nullopt;
                haveMonth = true;
            } else if (run == 2) {
                int yy = 0;
                if (!ReadNumber(text, at, 2, 2, yy)) return std::nullopt;
                // With thisYear 2026, "27" becomes 2027 and stays, while "28" becomes 2028, lies
                // past the limit and turns into 1928.
                date.year = (thisYear / 100) * 100 + yy;
                if (date.year > thisYear + 1) date.year -= 100;
                haveYear = true;
            } else {
                if (!ReadNumber(text, at, run == 1 ? 1 : 4, 4, date.year)) return std::nullopt;
                haveYear = true;
            }
        } else if (c == '\'') {
            // Quoted text stands as it is; two quotes stand for one.
            ++p;
            while (p < pattern.size()) {
                if (pattern[p] == '\'') {
                    if (p + 1 < pattern.size() && pattern[p + 1] == '\'') {
                        ++p;
                    } else {
                        break;
                    }
                }
                // Quoted text has to match byte for byte, blanks and case included.
                if (at >= text.size() || text[at] != pattern[p]) return std::nullopt;
                ++at;
                ++p;
            }
            // Steps over the closing quote. If the pattern ended without one, p lands one past its
            // end, and the outer loop still stops.
            ++p;
        } else if (IsSpace(c)) {
            // Locales differ in the blanks they put between the parts.
            if (at >= text.size() || !IsSpace(text[at])) return std::nullopt;
            while (at < text.size() && IsSpace(text[at])) ++at;
            while (p < pattern.size() && IsSpace(pattern[p])) ++p;
        } else {
            if (at >= text.size() || text[at] != c) return std::nullopt;
            ++at;
            ++p;
        }
    }
    // Refusing leftover text and impossible days is what lets ReadBy move on: "13/02/2024" by
    // "M/d/yyyy" gives month 13 and fails, so a day-first format gets its turn.
    if (at != text.size() || !haveYear || !haveMonth || !haveDay || !IsValidDate(date))
        return std::nullopt;
    return ToDayNumber(date);
}

DateReader::DateReader(DateFormat current, int thisYear)
    : current_(std::move(current)), thisYear_(thisYear) {}

void DateReader::AddNoted(std::int64_t from, DateFormat format) {
    const auto same = [&format](const DateFormat& f) {
        return f.pattern == format.pattern && f.shortMonths == format.shortMonths &&
               f.longMonths == format.longMonths;
    };
    auto known = std::find_if(distinct_.begin(), distinct_.end(), same);
    if (known == distinct_.end()) {
        distinct_.push_back(std::move(format));
        // push_back may move the elements, so the iterator is taken anew before the index is
        // worked out.
        known = distinct_.end() - 1;
    }
    const std::size_t index = static_cast<std::size_t>(known - distinct_.begin());
    // A job that wrote in the format already in force changes nothing.
    if (noted_.empty() || noted_.back().format != index) noted_.push_back({from, index});
}

std::optional<DayNumber> DateReader::Read(std::string_view text, std::int64_t offset) const {
    // The last note at or before the line tells the format it was written in.
    const auto after =
        std::upper_bound(noted_.begin(), noted_.end(), offset,
                         [](std::int64_t at, const Noted& n) { return at < n.from; });
    // An offset before the first note gets distinct_.size(), which is no valid index and sends
    // ReadBy straight to the current format. With notes at 0 and 900, offset 899 uses the first
    // and 900 the second.
    const std::size_t inForce = after == noted_.begin() ? distinct_.size() : (after - 1)->format;
    // The format is compared too, as the same digits can mean another day under another pattern. A
    // failed read is remembered as well.
    if (!lastText_.empty() && inForce == lastFormat_ && text == lastText_) return lastDay_;
    lastText_ = text;
    lastFormat_ = inForce;
    lastDay_ = ReadBy(text, inForce);
    return lastDay_;
}

std::optional<DayNumber> DateReader::ReadBy(std::string_view text, std::size_t inForce) const {
    if (inForce < distinct_.size()) {
        if (auto day = ParseDate(text, distinct_[inForce], thisYear_)) return day;
    }
    if (auto day = ParseDate(text, current_, thisYear_)) return day;
    // Order matters here: a text such as "03/02/2024" fits several formats, and the first that
    // fits decides the day.
    for (std::size_t i = 0; i < distinct_.size(); ++i) {
        if (i == inForce || distinct_[i].pattern == current_.pattern) continue;
        if (auto day = ParseDate(text, distinct_[i], thisYear_)) return day;
    }
    return std::nullopt;
}

}  // namespace orvandel
