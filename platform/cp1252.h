#pragma once

#include <string>
#include <string_view>

namespace platform {

// Texts in records and files are Windows-1252 bytes; messages and widgets want UTF-8.
// Every byte survives a round trip: the five bytes Windows-1252 leaves undefined map to
// the C1 control characters of the same number.
std::string Cp1252ToUtf8(std::string_view bytes);

// A character Windows-1252 cannot hold becomes "?". What is not valid UTF-8 (platform/utf8.h:
// overlong forms and surrogates among it) counts as such a character, one per bad byte.
std::string Utf8ToCp1252(std::string_view utf8);

}  // namespace platform
