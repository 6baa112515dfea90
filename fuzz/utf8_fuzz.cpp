// Feeds arbitrary bytes to the strict UTF-8 reader: what it accepts encodes back to exactly
// the same bytes (so no overlong form, surrogate or code point past U+10FFFF got through);
// what it refuses holds a bad form at the byte it names; and the Windows-1252 conversion
// makes a NUL only of a NUL byte.
#include "fuzz_check.h"

#include "platform/cp1252.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* what) { fuzzsupport::Fail("utf8", what); }

// The shortest UTF-8 form of a code point, written out by hand to check the reader against.
std::string Encode(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::u32string chars;
    const std::size_t good = platform::DecodeUtf8Prefix(bytes, chars);
    if (good > bytes.size()) Fail("the good part is longer than the text");
    std::string again;
    for (const char32_t cp : chars) {
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) Fail("a code point no text holds");
        again += Encode(cp);
    }
    if (again != bytes.substr(0, good)) Fail("the accepted part does not encode back the same");
    const auto whole = platform::DecodeUtf8(bytes);
    if (whole.Ok() != (good == bytes.size()) || platform::IsValidUtf8(bytes) != whole.Ok())
        Fail("the readers disagree");
    if (!whole.Ok()) {
        // The bad byte begins no whole character: nothing from it on is accepted.
        std::u32string rest;
        if (platform::DecodeUtf8Prefix(bytes.substr(good, 1), rest) != 0) Fail("a bad byte was accepted");
    }
    const std::string cp = platform::Utf8ToCp1252(bytes);
    if (std::count(cp.begin(), cp.end(), '\0') != std::count(bytes.begin(), bytes.end(), '\0'))
        Fail("a NUL made of something else");
    return 0;
}
