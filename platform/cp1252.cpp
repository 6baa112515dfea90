/*
 * Converts between Windows-1252 bytes and UTF-8 through two lookup tables that iconv fills on
 * first use. One direction indexes an array by byte and encodes the code point found; the other
 * decodes UTF-8 in valid runs and looks each character up in a map. Both share one constant set of
 * tables, so later conversions need no iconv.
 */
#include "platform/cp1252.h"
#include "platform/utf8.h"

#include <iconv.h>

#include <array>
#include <unordered_map>

namespace platform {
namespace {

// One table from each byte to its code point, made once with iconv.
struct Tables {
    std::array<char32_t, 256> toUnicode{};
    std::unordered_map<char32_t, unsigned char> fromUnicode;

    Tables() {
        // When no converter can be opened, each byte keeps its own number as code point; that is
        // still one to one, so round trips hold.
        iconv_t cd = iconv_open("UTF-32LE", "CP1252");
        for (int b = 0; b < 256; ++b) {
            char32_t cp = static_cast<char32_t>(b);  // undefined bytes: C1 control of that number
            if (cd != reinterpret_cast<iconv_t>(-1)) {
                char in = static_cast<char>(b);
                unsigned char out[4] = {};
                char* inp = &in;
                char* outp = reinterpret_cast<char*>(out);
                size_t inLeft = 1, outLeft = 4;
                // Puts the converter back in its initial state, so that a refused byte leaves
                // nothing behind for the next one.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) &&
                    outLeft == 0) {
                    // UTF-32LE has the low byte first: byte 0x80 comes out as AC 20 00 00, which
                    // makes 0x20AC, the euro sign.
                    cp = static_cast<char32_t>(unsigned{out[0]} | (unsigned{out[1]} << 8) |
                                               (unsigned{out[2]} << 16) | (unsigned{out[3]} << 24));
                }
            }
            toUnicode[static_cast<std::size_t>(b)] = cp;
            fromUnicode.emplace(cp, static_cast<unsigned char>(b));
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

const Tables& GetTables() {
    static const Tables tables;
    return tables;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Code point 0xE9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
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
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
    const auto& t = GetTables();
    std::string out;
    out.reserve(bytes.size());
    // Without the cast, bytes from 0x80 up would be negative indexes where char is signed.
    for (char c : bytes) AppendUtf8(out, t.toUnicode[static_cast<unsigned char>(c)]);
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
    const auto& t = GetTables();
    std::string out;
    out.reserve(utf8.size());
    std::u32string chars;
    while (!utf8.empty()) {
        chars.clear();
        // The valid run is copied first, then one "?" stands for the byte that stopped it. For
        // "a", FF, "b" the first round gives "a?" and the second starts at "b".
        const std::size_t good = DecodeUtf8Prefix(utf8, chars);
        for (const char32_t cp : chars) {
            auto it = t.fromUnicode.find(cp);
            out += it != t.fromUnicode.end() ? static_cast<char>(it->second) : '?';
        }
        // Must come before remove_prefix, which would otherwise be asked to drop one byte more
        // than there is.
        if (good == utf8.size()) break;
        out += '?';  // one bad byte
        utf8.remove_prefix(good + 1);
    }
    return out;
}

}  // namespace platform
