/*
 * Runs tables of good and bad input through the checks for card numbers, expiry dates and e-mail
 * addresses. Each check depends on its arguments alone; the expiry check is handed the current
 * month, so the outcome does not change with the calendar. A failing row prints its input.
 */
#include "order/order_checks.h"

#include <gtest/gtest.h>

using unlocker::IsCardExpiry;
using unlocker::IsCardNumber;
using unlocker::IsEmailAddress;
using unlocker::YearMonth;

TEST(OrderChecks, CardNumbers) {
    // The sum is the Luhn one: in 4111111111111111 the doubled digits give 8 + 14 and the others
    // 8, together 30, a multiple of ten. Ending in 2 it makes 31 and fails.
    const struct { const char* number; bool good; } cases[] = {
        {"4111111111111111", true},         {"4111 1111 1111 1111", true},
        {"4111-1111-1111-1111", true},      {"378282246310005", true},
        {"6011000990139424", true},         {"5105105105105100", true},
        {"4222222222222", true},            // 13 digits
        {"6011 0000 0000 0000 001", true},  // 19 digits
        {"4111111111111112", false},        // one digit off
        {"1234", false},                    {"", false},
        {"00000000000", false},             // 11 digits, though the sum fits
        {"000000000000", true},             // 12
        {"00000000000000000000", false},    // 20
        {"4111 1111 1111 111a", false},     {"4111.1111.1111.1111", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsCardNumber(c.number), c.good) << c.number;
}

TEST(OrderChecks, ExpiriesNotInThePast) {
    // With December 2026 as today, 12/26 still passes and 11/26 does not. 01/27 passes although
    // its month is smaller, so the year has to be compared first.
    const YearMonth today{2026, 12};
    const struct { const char* expiry; bool good; } cases[] = {
        {"12/26", true},  {"12/2026", true}, {"01/27", true}, {"1/27", true},
        {"08/2099", true}, {"11/26", false}, {"12/25", false}, {"13/27", false},
        {"00/27", false}, {"banana", false}, {"", false},     {"1227", false},
        {"12/7", false},  {"12/027", false}, {"/27", false},  {"ab/cd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsCardExpiry(c.expiry, today), c.good) << c.expiry;
}

TEST(OrderChecks, EmailAddresses) {
    const struct { const char* address; bool good; } cases[] = {
        {"ann@example.org", true}, {"a.b@mail.example.co.uk", true}, {"x@y.z", true},
        {"not-an-email", false},  {"ann@example", false},           {"@example.org", false},
        {"ann@.org", false},      {"ann@example.", false},          {"a b@example.org", false},
        {"a@b@example.org", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsEmailAddress(c.address), c.good) << c.address;
}
