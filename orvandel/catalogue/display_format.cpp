/*
 * Turns an amount into text by a display format, and typed text back into an amount. FormatFloat
 * splits the format into sections and picks one by sign; Analyse counts its placeholders, ToDigits
 * rounds to that many decimals, and Render walks the section again to put the digits in place.
 * Rounding can still change the choice of section, in which case the counting and rounding are
 * repeated. ReadAmount works on its own, and no state is kept between calls.
 */
#include "catalogue/display_format.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <vector>

namespace orvandel {
namespace {

// The decimal digits of |value| rounded half away from zero to `decimals` places, taken
// from its first LDBL_DIG significant digits (so 1.005 reads as the 1.005 that was typed).
struct Digits {
    std::string whole;  // without leading zeros; empty for 0
    std::string frac;   // exactly `decimals` digits
    // With no decimals asked for, `frac` is empty and the whole part alone decides.
    bool IsZero() const { return whole.empty() && frac.find_first_not_of('0') == std::string::npos; }
};

// Rounds on decimal text, not in binary. For 0.05 with one decimal the digits are "500...", the
// exponent is -2 and `point` is -1; one zero goes in front, "0" is kept, and the dropped 5 raises
// it to "1", giving 0.1. The sign is lost here, so the caller must show it.
Digits ToDigits(long double value, std::size_t decimals) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                   std::chars_format::scientific, LDBL_DIG - 1);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string mantissa;
    for (char c : sci.substr(0, e))
        if (c >= '0' && c <= '9') mantissa += c;
    long exponent = 0;
    const std::string_view exp = sci.substr(e + 1);
    // from_chars takes a "-" but no "+", while to_chars writes "e+03", so the plus is stepped
    // over.
    std::from_chars(exp.data() + (exp.front() == '+' ? 1 : 0), exp.data() + exp.size(), exponent);

    // The decimal point lies after `point` digits of `all`.
    std::string all = mantissa;
    long point = exponent + 1;
    if (point < 0) {
        all.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    // Large amounts can have more whole digits than significant ones; zeros fill the gap up to the
    // point.
    if (static_cast<std::size_t>(point) > all.size()) all.append(static_cast<std::size_t>(point) - all.size(), '0');
    const std::size_t keep = static_cast<std::size_t>(point) + decimals;
    if (all.size() < keep) all.append(keep - all.size(), '0');
    // Only the first dropped digit counts. As the sign is already gone, rounding up means away
    // from zero.
    const bool up = all.size() > keep && all[keep] >= '5';
    all.resize(keep);
    if (up) {
        std::size_t i = keep;
        while (i > 0 && all[i - 1] == '9') all[--i] = '0';
        // Every kept digit was a 9, so the number grows by one digit: 9.99 with one decimal keeps
        // "99", turns to "00", then to "100" with the point after two digits, which is 10.0.
        if (i == 0) {
            all.insert(0, 1, '1');
            ++point;
        } else {
            ++all[i - 1];
        }
    }
    Digits d;
    d.whole = all.substr(0, static_cast<std::size_t>(point));
    d.frac = all.substr(static_cast<std::size_t>(point));
    // A whole part of nothing but zeros becomes empty, which IsZero and the padding in Render
    // count on.
    d.whole.erase(0, d.whole.find_first_not_of('0') == std::string::npos ? d.whole.size()
                                                                         : d.whole.find_first_not_of('0'));
    return d;
}

// Returns one to three sections, so the first is there even for a format without ";". Quoted
// semicolons do not split.
std::vector<std::string_view> SplitSections(std::string_view format) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
            if (sections.size() == 2) break;  // the third section runs to the end
        }
    }
    // The rest is added even when empty: "$0000.00;" gives an empty second section, which
    // FormatFloat treats like a missing negative one.
    sections.push_back(format.substr(start));
    if (sections.size() == 3) {
        // A third section ends at a further ";" outside quotes.
        std::string_view& zero = sections[2];
        quote = 0;
        for (std::size_t i = 0; i < zero.size(); ++i) {
            const char c = zero[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == ';') {
                zero = zero.substr(0, i);
                break;
            }
        }
    }
    return sections;
}

// What a section asks for: digit placeholders before and after the decimal point.
struct Layout {
    std::size_t wholePlaces = 0;
    std::size_t minWhole = 0;     // placeholders from the first "0" to the point
    std::size_t decimals = 0;     // placeholders after the point
    std::size_t minDecimals = 0;  // up to the last "0" after the point
    bool point = false;
    bool grouped = false;
};

// Quotes must be skipped just as Render skips them, or the counts would not match the placeholders
// it meets. "#,##0.00" gives 4 whole places, at least 1 whole digit, 2 decimals and grouping.
Layout Analyse(std::string_view section) {
    Layout l;
    bool firstZeroSeen = false;
    char quote = 0;
    for (char c : section) {
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ',') {
            l.grouped = true;
        } else if (c == '.' && !l.point) {
            l.point = true;
        } else if (c == '0' || c == '#') {
            if (l.point) {
                ++l.decimals;
                // A "#" before a later "0" becomes compulsory too, since the count so far is
                // taken.
                if (c == '0') l.minDecimals = l.decimals;
            } else {
                ++l.wholePlaces;
                if (c == '0' && !firstZeroSeen) firstZeroSeen = true;
                if (firstZeroSeen) ++l.minWhole;
            }
        }
    }
    return l;
}

std::string Render(std::string_view section, const Layout& l, Digits d,
                   std::string_view thousands, std::string_view decimal) {
    std::string whole = d.whole;
    // Padding comes before `n` is measured, so added zeros are placed and grouped like real
    // digits.
    if (whole.size() < l.minWhole) whole.insert(0, l.minWhole - whole.size(), '0');
    std::string frac = d.frac;
    while (frac.size() > l.minDecimals && frac.back() == '0') frac.pop_back();

    const long n = static_cast<long>(whole.size());
    const long places = static_cast<long>(l.wholePlaces);
    std::string out;
    // Writes the digits from `from` up to, not including, `to`. The bounds may lie outside the
    // number when it has fewer digits than the section has places, hence the clamping.
    auto emitWhole = [&](long from, long to) {
        from = std::max(from, 0L);
        to = std::min(to, n);
        for (long i = from; i < to; ++i) {
            out += whole[static_cast<std::size_t>(i)];
            // A separator follows a digit when a multiple of three digits remains after it: in
            // "1234567" that is after the 1 and the 4.
            if (l.grouped && i < n - 1 && (n - 1 - i) % 3 == 0) out += thousands;
        }
    };

    long wholeIndex = 0;
    std::size_t fracIndex = 0;
    bool afterPoint = false;
    char quote = 0;
    for (char c : section) {
        if (quote) {
            if (c == quote) quote = 0;
            else out += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ',') {
            // grouping only; shows nothing here
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
            if (places == 0) emitWhole(0, n);  // no places: the whole part goes before the point
            // When trimming removed all decimals the separator goes too: 5 in "0.##" shows "5".
            if (!frac.empty()) out += decimal;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                if (fracIndex < frac.size()) out += frac[fracIndex];
                ++fracIndex;
            } else {
                const long k = wholeIndex++;
                // Places are matched from the right, and the first one also takes the digits that
                // have no place. With one place, 1234 is written whole at it; with four places and
                // the digit "5", the first three write nothing.
                emitWhole(k == 0 ? 0 : n - places + k, n - places + k + 1);
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Used when there is no section to follow: up to 15 significant digits, with the sign included and
// an exponent for very large or small amounts.
std::string General(long double value, std::string_view decimal) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string out(buf, res.ptr);
    const std::size_t dot = out.find('.');
    if (dot != std::string::npos) out.replace(dot, 1, decimal);
    return out;
}

}  // namespace

std::string FormatFloat(std::string_view format, long double value,
                        std::string_view thousandsSeparator, std::string_view decimalSeparator) {
    // These have no digits for ToDigits to take apart, so they are answered first.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (format.empty()) return General(value, decimalSeparator);

    const std::vector<std::string_view> sections = SplitSections(format);
    const std::string_view positive = sections[0];
    const std::string_view negative = sections.size() > 1 ? sections[1] : std::string_view();
    const std::string_view zero = sections.size() > 2 ? sections[2] : std::string_view();
    const std::string_view zeroSection = zero.empty() ? positive : zero;

    std::string_view section = positive;
    bool minus = false;
    bool zeroChosen = false;
    if (value < 0) {
        // Without a negative section the sign is put in front of the whole text. With
        // "$,0.00;($,0.00)", -1234.5 uses the second section and shows "($1,234.50)", its brackets
        // standing for the sign.
        if (negative.empty()) minus = true;
        else section = negative;
    } else if (value == 0) {
        section = zeroSection;
        zeroChosen = true;
    }

    Layout layout = Analyse(section);
    Digits digits = ToDigits(value, layout.decimals);
    if (digits.IsZero() && !zeroChosen) {
        // An amount too small to show takes the zero section, without sign.
        section = zeroSection;
        minus = false;
        // The zero section may ask for other decimals than the first choice. For -0.001 in "0.00"
        // this gives "0.00" with no minus.
        layout = Analyse(section);
        digits = ToDigits(0, layout.decimals);
    }
    // General writes the sign itself, so `minus` is not applied here.
    if (section.empty()) return General(value, decimalSeparator);
    std::string out = Render(section, layout, digits, thousandsSeparator, decimalSeparator);
    return minus ? "-" + out : out;
}

// "($1,234.50)" is filtered to "1234.50" and becomes -1234.50. `value` is written only on success,
// so a caller can keep its old amount in it.
bool ReadAmount(std::string_view text, long double& value) {
    bool negative = false;
    std::string digits;
    for (char c : text) {
        if (c == '-' || c == '(') negative = true;
        else if ((c >= '0' && c <= '9') || c == '.') digits += c;
    }
    // A lone "." has no digit and is refused here.
    if (digits.find_first_of("0123456789") == std::string::npos) return false;
    if (digits.find('.') != digits.rfind('.')) return false;
    long double number = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), number,
                                     std::chars_format::fixed);
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size() || !std::isfinite(number))
        return false;
    value = negative ? -number : number;
    return true;
}

}  // namespace orvandel
