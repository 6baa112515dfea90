#include "shell/out_file.h"

#include "payload/item_name.h"

#include "platform/atomic_file.h"
#include "platform/cp1252.h"
#include "platform/dos_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace unlocker {
using payload::ItemKind;

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool IsProgramStart(const char* data, std::size_t count) {
    return (count >= 4 && std::memcmp(data, "\x7f" "ELF", 4) == 0) ||
           (count >= 2 && data[0] == '#' && data[1] == '!');
}

platform::UniqueFd OpenDir(const std::string& path) {
    return platform::OpenFd(path, kDirFlags);
}

platform::UniqueFd OpenDirAt(const platform::UniqueFd& dir, const std::string& name) {
    return platform::UniqueFd(::openat(dir.Get(), name.c_str(), kDirFlags | O_NOFOLLOW));
}

}  // namespace

TOutFile::TOutFile(const std::string& baseDirectory, const std::string& folderName,
                   InstallUi& ui, InstallSystem& system)
    : basePath(baseDirectory), baseDirectory_(baseDirectory), folderName_(folderName),
      ui_(ui), system_(system) {
    if (!folderName.empty()) {
        if (basePath.empty() || basePath.back() != '/') basePath += '/';
        basePath += folderName;
    }
}

TOutFile::~TOutFile() { DropReplacement(); }

void TOutFile::DropReplacement() {
    handle.Reset();
    if (replacement_.empty()) return;
    std::string leaf;
    const int parent = OpenParent(relative_, leaf);
    if (parent >= 0) ::unlinkat(parent, replacement_.c_str(), 0);
    replacement_.clear();
}

CheckedItem TOutFile::CheckItem(const std::string& name, ItemKind kind) const {
    CheckedItem item;
    item.kind = kind;
    item.relative = payload::ItemRelativePath(name);
    // A refused name is only ever shown, never used.
    const std::string shown = item.relative ? *item.relative : payload::ShownItemPath(name);
    item.path = basePath;
    if (item.path.empty() || item.path.back() != '/') item.path += '/';
    item.path += shown;
    return item;
}

int TOutFile::OpenParent(const std::string& relative, std::string& leaf) const {
    if (!root_) {
        platform::UniqueFd dir = OpenDir(baseDirectory_);
        if (dir && !folderName_.empty()) dir = OpenDirAt(dir, folderName_);
        if (!dir) return -1;
        root_ = std::move(dir);
    }
    const std::size_t last = relative.rfind('/');
    if (last == std::string::npos) {
        leaf = relative;
        return root_.Get();
    }
    const std::string folder = relative.substr(0, last);
    if (!parent_ || folder != parentRelative_) {
        parent_.Reset();
        platform::UniqueFd dir;
        int at = root_.Get();
        std::size_t start = 0;
        for (std::size_t slash; start <= folder.size(); start = slash + 1) {
            slash = folder.find('/', start);
            if (slash == std::string::npos) slash = folder.size();
            dir = platform::UniqueFd(
                ::openat(at, folder.substr(start, slash - start).c_str(), kDirFlags | O_NOFOLLOW));
            if (!dir) return -1;
            at = dir.Get();
        }
        parent_ = std::move(dir);
        parentRelative_ = folder;
    }
    leaf = relative.substr(last + 1);
    return parent_.Get();
}

std::optional<ItemKind> TOutFile::StatItem(const CheckedItem& item) const {
    if (!item.relative) return std::nullopt;
    std::string leaf;
    const int parent = OpenParent(*item.relative, leaf);
    struct stat st {};
    if (parent < 0 || ::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return S_ISDIR(st.st_mode) ? ItemKind::Folder : ItemKind::File;
}

bool TOutFile::CreateBase() {
    if (folderName_.empty()) return true;
    const platform::UniqueFd dir = OpenDir(baseDirectory_);
    if (!dir) return false;
    const bool made = ::mkdirat(dir.Get(), folderName_.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) return false;
    baseCreated_ = made;
    // The folder just made or found is the one every item goes into.
    parent_.Reset();
    root_ = OpenDirAt(dir, folderName_);
    return bool(root_);
}

bool TOutFile::CreateItem(const CheckedItem& item, std::uint32_t timeStamp) {
    DropReplacement();
    isFolder = item.kind == ItemKind::Folder;
    fileTime = timeStamp;
    written_ = 0;
    writeFailed_ = false;
    executable_ = false;
    itemPath = item.path;
    relative_.clear();
    if (!item.relative) return false;
    const std::string& relative = *item.relative;
    relative_ = relative;
    std::string leaf;
    const int parent = OpenParent(relative, leaf);
    if (parent < 0) return false;
    if (isFolder) {
        if (::mkdirat(parent, leaf.c_str(), 0777) != 0) return false;
        created_.push_back({relative, true});
        return true;
    }
    // The file stays open for its data: it is never looked up by name a second time.
    handle.Reset(::openat(parent, leaf.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (handle) {
        created_.push_back({relative, false});
        return true;
    }
    if (errno != EEXIST) return false;
    // A link, a folder or a FIFO in its place is not the product's file to replace.
    struct stat st {};
    if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    handle = platform::CreateTemporaryAt(parent, leaf, 0666, replacement_);
    return bool(handle);
}

void TOutFile::RemoveCreated() {
    DropReplacement();
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
        std::string leaf;
        const int parent = OpenParent(it->relative, leaf);
        if (parent >= 0) ::unlinkat(parent, leaf.c_str(), it->folder ? AT_REMOVEDIR : 0);
    }
    created_.clear();
    parent_.Reset();
    root_.Reset();
    if (baseCreated_) {
        const platform::UniqueFd dir = OpenDir(baseDirectory_);
        if (dir) ::unlinkat(dir.Get(), folderName_.c_str(), AT_REMOVEDIR);
        baseCreated_ = false;
    }
}

bool TOutFile::WriteItem(const char* buffer, std::size_t count) {
    if (written_ == 0 && IsProgramStart(buffer, count)) {
        // Executable wherever it is readable, as the creation mask left it.
        struct stat st {};
        if (::fstat(handle.Get(), &st) == 0) {
            const mode_t read = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
            executable_ = ::fchmod(handle.Get(), (st.st_mode & 07777) | (read >> 2)) == 0;
        }
    }
    const int fd = handle.Get();
    const std::size_t done =
        platform::WriteAllThrough(std::string_view(buffer, count), [this, fd](const char* p, std::size_t n) {
            return system_.Write(fd, p, n);
        });
    written_ += done;
    if (done < count) {
        writeFailed_ = true;
        ui_.Message("Cannot write to " + itemPath, "File Write Error", BoxIcon::Exclamation, false);
        return false;
    }
    return true;
}

bool TOutFile::FinishItem() {
    if (!handle) return false;
    if (writeFailed_) {
        // Half a file replaces nothing.
        DropReplacement();
        return false;
    }
    const std::time_t when = platform::FromDosTimeStamp(fileTime);
    const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    ::futimens(handle.Get(), times);
    if (!replacement_.empty()) {
        // The old file is given up only for data that is on the disk.
        std::string leaf;
        const int parent = OpenParent(relative_, leaf);
        if (parent < 0 || platform::RenameOverSynced(parent, handle.Get(), replacement_, leaf)) {
            DropReplacement();
            ui_.Message("Cannot write to " + itemPath, "File Write Error", BoxIcon::Exclamation,
                        false);
            return false;
        }
        replacement_.clear();
    }
    if (!handle.Close()) {
        ui_.Message("Cannot write to " + itemPath, "File Write Error", BoxIcon::Exclamation, false);
        return false;
    }
    return true;
}

}  // namespace unlocker
