#pragma once
// Text as mail clients change it on its way to the desk.
#include <string>
#include <string_view>

namespace testsupport {

// The text as a mail client hard-wraps it at `width` characters: a line too long is broken
// at its last blank within the width (the blank dropped), and where it has none, as in the
// tag lines, at the width itself. CR LF line ends.
inline std::string HardWrapped(std::string_view text, size_t width) {
    std::string out;
    for (size_t at; (at = text.find("\r\n")) != std::string_view::npos;) {
        std::string_view line = text.substr(0, at);
        text.remove_prefix(at + 2);
        while (line.size() > width) {
            const size_t blank = line.rfind(' ', width);
            const bool atBlank = blank != std::string_view::npos && blank > 0;
            const size_t cut = atBlank ? blank : width;
            out += std::string(line.substr(0, cut)) + "\r\n";
            line.remove_prefix(atBlank ? cut + 1 : cut);
        }
        out += std::string(line) + "\r\n";
    }
    return out + std::string(text);
}

}  // namespace testsupport
