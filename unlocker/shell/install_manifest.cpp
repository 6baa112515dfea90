/*
 * Turns the list of what an installation made into text and back, and removes an installation by
 * that list. WriteManifest encodes the entries and stores them in the product's folder;
 * ReadManifest loads that text and has ParseManifest check each line before an InstallManifest
 * comes of it. RemoveInstallation takes such a manifest, walks its entries backwards below one
 * open folder handle and sorts the outcomes into a RemoveReport, which DescribeRemoval puts into
 * words. The order of the entries matters throughout: a folder has to stand before its contents,
 * or the backward walk meets it while it is still full.
 */
#include "shell/install_manifest.h"

#include "shell/menu_entry.h"

#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/hex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unlocker {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFirstLine = "# unlocker manifest 1";
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Always gives at least one field, so callers may read the first without a test. A tab at the end
// of the line gives a last empty field. The views point into the caller's text.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

// A path below the folder: parts that are neither empty, "." nor "..", no leading "/".
bool IsInside(std::string_view path) {
    if (path == ".") return true;
    if (path.empty() || path.front() == '/') return false;
    for (;;) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // A slash at the end or two in a row leave an empty part: "charts/" is cut to "charts" and
        // then "", and is refused.
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

bool IsHash(std::string_view hex) {
    // 128 bits at four bits a digit make 32. Capitals are refused because Unchanged compares the
    // hashes as text.
    if (hex.size() != 32) return false;
    for (const char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The folder holding `relative` below `root`, reached without following a link; -1 when
// it cannot be. `leaf` becomes the last part.
platform::UniqueFd OpenParent(int root, const std::string& relative, std::string& leaf) {
    // A duplicate, so that the handle returned is the caller's own to close while `root` stays
    // open for the next entry.
    platform::UniqueFd folder(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    std::string_view rest = relative;
    for (;;) {
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            leaf = std::string(rest);
            return folder;
        }
        const std::string part(rest.substr(0, slash));
        // The argument is evaluated first, so openat still works from the old folder before Reset
        // puts the new one in its place. For "charts/harbour.txt" this opens "charts" once and
        // leaves "harbour.txt" as the leaf.
        folder.Reset(::openat(folder.Get(), part.c_str(), kDirFlags));
        if (!folder) return folder;
        rest.remove_prefix(slash + 1);
    }
}

// Whether the regular file `leaf` of `folder` holds what was installed.
bool Unchanged(int folder, const std::string& leaf, const ManifestEntry& entry) {
    // O_NONBLOCK keeps the open from waiting for a writer if a FIFO now stands at the name; the
    // S_ISREG test below then turns it down.
    platform::UniqueFd fd(::openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    // The size is compared first, so a file of another length is told apart without reading its
    // data.
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        std::uint64_t(st.st_size) != entry.size)
        return false;
    FileHash hash;
    std::string buffer(std::size_t(256) << 10, '\0');
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        hash.Update(buffer.data(), std::size_t(n));
    }
    return hash.Hex() == entry.hash;
}

std::string Joined(const fs::path& folder, const std::string& relative) {
    return relative == "." ? folder.string() : (folder / relative).string();
}

}  // namespace

std::string FileHash::Hex() const {
    const payload::PayloadChecksum sum = hasher_.Digest();
    return platform::ToHex(sum);
}

std::string ManifestFileName(std::string_view productCode) {
    return "." + MenuEntryName(productCode) + ".manifest";
}

std::string EncodeManifest(const InstallManifest& m) {
    std::string out(kFirstLine);
    out += "\r\n";
    // Puts tabs between the fields only, none after the last, since ParseManifest counts the
    // fields exactly.
    const auto line = [&out](std::initializer_list<std::string_view> fields) {
        bool first = true;
        for (const std::string_view f : fields) {
            if (!first) out += '\t';
            out += f;
            first = false;
        }
        out += "\r\n";
    };
    line({"product", m.productName});
    line({"code", m.productCode});
    for (const ManifestEntry& e : m.entries) {
        if (e.folder) line({"folder", e.path});
        else line({"file", std::to_string(e.size), e.hash, e.path});
    }
    // Left out when empty: ParseManifest refuses a "menu" or "icon" line without a full path.
    if (!m.menuEntry.empty()) line({"menu", m.menuEntry});
    if (!m.icon.empty()) line({"icon", m.icon});
    return out;
}

platform::Result<InstallManifest> ParseManifest(std::string_view text) {
    InstallManifest m;
    bool first = true;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line feed is read like the others; the text is then used up and
        // the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto bad = [number] {
            return platform::Error{"The manifest's line " + std::to_string(number) + " cannot be read.", {}, {}};
        };
        if (first) {
            // Must be the very first line: a blank line or another "#" line ahead of it is
            // refused, though both are skipped further down.
            if (line != kFirstLine) return bad();
            first = false;
            continue;
        }
        if (line.empty() || line.front() == '#') continue;
        const std::vector<std::string_view> f = Fields(line);
        if (f[0] == "product" && f.size() == 2) {
            m.productName = f[1];
        } else if (f[0] == "code" && f.size() == 2) {
            m.productCode = f[1];
        } else if (f[0] == "folder" && f.size() == 2 && IsInside(f[1])) {
            m.entries.push_back({true, std::string(f[1]), 0, {}});
        } else if (f[0] == "file" && f.size() == 4 && f[3] != "." && IsInside(f[3]) && IsHash(f[2]) &&
                   !f[1].empty() && f[1].size() < 20 &&
                   f[1].find_first_not_of("0123456789") == std::string_view::npos) {
            // At most 19 digits get here, and the largest such number, 9999999999999999999, is
            // below 2^64, so stoull cannot throw for range or for a missing number.
            m.entries.push_back({false, std::string(f[3]), std::stoull(std::string(f[1])), std::string(f[2])});
        } else if (f[0] == "menu" && f.size() == 2 && !f[1].empty() && f[1].front() == '/') {
            m.menuEntry = f[1];
        } else if (f[0] == "icon" && f.size() == 2 && !f[1].empty() && f[1].front() == '/') {
            m.icon = f[1];
        } else {
            // An unknown keyword, a wrong count of fields or a path that fails its check refuses
            // the whole manifest, so no removal runs on part of a list.
            return bad();
        }
    }
    // Still set only when the loop never ran, that is, for a text of no bytes.
    if (first) return platform::Error{"The manifest is empty.", {}, {}};
    return m;
}

platform::Status WriteManifest(const fs::path& folder, const InstallManifest& manifest) {
    const fs::path path = folder / ManifestFileName(manifest.productCode);
    const platform::Status written =
        platform::WriteFileAtomically(path, EncodeManifest(manifest), 0644);
    if (!written)
        return platform::Error{"Cannot write to", path, written.GetError().reason};
    return {};
}

bool HasManifest(const fs::path& folder, std::string_view productCode) {
    struct stat st {};
    // lstat, so a symbolic link at the manifest's name does not count as a manifest.
    return ::lstat((folder / ManifestFileName(productCode)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

platform::Result<InstallManifest> ReadManifest(const fs::path& folder, std::string_view productCode) {
    const fs::path path = folder / ManifestFileName(productCode);
    if (!HasManifest(folder, productCode)) return platform::Error{"No manifest in", folder, {}};
    platform::Result<std::string> text = platform::ReadSmallFile(path);
    if (!text) return text.GetError();
    platform::Result<InstallManifest> parsed = ParseManifest(*text);
    // The parser knows only the line number, so the file's path is added here.
    if (!parsed) return platform::Error{parsed.GetError().what, path, {}};
    return parsed;
}

RemoveReport RemoveInstallation(const fs::path& folder, const InstallManifest& manifest) {
    RemoveReport report;
    const platform::UniqueFd root(::open(folder.c_str(), kDirFlags));
    // Reads errno at the time of the call, so it belongs straight after the call that failed, with
    // nothing between that may change errno.
    const auto failed = [&report](const std::string& path) {
        report.failed.push_back(path + ": " + std::strerror(errno));
    };
    bool removeRoot = false;
    if (root) {
        // Backwards, contents go before their folder: "charts/harbour.txt" is unlinked before
        // "charts" is tried. If the file is kept, the folder is not empty and is kept too.
        for (auto it = manifest.entries.rbegin(); it != manifest.entries.rend(); ++it) {
            const std::string shown = Joined(folder, it->path);
            if (it->path == ".") {
                // Put off to the end, because the manifest itself still lies in this folder.
                removeRoot = true;
                continue;
            }
            std::string leaf;
            const platform::UniqueFd parent = OpenParent(root.Get(), it->path, leaf);
            struct stat st {};
            if (!parent || ::fstatat(parent.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) failed(shown);
                continue;   // gone already
            }
            if (it->folder) {
                // The status was taken without following links, so a link now standing in the
                // folder's place lands here and is kept.
                if (!S_ISDIR(st.st_mode)) {
                    report.kept.push_back(shown);
                } else if (::unlinkat(parent.Get(), leaf.c_str(), AT_REMOVEDIR) == 0) {
                    ++report.removed;
                } else if (errno == ENOTEMPTY || errno == EEXIST) {
                    // The system may report a folder that is not empty with either code; that is
                    // an expected outcome and not a failure.
                    report.kept.push_back(shown);
                } else {
                    failed(shown);
                }
                continue;
            }
            // A file that cannot be opened or read to its end also counts as changed, and is kept.
            if (!Unchanged(parent.Get(), leaf, *it)) {
                report.kept.push_back(shown);
            } else if (::unlinkat(parent.Get(), leaf.c_str(), 0) == 0) {
                ++report.removed;
            } else {
                failed(shown);
            }
        }
    } else if (errno != ENOENT) {
        // A folder that no longer exists is no failure; the menu entry and the icon are still
        // removed below.
        failed(folder.string());
    }
    for (const std::string& own : {manifest.menuEntry, manifest.icon})
        if (!own.empty() && ::unlink(own.c_str()) != 0 && errno != ENOENT) failed(own);
    // The manifest goes after the entries it lists: if the run is cut short earlier, it is still
    // there for another try, which passes over what is already gone.
    const fs::path self = folder / ManifestFileName(manifest.productCode);
    if (::unlink(self.c_str()) != 0 && errno != ENOENT) failed(self.string());
    // Set only if the manifest lists ".", so a folder that stood before the installation stays
    // even when it is now empty.
    if (removeRoot) {
        if (::rmdir(folder.c_str()) == 0) ++report.removed;
        else if (errno == ENOTEMPTY || errno == EEXIST) report.kept.push_back(folder.string());
        else if (errno != ENOENT) failed(folder.string());
    }
    return report;
}

std::string FirstTen(const std::vector<std::string>& lines) {
    constexpr std::size_t kShown = 10;
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) text += lines[i] + "\n";
    // With 13 lines, ten are shown and then "and 3 more".
    if (lines.size() > kShown) text += "and " + std::to_string(lines.size() - kShown) + " more\n";
    return text;
}

std::string DescribeRemoval(const std::string& productName, const RemoveReport& report) {
    // FirstTen ends each list with a line feed; the one left at the very end is trimmed before the
    // text is returned.
    std::string text = productName + " was removed.";
    if (!report.kept.empty())
        text += "\nThese were changed since it was installed, or hold files of yours, and are kept:\n" +
                FirstTen(report.kept);
    if (!report.failed.empty()) text += "\nThese could not be removed:\n" + FirstTen(report.failed);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace unlocker
