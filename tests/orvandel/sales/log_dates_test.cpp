// The log's dates read back by the formats the desk wrote them in.
#include "sales/log_dates.h"

#include <gtest/gtest.h>

using namespace orvandel;

namespace {

DateFormat English(std::string pattern) {
    DateFormat f{std::move(pattern), {}, {}};
    const char* const shortNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* const longNames[] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};
    for (std::size_t i = 0; i < 12; ++i) {
        f.shortMonths[i] = shortNames[i];
        f.longMonths[i] = longNames[i];
    }
    return f;
}

std::string Read(const std::optional<DayNumber>& day) { return day ? IsoDate(*day) : "none"; }

}  // namespace

TEST(ParseDate, ReadsTheShortFormsOfLocales) {
    const struct {
        const char* pattern;
        const char* text;
        const char* iso;
    } cases[] = {
        {"dd/MM/yyyy", "22/12/2026", "2026-12-22"},
        {"M/d/yy", "12/5/26", "2026-12-05"},
        {"M/d/yy", "1/2/99", "1999-01-02"},  // not 2099: the log holds days gone by
        {"M/d/yy", "1/2/27", "2027-01-02"},  // a clock a little ahead still counts
        {"dd.MM.yy", "29.02.24", "2024-02-29"},
        {"dd.MM.yy", "29.02.25", "none"},  // no such day
        {"yyyy-MM-dd", "2026-12-22", "2026-12-22"},
        {"d MMM yyyy", "5 Dec 2026", "2026-12-05"},
        {"d MMM yyyy", "5 DEC 2026", "2026-12-05"},
        {"d MMM yyyy", "5  Dec 2026", "2026-12-05"},  // blanks between the parts vary
        {"dddd, d MMMM yyyy", "Friday, 25 December 2026", "2026-12-25"},
        {"'le' d MMMM yyyy", "le 25 December 2026", "2026-12-25"},
        {"dd/MM/yyyy", "22/12/2026 ", "none"},  // something after it
        {"dd/MM/yyyy", "22-12-2026", "none"},
        {"dd/MM/yyyy", "", "none"},
        {"", "22/12/2026", "none"},
        {"d MMM yyyy", "5 Dez 2026", "none"},  // another locale's month
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(ParseDate(c.text, English(c.pattern), 2026)), c.iso)
            << c.pattern << " " << c.text;
}

TEST(DateReader, ReadsEachLineByTheFormatInForceWhereItWasWritten) {
    // The desk wrote month first up to offset 100, then day first, which it runs in now.
    DateReader reader(English("dd/MM/yyyy"), 2026);
    reader.AddNoted(10, English("MM/dd/yyyy"));
    reader.AddNoted(100, English("dd/MM/yyyy"));
    reader.AddNoted(200, English("yyyy-MM-dd"));
    const struct {
        std::int64_t offset;
        const char* text;
        const char* iso;
    } cases[] =
        {
            {0, "03/04/2026", "2026-04-03"},   // before every note: the locale of today
            {50, "03/04/2026", "2026-03-04"},  // the format then
            {150, "03/04/2026", "2026-04-03"},
            {150, "12/31/2026", "2026-12-31"},  // not in the format then: another the desk wrote
            {250, "2026-01-02", "2026-01-02"},
            {0, "2026-01-02", "2026-01-02"},
            {250, "soon", "none"},
        };
    for (const auto& c : cases)
        EXPECT_EQ(Read(reader.Read(c.text, c.offset)), c.iso) << c.offset << " " << c.text;
}

TEST(DayNumber, RoundTripsThroughCivilDates) {
    for (const CivilDate d : {CivilDate{1970, 1, 1}, CivilDate{2000, 2, 29},
                              CivilDate{1899, 12, 31}, CivilDate{2026, 12, 25}}) {
        EXPECT_EQ(FromDayNumber(ToDayNumber(d)), d) << d.year << "-" << d.month << "-" << d.day;
    }
    EXPECT_EQ(ToDayNumber({1970, 1, 1}), 0);
    EXPECT_EQ(IsoDate(ToDayNumber({2026, 3, 1}) - 1), "2026-02-28");
}
