#pragma once

// Where a payload item goes. Item names are outside input that decides where files are
// written, so a name is only ever turned into a path through this check; the packer packs
// only names it passes, so that what it packs is what the unlocker installs.

#include <optional>
#include <string>
#include <string_view>

namespace payload {

// Why the unlocker does not install an item of this name (the payload's, Windows-1252,
// "\"-separated; a folder's begins with "\"), UTF-8; nothing when it installs it. Refused:
// no component at all, more than the record's 79 characters, a NUL or another control
// character, the end mark "**", a further leading separator (an absolute or network
// path), a drive prefix such as "C:", a ".." component.
std::optional<std::string> CheckItemName(std::string_view name);

// The item's place below the installation folder: its name as a relative path of
// "/"-separated UTF-8 components. One leading backslash is the folder items' mark and is
// dropped, as are empty and "." components. Nothing for a name CheckItemName refuses.
std::optional<std::string> ItemRelativePath(std::string_view name);

// A name as the publisher and the customer are shown it: UTF-8, "/" between folders, no
// leading one. Also for a refused name, which is only ever shown.
std::string ShownItemPath(std::string_view name);

// The payload's installation folder name is one component of the same kind; empty is
// allowed (no folder). False for anything that would reach elsewhere.
bool IsSafeFolderName(std::string_view folderName);

}  // namespace payload
