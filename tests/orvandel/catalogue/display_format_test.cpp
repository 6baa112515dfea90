/*
 * Checks the text functions behind the catalogue's prices and descriptions with tables of input
 * and expected output. Amounts go out through FormatFloat, which picks a section of the format by
 * sign and zero, and come back through ReadAmount, which reports whether the text was a number and
 * leaves the caller's value alone if not. The remaining tests cover the shortened description
 * shown in a cell and the conversions of price and line breaks between entry fields and record.
 */
#include "catalogue/display_format.h"
#include "catalogue/product_texts.h"

#include <gtest/gtest.h>

#include <string>

using orvandel::FormatFloat;
using orvandel::ReadAmount;

TEST(FormatFloat, FollowsTheSectionsOfTheFormat) {
    const std::string nbsp = "\xC2\xA0";
    // A format holds up to three sections, for positive, negative and zero amounts. The choice
    // follows the rounded amount: with 0.00;(0.00);Nil, -0.004 rounds to zero and gives Nil rather
    // than (0.00). An empty negative section falls back to the first with a minus sign, so -3
    // under 0.00;; gives -3.00.
    const struct {
        const char* format;
        long double value;
        std::string sep;
        std::string out;
    } cases[] = {
        {"$,0.00;($,0.00)", 1234.5L, ",", "$1,234.50"},
        {"$,0.00;($,0.00)", -5, ",", "($5.00)"},
        {"$,0.00;($,0.00)", 0, ",", "$0.00"},
        {"$,0.00;($,0.00)", 1234567.891L, ",", "$1,234,567.89"},
        {"$,0.00;($,0.00)", 999.995L, ",", "$1,000.00"},   // rounding carries into grouping
        {"$,0.00;($,0.00)", 1.005L, ",", "$1.01"},         // half away from zero, as typed
        {"$,0.00;($,0.00)", -2.675L, ",", "($2.68)"},
        {"$,0.00;($,0.00)", -0.001L, ",", "$0.00"},        // rounds to zero: no sign
        {"$,0.00;($,0.00)", 1234.5L, nbsp, "$1" + nbsp + "234.50"},
        {"$0,000.00", 5, ",", "$0,005.00"},                // "," anywhere groups the whole part
        {"$0000.00;", 5, ",", "$0005.00"},
        {"$0000.00;", -5, ",", "-$0005.00"},               // empty negative section
        {"$0000.00;", 12345.678L, ",", "$12345.68"},       // more digits than places
        {"$0000.00", -0.004L, ",", "$0000.00"},
        {"0.00;(0.00);Nil", 0, ",", "Nil"},
        {"0.00;(0.00);Nil", 0.004L, ",", "Nil"},
        {"0.00;(0.00);Nil", -0.004L, ",", "Nil"},
        {"0.00;;", -3, ",", "-3.00"},
        {"#,##0", 1234.5L, ",", "1,235"},                   // no decimals
        {"0", 2.5L, ",", "3"},
        {"0", 0.4L, ",", "0"},
        {"#.##", 0.5L, ",", ".5"},
        {"#.##", 12, ",", "12"},
        {"0.0#", 1.25L, ",", "1.25"},
        {"0.0#", 1.2L, ",", "1.2"},
        {"'USD' 0.00", 3, ",", "USD 3.00"},
        {"\"0;\"0", 7, ",", "0;7"},                         // quotes hide ";" and "0"
        {".00", 12.5L, ",", "12.50"},
        {"Free", 3, ",", "Free"},
        {"", 1234.5L, ",", "1234.5"},
        {"$,0.00", 1e20L, ",", "$100,000,000,000,000,000,000.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.format, c.value, c.sep), c.out)
            << c.format << " with " << static_cast<double>(c.value);
}

TEST(FormatFloat, UsesTheDecimalSeparatorGiven) {
    // In the format the comma still means grouping and the point the decimals; the separators
    // passed in decide what is written for them.
    EXPECT_EQ(FormatFloat("$,0.00", 1234.5L, ".", ","), "$1.234,50");
    EXPECT_EQ(FormatFloat("", 2.5L, ",", ","), "2,5");
}

TEST(ReadAmount, ReadsWhatTheFieldShowsOrWasTyped) {
    const struct {
        const char* text;
        bool ok;
        long double value;
    } cases[] = {
        {"12-5", true, -125},      {"$1,234.5", true, 1234.5L}, {"($5.00)", true, -5},
        {"-", false, 0},           {"", false, 0},              {"1.2.3", false, 0},
        {"abc", false, 0},         {".", false, 0},             {"5.", true, 5},
        {".5", true, 0.5L},        {"0", true, 0},              {" 19.95 ", true, 19.95L},
        {"1e5", true, 15},         // the letter is dropped, as "$" and "," are
    };
    for (const auto& c : cases) {
        // A mark that shows whether a refused text left the value untouched.
        long double value = 42;
        EXPECT_EQ(ReadAmount(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 42) << c.text;
    }
}

TEST(ReadAmount, RefusesANumberTooLargeToHold) {
    long double value = 42;
    EXPECT_FALSE(ReadAmount(std::string(6000, '9'), value));
    EXPECT_EQ(value, 42);
}

TEST(DescriptionCell, ShowsFirstFortyCharactersWithParagraphSigns) {
    // Carriage return and line feed turn into one character each, the sign B6 and a space, and
    // both count towards the forty: 30 letters, 2 for the break and 8 letters fill the cell.
    const struct {
        std::string description;
        std::string cell;
    } cases[] = {
        {"", ""},
        {"First line\r\nSecond line", "First line\xB6 Second line"},
        {std::string(45, 'x'), std::string(40, 'x')},
        {std::string(30, 'a') + "\r\n" + std::string(20, 'b'),
         std::string(30, 'a') + "\xB6 " + std::string(8, 'b')},
        {std::string(39, 'a') + "\r\nb", std::string(39, 'a') + "\xB6"},  // break cut in half
    };
    for (const auto& c : cases) EXPECT_EQ(orvandel::DescriptionCell(c.description), c.cell);
}

TEST(ProductTexts, PriceAndDescriptionBetweenFieldsAndRecord) {
    // The dollar sign goes when it leads the text; inside parentheses it stays.
    EXPECT_EQ(orvandel::PriceFromField("$1,234.50"), "1,234.50");
    EXPECT_EQ(orvandel::PriceFromField("($5.00)"), "($5.00)");
    EXPECT_EQ(orvandel::PriceFromField("  19.95"), "  19.95");
    EXPECT_EQ(orvandel::DescriptionToEditor("a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(orvandel::EditorToDescription("a\nb\r\nc"), "a\r\nb\r\nc");
}
