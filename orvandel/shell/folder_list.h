#pragma once

#include <string>
#include <vector>

namespace orvandel {

// One line of the desk's folder list: the open folder's path from the root down to it,
// then its sub-folders.
struct FolderEntry {
    std::string path;   // full path, no trailing "/" except for the root
    std::string name;   // what the line shows
    int depth = 0;      // indentation level
    bool onPath = false;  // part of the open folder's path (the open folder included)
};

// The lines for `folder` (an absolute path). Sub-folders are sorted by name without regard
// to case; an unreadable folder lists none.
std::vector<FolderEntry> FolderListEntries(const std::string& folder);

// The path in the form the list keeps: absolute, normalised, no trailing "/" but for "/".
std::string NormaliseFolder(const std::string& folder);

// The folder a typed or pasted path names, as an absolute path in the list's form:
// "~" at its start stands for `home`, and a relative path starts from `openFolder`. Empty
// text names the open folder.
std::string ResolveTypedFolder(const std::string& typed, const std::string& openFolder,
                               const std::string& home);

// The deepest folder of `folder`'s path that exists, so a stored folder that has gone
// still opens somewhere sensible.
std::string NearestExistingFolder(const std::string& folder);

}  // namespace orvandel
