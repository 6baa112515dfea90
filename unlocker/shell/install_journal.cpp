#include "shell/install_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unlocker {
namespace {

constexpr std::string_view kHiddenMark = ".kit-unlock";
constexpr std::string_view kJournalMark = ".kit-install";
constexpr std::string_view kJournalHeader = "kit-install 1\n";
// Room for a name in a hidden name, so that the marks still fit in NAME_MAX.
constexpr std::size_t kNameRoom = 230;
// Journals of one unlocker in one folder at the same time (copies of it of the same name).
constexpr int kJournalSlots = 8;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Fields are separated by tabs and lines by line feeds; a folder name the customer typed
// may hold either, so they and "%" travel as "%XX".
std::string Escape(std::string_view field) {
    std::string out;
    for (const char c : field) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

std::string Unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '%' && i + 2 < field.size()) {
            out += static_cast<char>(HexDigit(field[i + 1]) * 16 + HexDigit(field[i + 2]));
            i += 2;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(Unescape(line.substr(start, tab == std::string_view::npos ? tab : tab - start)));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

std::string JournalName(std::string_view unlockerName, int slot) {
    std::string name = "." + std::string(unlockerName.substr(0, kNameRoom)) + std::string(kJournalMark);
    if (slot > 0) name += std::to_string(slot);
    return name;
}

// False only when another process holds the lock; a file system without locks cannot
// tell, and its journals count as left.
bool LockNow(int fd) {
    int r;
    do r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    return r == 0 || errno != EWOULDBLOCK;
}

// Removes one entry an unfinished run made, if it is still what the run made.
void RemoveStaged(int base, const StagedEntry& entry) {
    if (!IsHiddenName(entry.hidden)) return;
    const platform::UniqueFd parent = OpenFolderBelow(base, entry.parent);
    struct stat st {};
    if (!parent || ::fstatat(parent.Get(), entry.hidden.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (entry.folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return;
    ::unlinkat(parent.Get(), entry.hidden.c_str(), entry.folder ? AT_REMOVEDIR : 0);
}

// Does what a journal says: the renames of a committed run, or the removals of one that
// was not.
void Replay(int base, const std::string& text) {
    if (text.compare(0, kJournalHeader.size(), kJournalHeader) != 0) return;
    std::vector<StagedEntry> staged;
    std::vector<CommitRename> renames;
    bool committed = false;
    std::size_t start = kJournalHeader.size();
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;   // a line cut short by the kill
        const std::vector<std::string> f = SplitFields(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (f[0] == "S" && f.size() == 4) staged.push_back({f[2], f[3], f[1] == "d"});
        else if (f[0] == "R" && f.size() == 5) renames.push_back({f[2], f[3], f[4], f[1] == "r"});
        else if (f[0] == "C" && f.size() == 1) committed = true;
    }
    if (committed) {
        std::vector<platform::UniqueFd> touched;
        for (const CommitRename& r : renames) {
            if (!IsHiddenName(r.hidden)) continue;
            platform::UniqueFd parent = OpenFolderBelow(base, r.parent);
            // A rename done before the kill has no hidden entry left to move.
            if (!parent) continue;
            RenameEntry(parent.Get(), r.hidden, r.visible, r.replace);
            touched.push_back(std::move(parent));
        }
        for (const auto& fd : touched) ::fsync(fd.Get());
        return;
    }
    for (auto it = staged.rbegin(); it != staged.rend(); ++it) RemoveStaged(base, *it);
}

}  // namespace

std::string HiddenName(std::string_view visible, int slot) {
    return "." + std::string(visible.substr(0, kNameRoom)) + std::string(kHiddenMark) +
           std::to_string(slot);
}

bool IsHiddenName(std::string_view name) {
    if (name.size() < 2 || name[0] != '.' || name.find('/') != std::string_view::npos) return false;
    const std::size_t mark = name.rfind(kHiddenMark);
    if (mark == std::string_view::npos || mark == 0) return false;
    const std::string_view digits = name.substr(mark + kHiddenMark.size());
    if (digits.empty()) return false;
    for (const char c : digits)
        if (c < '0' || c > '9') return false;
    return true;
}

platform::UniqueFd OpenFolderBelow(int at, std::string_view relative) {
    platform::UniqueFd dir(::openat(at, ".", kDirFlags));
    std::size_t start = 0;
    while (dir && start < relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string_view::npos) slash = relative.size();
        const std::string part(relative.substr(start, slash - start));
        if (!part.empty()) dir = platform::UniqueFd(::openat(dir.Get(), part.c_str(), kDirFlags));
        start = slash + 1;
    }
    return dir;
}

bool RenameEntry(int folder, const std::string& hidden, const std::string& visible, bool replace) {
    if (replace) return ::renameat(folder, hidden.c_str(), folder, visible.c_str()) == 0;
    if (::renameat2(folder, hidden.c_str(), folder, visible.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that cannot refuse to replace: the test and the rename are two steps.
    struct stat st {};
    if (::fstatat(folder, visible.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(folder, hidden.c_str(), folder, visible.c_str()) == 0;
}

std::unique_ptr<InstallJournal> InstallJournal::Begin(int folder, std::string_view unlockerName) {
    for (int slot = 0; slot < kJournalSlots; ++slot) {
        const std::string name = JournalName(unlockerName, slot);
        platform::UniqueFd fd(::openat(folder, name.c_str(),
                                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        LockNow(fd.Get());
        std::unique_ptr<InstallJournal> journal(new InstallJournal(folder, name, std::move(fd)));
        if (!journal->Append(std::string(kJournalHeader))) {
            journal->Remove();
            return nullptr;
        }
        return journal;
    }
    errno = EEXIST;
    return nullptr;
}

InstallJournal::~InstallJournal() = default;

bool InstallJournal::Append(const std::string& line) {
    return fd_ && platform::WriteAll(fd_.Get(), line);
}

bool InstallJournal::Stage(const StagedEntry& entry) {
    return Append("S\t" + std::string(entry.folder ? "d" : "f") + "\t" + Escape(entry.parent) + "\t" +
                  Escape(entry.hidden) + "\n");
}

bool InstallJournal::AddRename(const CommitRename& r) {
    constexpr std::size_t kPiece = std::size_t(64) << 10;
    pending_ += "R\t" + std::string(r.replace ? "r" : "n") + "\t" + Escape(r.parent) + "\t" +
                Escape(r.hidden) + "\t" + Escape(r.visible) + "\n";
    if (pending_.size() < kPiece) return true;
    const bool written = Append(pending_);
    pending_.clear();
    return written;
}

bool InstallJournal::Commit() {
    const bool written = Append(pending_);
    pending_.clear();
    pending_.shrink_to_fit();
    // The mark goes in a write of its own, after every rename is recorded: a kill in the
    // middle leaves a journal without it.
    return written && ::fsync(fd_.Get()) == 0 && Append("C\n") && ::fsync(fd_.Get()) == 0;
}

void InstallJournal::Remove() {
    if (!fd_) return;
    ::unlinkat(folder_, name_.c_str(), 0);
    fd_.Reset();
    ::fsync(folder_);
}

void RecoverInstallations(const std::filesystem::path& folder, std::string_view unlockerName) {
    const platform::UniqueFd base = platform::OpenFd(folder, O_RDONLY | O_DIRECTORY);
    if (!base) return;
    for (int slot = 0; slot < kJournalSlots; ++slot) {
        const std::string name = JournalName(unlockerName, slot);
        const platform::UniqueFd fd(
            ::openat(base.Get(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!LockNow(fd.Get())) continue;   // a live unlocker is at work with it
        std::string text;
        if (!platform::ReadAll(fd.Get(), text)) continue;
        Replay(base.Get(), text);
        ::unlinkat(base.Get(), name.c_str(), 0);
    }
    ::fsync(base.Get());
}

}  // namespace unlocker
