/*
 * Turns the bytes of a reply text file into the Windows-1252 lines a reply is built from.
 * ReadBoilerplate settles one encoding for the whole file, then ForEachLine hands it views of the
 * text line by line. Each line is converted, tested by converting it back, cut to length and
 * stored. The first line that does not survive the round trip stops the walk, and
 * FirstUnrepresentable then finds the character to name in the error.
 */
#include "shell/boilerplate.h"

#include "platform/cp1252.h"
#include "platform/file_io.h"
#include "platform/utf8.h"

#include <fcntl.h>

#include <algorithm>
#include <string_view>

namespace orvandel {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// As every line the desk reads: order lines, boilerplate lines.
constexpr std::size_t kLineCapacity = 255;

// Calls `visit` with each line of the text: CR, LF and CR LF end one.
template <class Visit>
void ForEachLine(std::string_view text, Visit visit) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        if (!visit(text.substr(at, end - at))) return;
        // Steps over CR LF as one end, so "a\r\nb" gives two lines. A line end at the very end of
        // the text adds no empty line after it, while two in a row do give one between them.
        at = end + (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
}

// The first character of valid UTF-8 `line` that Windows-1252 cannot hold.
std::string_view FirstUnrepresentable(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size()) {
        const auto lead = static_cast<unsigned char>(line[at]);
        // The lead byte alone gives the length, which holds only because the caller has checked
        // the text as UTF-8.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string_view one = line.substr(at, length);
        if (platform::Cp1252ToUtf8(platform::Utf8ToCp1252(one)) != one) return one;
        at += length;
    }
    return {};
}

}  // namespace

platform::Result<std::vector<std::string>> ReadBoilerplate(const std::string& path) {
    const platform::UniqueFd fd = platform::OpenRegularFile(path, O_RDONLY);
    if (!fd) return platform::Error{"Cannot open " + path, path, {}};
    std::string bytes;
    if (!platform::ReadAll(fd.Get(), bytes)) return platform::Error::FromErrno("Error reading " + path, path);
    // Cut before the encoding is judged, so bytes after Ctrl+Z cannot turn a UTF-8 text into a
    // Windows-1252 one.
    if (const std::size_t ctrlZ = bytes.find('\x1A'); ctrlZ != std::string::npos) bytes.resize(ctrlZ);

    std::vector<std::string> lines;
    const bool utf8 = platform::IsValidUtf8(bytes);
    std::string_view text = bytes;
    if (utf8 && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::size_t number = 0;
    // A view into `bytes`, which must stay unchanged until the error text is built.
    std::string_view refused;
    ForEachLine(text, [&](std::string_view line) {
        ++number;
        std::string cp = utf8 ? platform::Utf8ToCp1252(line) : std::string(line);
        // Tested on the whole line before the cut, so a bad character past the 255th still refuses
        // the file.
        if (utf8 && platform::Cp1252ToUtf8(cp) != line) {
            refused = FirstUnrepresentable(line);
            return false;
        }
        // Cut as every line the desk reads, counting the reply's characters.
        if (cp.size() > kLineCapacity) cp.resize(kLineCapacity);
        lines.push_back(std::move(cp));
        return true;
    });
    if (!refused.empty())
        return platform::Error{path + " line " + std::to_string(number) +
                                   " holds a character that a reply cannot carry: " + std::string(refused),
                               path, {}};
    return lines;
}

}  // namespace orvandel
