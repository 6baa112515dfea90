#pragma once

// Reading UTF-8 text that comes in from outside (mail parts, product files, boilerplates,
// labels). One strict decoder, the system's iconv: overlong forms, surrogates, code points
// past U+10FFFF and cut-off sequences are errors, never characters.

#include "platform/result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The code points of `bytes`; an error saying at which byte the text stops being UTF-8.
Result<std::u32string> DecodeUtf8(std::string_view bytes);

// Whether `bytes` is UTF-8 throughout.
bool IsValidUtf8(std::string_view bytes);

// How many bytes from the start of `bytes` are whole, valid UTF-8 characters; the first
// bad byte's place, or bytes.size() when there is none. The code points go to `out`.
std::size_t DecodeUtf8Prefix(std::string_view bytes, std::u32string& out);

}  // namespace platform
