#pragma once

// The gentle checks of the order form before it is saved: what a customer mistypes most
// (a digit of the card number, the expiry, the e-mail address) is caught while they can
// still mend it, rather than by the publisher days later.

#include <string_view>

namespace unlocker {

struct YearMonth {
    int year = 0;   // four digits
    int month = 0;  // 1 to 12
};

// 12 to 19 digits, blanks and hyphens between them allowed, passing the Luhn check that
// every card number carries.
bool IsCardNumber(std::string_view text);

// "MM/YY" or "MM/YYYY" (the month also with one digit), a month of 1 to 12, not before
// `today`'s month: a card is good to the end of the month it names.
bool IsCardExpiry(std::string_view text, YearMonth today);

// Something, an "@", something, a dot, something: no blanks and one "@".
bool IsEmailAddress(std::string_view text);

}  // namespace unlocker
