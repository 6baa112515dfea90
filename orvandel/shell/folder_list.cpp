/*
 * Path work behind the folder chooser, on plain strings and without widgets. NormaliseFolder gives
 * the other functions one form of path: absolute, with no trailing "/" except for the root.
 * Lookups on disk use error codes, so a folder that cannot be read shortens the result.
 */
#include "shell/folder_list.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace orvandel {
namespace {

// Changes ASCII letters only; the bytes of other UTF-8 characters pass through untouched.
std::string Lower(std::string s) {
    for (char& c : s) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

}  // namespace

std::string NormaliseFolder(const std::string& folder) {
    // Works on the text alone: "/a/../b/" becomes "/b/" and then "/b", without asking whether "a"
    // is a link.
    fs::path p = fs::path(folder.empty() ? "/" : folder).lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    if (s.empty() || s.front() != '/') s = "/" + s;
    return s;
}

std::string ResolveTypedFolder(const std::string& typed, const std::string& openFolder,
                               const std::string& home) {
    // A pasted line may bring its line end and tabs along; blanks can belong to a name.
    const auto first = typed.find_first_not_of("\t\r\n");
    if (first == std::string::npos) return NormaliseFolder(openFolder);
    std::string path = typed.substr(first, typed.find_last_not_of("\t\r\n") - first + 1);
    // With home "/home/u", "~/x" becomes "/home/u//x", and normalising drops the double slash.
    // "~x" is an ordinary name in the open folder.
    if (path == "~" || path.rfind("~/", 0) == 0) path = home + "/" + path.substr(1);
    else if (path.front() != '/') path = openFolder + "/" + path;
    return NormaliseFolder(path);
}

std::string NearestExistingFolder(const std::string& folder) {
    // Climbs one parent at a time and stops at "/", which has no relative part left. A path to a
    // file ends at the folder holding it.
    fs::path p = NormaliseFolder(folder);
    std::error_code ec;
    while (!fs::is_directory(p, ec) && p.has_relative_path()) p = p.parent_path();
    return NormaliseFolder(p.string());
}

std::vector<FolderEntry> FolderListEntries(const std::string& folder) {
    const std::string open = NormaliseFolder(folder);
    std::vector<FolderEntry> out;
    out.push_back({"/", "/", 0, true});
    fs::path walked = "/";
    int depth = 0;
    // For "/home/u" this adds "/home" at depth 1 and "/home/u" at depth 2, so the sub-folders come
    // at depth 3.
    for (const auto& part : fs::path(open).relative_path()) {
        walked /= part;
        out.push_back({walked.string(), part.string(), ++depth, true});
    }
    std::vector<FolderEntry> subs;
    std::error_code ec;
    for (fs::directory_iterator it(open, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // Has its own error code, so one entry that cannot be examined is skipped without ending
        // the loop. Links to folders are followed and listed.
        std::error_code e2;
        if (!it->is_directory(e2)) continue;
        const std::string name = it->path().filename().string();
        subs.push_back({(fs::path(open) / name).string(), name, depth + 1, false});
    }
    std::sort(subs.begin(), subs.end(), [](const FolderEntry& a, const FolderEntry& b) {
        const auto la = Lower(a.name), lb = Lower(b.name);
        // Names that differ only in case fall back to byte order, so "Docs" comes before "docs" on
        // every run.
        return la != lb ? la < lb : a.name < b.name;
    });
    out.insert(out.end(), subs.begin(), subs.end());
    return out;
}

}  // namespace orvandel
