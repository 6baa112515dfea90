#include "shell/out_file.h"

#include "payload/item_name.h"
#include "shell/install_journal.h"

#include "platform/cp1252.h"
#include "platform/dos_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace unlocker {
using payload::ItemKind;

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A file's data is handed to the disk while the installation goes on writing, a piece of
// this size at a time and its tail when it is finished (see writeback.h).
constexpr std::uint64_t kWritebackPiece = std::uint64_t(4) << 20;

bool IsProgramStart(const char* data, std::size_t count) {
    return (count >= 4 && std::memcmp(data, "\x7f" "ELF", 4) == 0) ||
           (count >= 2 && data[0] == '#' && data[1] == '!');
}

}  // namespace

TOutFile::TOutFile(const std::string& baseDirectory, const std::string& folderName,
                   std::string unlockerName, InstallUi& ui, InstallSystem& system)
    : basePath(baseDirectory), baseDirectory_(baseDirectory), folderName_(folderName),
      unlockerName_(std::move(unlockerName)), ui_(ui), system_(system) {
    if (!folderName.empty()) {
        if (basePath.empty() || basePath.back() != '/') basePath += '/';
        basePath += folderName;
    }
}

TOutFile::~TOutFile() { RemoveCreated(); }

int TOutFile::BaseFd() const {
    if (!baseFd_) baseFd_ = platform::OpenFd(baseDirectory_, kDirFlags);
    return baseFd_.Get();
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

namespace {

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (name.empty()) return folder;
    return folder + "/" + name;
}

void Split(const std::string& relative, std::string& folder, std::string& leaf) {
    const std::size_t last = relative.rfind('/');
    folder = last == std::string::npos ? std::string() : relative.substr(0, last);
    leaf = last == std::string::npos ? relative : relative.substr(last + 1);
}

}  // namespace

std::optional<ItemKind> TOutFile::StatItem(const CheckedItem& item) const {
    if (!item.relative || BaseFd() < 0) return std::nullopt;
    std::string folder, leaf;
    Split(*item.relative, folder, leaf);
    // A walk over the items asks in one folder after another: each is opened once.
    const std::string path = Join(folderName_, folder);
    if (!statParentOpened_ || path != statParentPath_) {
        statParent_ = OpenFolderBelow(BaseFd(), path);
        statParentPath_ = path;
        statParentOpened_ = true;
    }
    struct stat st {};
    if (!statParent_ || ::fstatat(statParent_.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return S_ISDIR(st.st_mode) ? ItemKind::Folder : ItemKind::File;
}

std::string TOutFile::ActualFolder(const std::string& visible) const {
    if (visible.empty()) return visible;
    const auto found = stagedFolders_.find(visible);
    if (found != stagedFolders_.end()) return found->second;
    std::string folder, leaf;
    Split(visible, folder, leaf);
    return Join(ActualFolder(folder), leaf);
}

int TOutFile::OpenActual(const std::string& actual) const {
    if (!root_) return -1;
    if (actual.empty()) return root_.Get();
    if (!parent_ || actual != parentRelative_) {
        parent_ = OpenFolderBelow(root_.Get(), actual);
        parentRelative_ = actual;
    }
    return parent_.Get();
}

std::string TOutFile::FromBase(const std::string& actual) const {
    return Join(rootRelative_, actual);
}

std::optional<std::string> TOutFile::MakeHidden(int parent, const std::string& journalParent,
                                                const std::string& visible, bool folder) {
    // Names that stand already (another installation's, left) are passed by; the one made
    // is in the journal before it exists, so a kill never leaves one the journal lacks.
    constexpr int kSlots = 100;
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::string hidden = HiddenName(visible, slot);
        struct stat st {};
        if (::fstatat(parent, hidden.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        if (!journal_->Stage({journalParent, hidden, folder})) return std::nullopt;
        if (folder) {
            if (::mkdirat(parent, hidden.c_str(), 0777) == 0) return hidden;
        } else {
            handle.Reset(::openat(parent, hidden.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (handle) return hidden;
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

bool TOutFile::CreateBase() {
    if (journal_) return bool(root_);
    if (BaseFd() < 0) return false;
    journal_ = InstallJournal::Begin(BaseFd(), unlockerName_);
    if (!journal_) return false;
    if (!folderName_.empty()) {
        struct stat st {};
        if (::fstatat(BaseFd(), folderName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            rootRelative_ = folderName_;
        } else {
            if (errno != ENOENT) return false;
            const std::optional<std::string> hidden = MakeHidden(BaseFd(), "", folderName_, true);
            if (!hidden) return false;
            baseHidden_ = *hidden;
            rootRelative_ = *hidden;
        }
    }
    root_ = OpenFolderBelow(BaseFd(), rootRelative_);
    return bool(root_);
}

bool TOutFile::CreateItem(const CheckedItem& item, std::uint32_t timeStamp) {
    handle.Reset();
    isFolder = item.kind == ItemKind::Folder;
    fileTime = timeStamp;
    written_ = 0;
    writebackFrom_ = 0;
    writeFailed_ = false;
    executable_ = false;
    itemPath = item.path;
    if (!item.relative || !journal_) return false;
    const std::string& relative = *item.relative;
    std::string folder, leaf;
    Split(relative, folder, leaf);
    const std::string actualParent = ActualFolder(folder);
    const int parent = OpenActual(actualParent);
    if (parent < 0) return false;
    struct stat st {};
    const bool stands = ::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!stands && errno != ENOENT) return false;
    // A link, a folder or a FIFO in a file's place is not the product's file to replace.
    const bool replace = stands && !isFolder;
    if (replace && !S_ISREG(st.st_mode)) return false;
    if (isFolder && stands) return false;
    // A name this installation has given already: a later file takes an earlier file's
    // place, as it would on the disk; a folder and a file of one name cannot both be made.
    const auto earlier = stagedNames_.find(relative);
    if (earlier != stagedNames_.end()) {
        Staged& before = staged_[earlier->second];
        if (isFolder || before.folder) return false;
        ::unlinkat(parent, before.hidden.c_str(), 0);
        before.dropped = true;
    }
    const std::optional<std::string> hidden =
        MakeHidden(parent, FromBase(actualParent), leaf, isFolder);
    if (!hidden) return false;
    if (staged_.empty() || (earlier != stagedNames_.end() && earlier->second == mainEntry_))
        mainEntry_ = staged_.size();
    const bool replacing = replace || (earlier != stagedNames_.end() && staged_[earlier->second].replace);
    stagedNames_[relative] = staged_.size();
    staged_.push_back({actualParent, *hidden, leaf, item.path, isFolder, replacing});
    if (isFolder) stagedFolders_[relative] = Join(actualParent, *hidden);
    return true;
}

bool TOutFile::StageOwnFile(const std::string& name, std::string_view bytes) {
    handle.Reset();
    if (!journal_ || stagedNames_.count(name)) return false;
    const int parent = OpenActual("");
    if (parent < 0) return false;
    struct stat st {};
    const bool stands = ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if ((!stands && errno != ENOENT) || (stands && !S_ISREG(st.st_mode))) return false;
    const std::optional<std::string> hidden = MakeHidden(parent, FromBase(""), name, false);
    if (!hidden) return false;
    ::fchmod(handle.Get(), 0644);
    const bool written = platform::WriteAll(handle.Get(), bytes) && handle.Close();
    handle.Reset();
    if (!written) {
        ::unlinkat(parent, hidden->c_str(), 0);
        return false;
    }
    // Not an item: it takes its name with the others, before the first item.
    staged_.push_back({"", *hidden, name, Join(basePath, name), false, stands});
    stagedNames_[name] = staged_.size() - 1;
    return true;
}

void TOutFile::ShowCannotWrite(const std::string& path) {
    ui_.Message("Cannot write to " + path, "File Write Error", BoxIcon::Exclamation, false);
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
    if (written_ - writebackFrom_ >= kWritebackPiece) {
        writeback_.Start(fd, writebackFrom_, written_ - writebackFrom_);
        writebackFrom_ = written_;
    }
    if (done < count) {
        writeFailed_ = true;
        ShowCannotWrite(itemPath);
        return false;
    }
    return true;
}

bool TOutFile::FinishItem() {
    if (!handle) return false;
    if (writeFailed_) {
        handle.Reset();
        return false;
    }
    const std::time_t when = platform::FromDosTimeStamp(fileTime);
    const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    ::futimens(handle.Get(), times);
    // Its data reaches the disk with all the others' before the commit (see Commit).
    writeback_.Start(handle.Get(), writebackFrom_, 0);
    if (!handle.Close()) {
        handle.Reset();
        ShowCannotWrite(itemPath);
        return false;
    }
    return true;
}

bool TOutFile::Commit() {
    handle.Reset();
    if (!journal_) return true;   // nothing was made
    // What was not handed to the disk yet the sync below writes.
    writeback_.Stop();
    // Every file's data and every hidden name is on the disk before the mark that says
    // they are all there, so a power loss after the commit leaves no empty file under the
    // product's name. One sync of each file system holding them, not one per file: a
    // product of thousands of small files would otherwise wait on the disk thousands of
    // times.
    std::vector<std::string> folders;
    for (const Staged& s : staged_)
        if (!s.dropped) folders.push_back(s.parent);
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::vector<platform::UniqueFd> fileSystems;   // one folder on each
    std::vector<dev_t> devices;
    const auto note = [&](int fd) {
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 ||
            std::find(devices.begin(), devices.end(), st.st_dev) != devices.end())
            return;
        devices.push_back(st.st_dev);
        fileSystems.emplace_back(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    };
    note(BaseFd());
    for (const std::string& f : folders) note(OpenActual(f));
    for (const auto& fd : fileSystems) {
        if (fd && !system_.SyncFileSystem(fd.Get())) {
            ShowCannotWrite(basePath);
            RemoveCreated();
            return false;
        }
    }

    // Inner entries before the folders that hold them, so that nothing shows before its
    // folder is whole; the first item's chain last.
    std::vector<CommitRename> renames;
    std::vector<std::string> shown;   // each rename's full path, for a message
    const auto add = [&](const Staged& s) {
        renames.push_back({FromBase(s.parent), s.hidden, s.visible, s.replace});
        shown.push_back(s.shown);
    };
    for (std::size_t i = staged_.size(); i-- > 0;)
        if (i != mainEntry_ && !staged_[i].dropped) add(staged_[i]);
    if (mainEntry_ < staged_.size()) add(staged_[mainEntry_]);
    if (!baseHidden_.empty()) {
        renames.push_back({"", baseHidden_, folderName_, false});
        shown.push_back(basePath);
    }
    if (!journal_->Commit(renames)) {
        ShowCannotWrite(baseDirectory_);
        RemoveCreated();
        return false;
    }
    committed_ = true;
    parent_.Reset();
    // A folder's entries come one after the other: each folder is opened once for them.
    platform::UniqueFd folder;
    std::string folderPath;
    for (std::size_t i = 0; i < renames.size(); ++i) {
        const CommitRename& r = renames[i];
        if (!folder || r.parent != folderPath) {
            folder = OpenFolderBelow(BaseFd(), r.parent);
            folderPath = r.parent;
        }
        if (!folder || !RenameEntry(folder.Get(), r.hidden, r.visible, r.replace)) {
            // The journal stays: the next start puts the rest in place.
            ui_.Message("Unlocker Error. Cannot create " + shown[i] + ".", "Unlocker Message",
                        BoxIcon::Exclamation, true);
            return false;
        }
    }
    // The new names, as durable as the file systems make them.
    for (const auto& fd : fileSystems)
        if (fd) ::syncfs(fd.Get());
    journal_->Remove();
    journal_.reset();
    return true;
}

void TOutFile::RemoveCreated() {
    writeback_.Stop();
    handle.Reset();
    if (committed_ || !journal_) return;
    for (auto it = staged_.rbegin(); it != staged_.rend(); ++it) {
        if (it->dropped) continue;
        const int parent = OpenActual(it->parent);
        if (parent >= 0) ::unlinkat(parent, it->hidden.c_str(), it->folder ? AT_REMOVEDIR : 0);
    }
    parent_.Reset();
    root_.Reset();
    if (!baseHidden_.empty()) ::unlinkat(BaseFd(), baseHidden_.c_str(), AT_REMOVEDIR);
    staged_.clear();
    stagedFolders_.clear();
    stagedNames_.clear();
    baseHidden_.clear();
    journal_->Remove();
    journal_.reset();
}

}  // namespace unlocker
