#pragma once

#include <string>
#include <string_view>

namespace orvandel {

// Windows-1252 text without regard to case: each letter folded to its lower case form
// (A-Z, the accented capitals, and the capitals at 8A, 8C, 8E and 9F).
char FoldByte(char c);
std::string Fold(std::string_view text);
// Whether `text` holds `foldedNeedle` (already folded), without regard to case.
bool ContainsFolded(std::string_view text, std::string_view foldedNeedle);
// Whether `text` starts with `word`, without regard to case.
bool StartsWithFolded(std::string_view text, std::string_view word);
// <0, 0, >0 as `a` sorts before, with or after `b`, without regard to case, bytes unsigned.
int CompareFolded(std::string_view a, std::string_view b);

}  // namespace orvandel
