#pragma once

#include <string>
#include <string_view>

namespace orvandel {

// Formats an amount by a display format in the class library's float notation:
//   up to three sections separated by ";": positive, negative, zero. An empty or missing
//   negative section means the positive one with "-" in front; a missing or empty zero
//   section means the positive one. The negative section shows the amount without sign.
//   In a section "0" is a digit always shown, "#" a digit shown only when significant,
//   "." the place of the decimal separator (the placeholders after it give the decimals,
//   to which the amount is rounded, half away from zero), a "," anywhere groups the whole
//   part by thousands, text in quotes and every other character stand as they are.
// An amount that rounds to zero takes the zero section. An empty format gives the
// shortest plain form of the amount. Texts are UTF-8.
std::string FormatFloat(std::string_view format, long double value,
                        std::string_view thousandsSeparator, std::string_view decimalSeparator = ".");

// How the currency field reads its text when it is left: the amount is negative when the
// text holds "-" or "(" anywhere; of the rest only "0"-"9" and "." count, read with "." as
// the decimal separator. False when they do not read as a number (none, more than one ".",
// or too large to hold).
bool ReadAmount(std::string_view text, long double& value);

}  // namespace orvandel
