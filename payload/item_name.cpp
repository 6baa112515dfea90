#include "payload/item_name.h"

#include "platform/cp1252.h"

namespace payload {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// CR, LF and the other control characters make names that no one can type, and that
// pass for other names in listings and messages.
bool HasControlCharacter(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

bool IsDrivePrefix(std::string_view s) {
    return s.size() >= 2 && s[1] == ':' &&
           ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

}  // namespace

std::optional<std::string> ItemRelativePath(std::string_view name) {
    if (HasControlCharacter(name)) return std::nullopt;
    if (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
    if (!name.empty() && IsSeparator(name.front())) return std::nullopt;
    if (IsDrivePrefix(name)) return std::nullopt;
    std::string path;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") {
            if (!path.empty()) path += '/';
            path += platform::Cp1252ToUtf8(part);
        }
        start = end + 1;
    }
    if (path.empty()) return std::nullopt;
    return path;
}

bool IsSafeFolderName(std::string_view folderName) {
    if (folderName.empty()) return true;
    if (HasControlCharacter(folderName)) return false;
    for (char c : folderName)
        if (IsSeparator(c) || c == '\0') return false;
    return folderName != "." && folderName != ".." && !IsDrivePrefix(folderName);
}

}  // namespace payload
