/*
 * Checks typed card numbers, expiry dates and e-mail addresses by their form alone. The functions
 * keep no state and look nothing up; the current month is passed in by the caller. A true result
 * means the text is plausible, not that the card or mailbox exists.
 */
#include "order/order_checks.h"

#include <algorithm>

namespace unlocker {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number of the digits; -1 when `text` is empty or holds anything but digits.
int Number(std::string_view text) {
    // The limit of four characters keeps the result at 9999 or less, so the sum cannot overflow;
    // "12345" gives -1 too.
    if (text.empty() || text.size() > 4) return -1;
    int n = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

bool IsCardNumber(std::string_view text) {
    int digits = 0;
    int sum = 0;
    // From the right, every second digit is doubled.
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        if (*it == ' ' || *it == '-') continue;
        if (!IsDigit(*it)) return false;
        int d = *it - '0';
        // Counts digits, not characters, so blanks and hyphens do not shift which ones are
        // doubled.
        if (digits % 2 == 1) {
            d *= 2;
            // Same as adding the two digits of the product: 7 doubled is 14, and 14 - 9 = 5 = 1 +
            // 4.
            if (d > 9) d -= 9;
        }
        sum += d;
        ++digits;
    }
    return digits >= 12 && digits <= 19 && sum % 10 == 0;
}

bool IsCardExpiry(std::string_view text, YearMonth today) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view monthText = text.substr(0, slash);
    const std::string_view yearText = text.substr(slash + 1);
    if (monthText.empty() || monthText.size() > 2) return false;
    if (yearText.size() != 2 && yearText.size() != 4) return false;
    const int month = Number(monthText);
    int year = Number(yearText);
    if (month < 1 || month > 12 || year < 0) return false;
    // "3/25" becomes March 2025, which passes while today is March 2025 and fails from April.
    if (yearText.size() == 2) year += 2000;
    return year > today.year || (year == today.year && month >= today.month);
}

bool IsEmailAddress(std::string_view text) {
    if (std::count(text.begin(), text.end(), '@') != 1) return false;
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }))
        return false;
    const std::size_t at = text.find('@');
    if (at == 0) return false;
    const std::string_view domain = text.substr(at + 1);
    const std::size_t dot = domain.find('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size() &&
           domain.back() != '.';
}

}  // namespace unlocker
