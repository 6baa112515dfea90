#pragma once

// Where a payload item goes. Item names are outside input that decides where files are
// written, so a name is only ever turned into a path through this check.

#include <optional>
#include <string>
#include <string_view>

namespace payload {

// The item's place below the installation folder: its "\"-separated name (Windows-1252)
// as a relative path of "/"-separated UTF-8 components. One leading backslash is the
// folder items' mark and is dropped, as are empty and "." components. Nothing comes back
// for a name that would reach outside the installation folder or names no entry in it: a
// ".." component, a further leading separator (an absolute or network path), a drive
// prefix such as "C:", a NUL, or no component at all.
std::optional<std::string> ItemRelativePath(std::string_view name);

// The payload's installation folder name is one component of the same kind; empty is
// allowed (no folder). False for anything that would reach elsewhere.
bool IsSafeFolderName(std::string_view folderName);

}  // namespace payload
