/*
 * Splits an item name at its separators and decides whether it may become a path below the
 * installation folder. ItemRelativePath runs CheckItemName first and builds a path only when that
 * returns no reason; both walk the name with ForEachComponent, so the parts checked are the parts
 * joined. ShownItemPath skips the check, so its result is for display and not for opening files.
 */
#include "payload/item_name.h"

#include "payload/payload_layout.h"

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

// Calls `part` with each component of the name, the leading folder mark dropped.
template <class Part>
void ForEachComponent(std::string_view name, Part&& part) {
    if (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
    std::size_t start = 0;
    // The bound is inclusive, so a name ending in a separator yields a last empty part ("a\" gives
    // "a" and ""), and an empty name yields one empty part. Callers have to cope with empty parts.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        part(name.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

std::optional<std::string> CheckItemName(std::string_view name) {
    if (name.size() > kItemNameWidth - 1)
        return "item name longer than " + std::to_string(kItemNameWidth - 1) + " characters";
    if (HasControlCharacter(name)) return "a name holds a control character";
    if (name == kEndOfItems) return "the unlocker reads this name as the end of the items";
    std::string_view rest = name;
    if (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    if (!rest.empty() && IsSeparator(rest.front()))
        return "begins with more than one separator: an absolute or network path";
    // Tested after the leading mark is dropped, so "\C:x" is refused as well as "C:x".
    if (IsDrivePrefix(rest)) return "begins with a drive such as C:";
    bool parent = false, any = false;
    ForEachComponent(name, [&](std::string_view part) {
        parent = parent || part == "..";
        any = any || (!part.empty() && part != ".");
    });
    if (parent) return "a \"..\" component reaches outside the installation folder";
    if (!any) return "names no file or folder";
    return std::nullopt;
}

std::optional<std::string> ItemRelativePath(std::string_view name) {
    // A value here is the reason for a refusal, so having one means there is no path.
    if (CheckItemName(name)) return std::nullopt;
    std::string path;
    ForEachComponent(name, [&path](std::string_view part) {
        // "\docs\.\a.txt" becomes "docs/a.txt".
        if (part.empty() || part == ".") return;
        if (!path.empty()) path += '/';
        path += platform::Cp1252ToUtf8(part);
    });
    return path;
}

std::string ShownItemPath(std::string_view name) {
    std::string shown = platform::Cp1252ToUtf8(name);
    // Bytes of a multi-byte UTF-8 character are all 0x80 or above, so this swap cannot hit the
    // middle of one.
    for (char& c : shown)
        if (c == '\\') c = '/';
    if (!shown.empty() && shown.front() == '/') shown.erase(0, 1);
    return shown;
}

bool IsSafeFolderName(std::string_view folderName) {
    if (folderName.empty()) return true;
    if (HasControlCharacter(folderName)) return false;
    for (char c : folderName)
        if (IsSeparator(c) || c == '\0') return false;
    return folderName != "." && folderName != ".." && !IsDrivePrefix(folderName);
}

}  // namespace payload
