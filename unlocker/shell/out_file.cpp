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

std::uint32_t TOutFile::FolderOf(const std::string& visible) {
    if (folders_.empty()) folders_.push_back({});   // the installation folder itself
    if (visible.empty()) return 0;
    const auto found = folderIndex_.find(visible);
    if (found != folderIndex_.end()) return found->second;
    std::string folder, leaf;
    Split(visible, folder, leaf);
    const std::uint32_t parent = FolderOf(folder);
    const auto index = std::uint32_t(folders_.size());
    folders_.push_back({visible, Join(folders_[parent].actual, leaf)});
    folderIndex_.emplace(visible, index);
    return index;
}

std::string TOutFile::HiddenOf(const Staged& s) const { return HiddenName(VisibleName(s), s.slot); }

std::string TOutFile::ShownOf(const Staged& s) const {
    const std::string leaf(VisibleName(s));
    if (s.own) return Join(basePath, leaf);
    // As CheckItem joins it.
    std::string shown = basePath;
    if (shown.empty() || shown.back() != '/') shown += '/';
    return shown + Join(folders_[s.folder].visible, leaf);
}

namespace {

std::size_t NameHash(std::uint32_t folder, std::string_view name) {
    return std::hash<std::string_view>{}(name) ^ (std::size_t(folder) * 0x9E3779B97F4A7C15ull);
}

}  // namespace

std::size_t TOutFile::FindStaged(std::uint32_t folder, std::string_view name) const {
    if (nameTable_.empty()) return std::string::npos;
    const std::size_t mask = nameTable_.size() - 1;
    for (std::size_t at = NameHash(folder, name) & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = nameTable_[at];
        if (slot == 0) return std::string::npos;
        const Staged& s = staged_[slot - 1];
        if (s.folder == folder && VisibleName(s) == name) return slot - 1;
    }
}

void TOutFile::AddStaged(const Staged& entry) {
    staged_.push_back(entry);
    // The table stays at most half full; an entry of the same name (dropped) gives up
    // its slot to the new one.
    if ((nameCount_ + 1) * 2 > nameTable_.size()) {
        std::vector<std::uint32_t> old(std::max<std::size_t>(64, nameTable_.size() * 2), 0);
        old.swap(nameTable_);
        nameCount_ = 0;
        for (const std::uint32_t slot : old) {
            if (slot == 0) continue;
            const Staged& s = staged_[slot - 1];
            const std::size_t mask = nameTable_.size() - 1;
            std::size_t at = NameHash(s.folder, VisibleName(s)) & mask;
            while (nameTable_[at] != 0) at = (at + 1) & mask;
            nameTable_[at] = slot;
            ++nameCount_;
        }
    }
    const std::size_t mask = nameTable_.size() - 1;
    const std::string_view name = VisibleName(entry);
    for (std::size_t at = NameHash(entry.folder, name) & mask;; at = (at + 1) & mask) {
        std::uint32_t& slot = nameTable_[at];
        if (slot != 0) {
            const Staged& s = staged_[slot - 1];
            if (s.folder != entry.folder || VisibleName(s) != name) continue;
        } else {
            ++nameCount_;
        }
        slot = std::uint32_t(staged_.size());
        return;
    }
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

std::optional<int> TOutFile::MakeHidden(int parent, const std::string& journalParent,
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
            if (::mkdirat(parent, hidden.c_str(), 0777) == 0) return slot;
        } else {
            handle.Reset(::openat(parent, hidden.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (handle) return slot;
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
            const std::optional<int> slot = MakeHidden(BaseFd(), "", folderName_, true);
            if (!slot) return false;
            baseHidden_ = HiddenName(folderName_, *slot);
            rootRelative_ = baseHidden_;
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
    replacedEarlier_ = false;
    itemPath = item.path;
    if (!item.relative || !journal_) return false;
    const std::string& relative = *item.relative;
    std::string folder, leaf;
    Split(relative, folder, leaf);
    const std::uint32_t folderIndex = FolderOf(folder);
    const std::string& actualParent = folders_[folderIndex].actual;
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
    const std::size_t earlier = FindStaged(folderIndex, leaf);
    if (earlier != std::string::npos) {
        Staged& before = staged_[earlier];
        if (isFolder || before.isFolder) return false;
        ::unlinkat(parent, HiddenOf(before).c_str(), 0);
        before.dropped = true;
    }
    const std::optional<int> slot = MakeHidden(parent, FromBase(actualParent), leaf, isFolder);
    if (!slot) return false;
    if (staged_.empty() || (earlier != std::string::npos && earlier == mainEntry_))
        mainEntry_ = staged_.size();
    Staged entry;
    entry.folder = folderIndex;
    entry.name = std::uint32_t(names_.size());
    entry.nameSize = std::uint32_t(leaf.size());
    entry.slot = std::uint8_t(*slot);
    entry.isFolder = isFolder;
    entry.replace = replace || (earlier != std::string::npos && staged_[earlier].replace);
    names_ += leaf;
    AddStaged(entry);
    replacedEarlier_ = earlier != std::string::npos;
    if (isFolder) {
        // Entries below it go under its hidden name.
        const auto index = std::uint32_t(folders_.size());
        folders_.push_back({relative, Join(folders_[folderIndex].actual, HiddenOf(entry))});
        folderIndex_[relative] = index;
    }
    return true;
}

bool TOutFile::StageOwnFile(const std::string& name, std::string_view bytes) {
    handle.Reset();
    if (!journal_ || FindStaged(FolderOf(""), name) != std::string::npos) return false;
    const int parent = OpenActual("");
    if (parent < 0) return false;
    struct stat st {};
    const bool stands = ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if ((!stands && errno != ENOENT) || (stands && !S_ISREG(st.st_mode))) return false;
    const std::optional<int> slot = MakeHidden(parent, FromBase(""), name, false);
    if (!slot) return false;
    ::fchmod(handle.Get(), 0644);
    const bool written = platform::WriteAll(handle.Get(), bytes) && handle.Close();
    handle.Reset();
    if (!written) {
        ::unlinkat(parent, HiddenName(name, *slot).c_str(), 0);
        return false;
    }
    // Not an item: it takes its name with the others, before the first item.
    Staged entry;
    entry.name = std::uint32_t(names_.size());
    entry.nameSize = std::uint32_t(name.size());
    entry.slot = std::uint8_t(*slot);
    entry.replace = stands;
    entry.own = true;
    names_ += name;
    AddStaged(entry);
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

// Inner entries before the folders that hold them, so that nothing shows before its
// folder is whole; the first item's chain last, then the installation folder.
template <class F> bool TOutFile::ForEachRename(F&& f) const {
    const auto one = [&](std::size_t i) {
        const Staged& s = staged_[i];
        return f(CommitRename{FromBase(folders_[s.folder].actual), HiddenOf(s), std::string(VisibleName(s)),
                              s.replace},
                 i);
    };
    for (std::size_t i = staged_.size(); i-- > 0;)
        if (i != mainEntry_ && !staged_[i].dropped && !one(i)) return false;
    if (mainEntry_ < staged_.size() && !one(mainEntry_)) return false;
    if (!baseHidden_.empty() && !f(CommitRename{"", baseHidden_, folderName_, false}, std::string::npos))
        return false;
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
    std::vector<bool> used(folders_.size(), false);
    for (const Staged& s : staged_)
        if (!s.dropped) used[s.folder] = true;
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
    for (std::size_t f = 0; f < used.size(); ++f)
        if (used[f]) note(OpenActual(folders_[f].actual));
    for (const auto& fd : fileSystems) {
        if (fd && !system_.SyncFileSystem(fd.Get())) {
            ShowCannotWrite(basePath);
            RemoveCreated();
            return false;
        }
    }

    // The renames are made one at a time from the staged entries, for the journal and
    // again for the disk, so that a product of many items never holds them all.
    const bool recorded = ForEachRename([&](const CommitRename& r, std::size_t) {
        return journal_->AddRename(r);
    });
    if (!recorded || !journal_->Commit()) {
        ShowCannotWrite(baseDirectory_);
        RemoveCreated();
        return false;
    }
    committed_ = true;
    parent_.Reset();
    // A folder's entries come one after the other: each folder is opened once for them.
    platform::UniqueFd folder;
    std::string folderPath;
    const bool renamed = ForEachRename([&](const CommitRename& r, std::size_t entry) {
        if (!folder || r.parent != folderPath) {
            folder = OpenFolderBelow(BaseFd(), r.parent);
            folderPath = r.parent;
        }
        if (folder && RenameEntry(folder.Get(), r.hidden, r.visible, r.replace)) return true;
        // The journal stays: the next start puts the rest in place.
        const std::string shown = entry == std::string::npos ? basePath : ShownOf(staged_[entry]);
        ui_.Message("Unlocker Error. Cannot create " + shown + ".", "Unlocker Message",
                    BoxIcon::Exclamation, true);
        return false;
    });
    if (!renamed) return false;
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
        const int parent = OpenActual(folders_[it->folder].actual);
        if (parent >= 0) ::unlinkat(parent, HiddenOf(*it).c_str(), it->isFolder ? AT_REMOVEDIR : 0);
    }
    parent_.Reset();
    root_.Reset();
    if (!baseHidden_.empty()) ::unlinkat(BaseFd(), baseHidden_.c_str(), AT_REMOVEDIR);
    staged_.clear();
    names_.clear();
    folders_.clear();
    folderIndex_.clear();
    nameTable_.clear();
    nameCount_ = 0;
    baseHidden_.clear();
    journal_->Remove();
    journal_.reset();
}

}  // namespace unlocker
