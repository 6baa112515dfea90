#include "shell/out_file.h"

#include "shell/item_name.h"

#include "platform/cp1252.h"
#include "platform/dos_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unlocker {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool IsProgramStart(const char* data, std::size_t count) {
    return (count >= 4 && std::memcmp(data, "\x7f" "ELF", 4) == 0) ||
           (count >= 2 && data[0] == '#' && data[1] == '!');
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { const int fd = fd_; fd_ = -1; return fd; }
    void reset(int fd) { if (fd_ >= 0) ::close(fd_); fd_ = fd; }

private:
    int fd_;
};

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

TOutFile::~TOutFile() { CloseHandle(); }

void TOutFile::CloseHandle() {
    if (handle >= 0) ::close(handle);
    handle = -1;
}

std::string TOutFile::JoinPath(const std::string& name, std::uint8_t) const {
    std::string shown;
    if (const auto relative = ItemRelativePath(name)) {
        shown = *relative;
    } else {
        // A refused name is only ever shown, never used.
        shown = platform::Cp1252ToUtf8(name);
        for (char& c : shown)
            if (c == '\\') c = '/';
        if (!shown.empty() && shown.front() == '/') shown.erase(0, 1);
    }
    std::string path = basePath;
    if (path.empty() || path.back() != '/') path += '/';
    return path + shown;
}

int TOutFile::OpenParent(const std::string& relative, std::string& leaf) const {
    Fd dir(::open(baseDirectory_.c_str(), kDirFlags));
    if (dir.get() < 0) return -1;
    if (!folderName_.empty()) {
        dir.reset(::openat(dir.get(), folderName_.c_str(), kDirFlags | O_NOFOLLOW));
        if (dir.get() < 0) return -1;
    }
    std::size_t start = 0;
    for (std::size_t slash; (slash = relative.find('/', start)) != std::string::npos;
         start = slash + 1) {
        const std::string part = relative.substr(start, slash - start);
        dir.reset(::openat(dir.get(), part.c_str(), kDirFlags | O_NOFOLLOW));
        if (dir.get() < 0) return -1;
    }
    leaf = relative.substr(start);
    return dir.release();
}

bool TOutFile::ItemExists(const std::string& name, std::uint8_t kind) {
    checkPath = JoinPath(name, kind);
    const auto relative = ItemRelativePath(name);
    if (!relative) return false;
    std::string leaf;
    Fd parent(OpenParent(*relative, leaf));
    struct stat st {};
    return parent.get() >= 0 && ::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TOutFile::IsSameKind(const std::string& name, std::uint8_t kind) {
    checkPath = JoinPath(name, kind);
    const auto relative = ItemRelativePath(name);
    if (!relative) return false;
    std::string leaf;
    Fd parent(OpenParent(*relative, leaf));
    struct stat st {};
    if (parent.get() < 0 || ::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return kind != 0 ? S_ISDIR(st.st_mode) : !S_ISDIR(st.st_mode);
}

bool TOutFile::CreateBase() {
    if (folderName_.empty()) return true;
    Fd dir(::open(baseDirectory_.c_str(), kDirFlags));
    if (dir.get() < 0) return false;
    if (::mkdirat(dir.get(), folderName_.c_str(), 0777) == 0) {
        baseCreated_ = true;
        return true;
    }
    if (errno != EEXIST) return false;
    Fd folder(::openat(dir.get(), folderName_.c_str(), kDirFlags | O_NOFOLLOW));
    return folder.get() >= 0;
}

bool TOutFile::CreateItem(const std::string& name, std::uint8_t kind, std::uint32_t timeStamp) {
    CloseHandle();
    isFolder = kind != 0;
    fileTime = timeStamp;
    written_ = 0;
    executable = false;
    itemPath = JoinPath(name, kind);
    const auto relative = ItemRelativePath(name);
    if (!relative) return false;
    relative_ = *relative;
    std::string leaf;
    Fd parent(OpenParent(relative_, leaf));
    if (parent.get() < 0) return false;
    if (isFolder) {
        if (::mkdirat(parent.get(), leaf.c_str(), 0777) != 0) return false;
        created_.push_back({relative_, true});
        return true;
    }
    Fd file(::openat(parent.get(), leaf.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() >= 0) {
        created_.push_back({relative_, false});
        return true;
    }
    if (errno != EEXIST) return false;
    file.reset(::openat(parent.get(), leaf.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    return file.get() >= 0;
}

void TOutFile::RemoveCreated() {
    CloseHandle();
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
        std::string leaf;
        Fd parent(OpenParent(it->relative, leaf));
        if (parent.get() >= 0) ::unlinkat(parent.get(), leaf.c_str(), it->folder ? AT_REMOVEDIR : 0);
    }
    created_.clear();
    if (baseCreated_) {
        Fd dir(::open(baseDirectory_.c_str(), kDirFlags));
        if (dir.get() >= 0) ::unlinkat(dir.get(), folderName_.c_str(), AT_REMOVEDIR);
        baseCreated_ = false;
    }
}

bool TOutFile::OpenItem() {
    CloseHandle();
    std::string leaf;
    Fd parent(OpenParent(relative_, leaf));
    if (parent.get() >= 0)
        handle = ::openat(parent.get(), leaf.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) {
        ui_.Message("Cannot open " + itemPath, "File Open Error", BoxIcon::Exclamation, false);
        return false;
    }
    return true;
}

bool TOutFile::WriteItem(const char* buffer, std::size_t count) {
    if (written_ == 0 && IsProgramStart(buffer, count)) {
        // Executable wherever it is readable, as the creation mask left it.
        struct stat st {};
        if (::fstat(handle, &st) == 0) {
            const mode_t read = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
            executable = ::fchmod(handle, (st.st_mode & 07777) | (read >> 2)) == 0;
        }
    }
    std::size_t done = 0;
    while (done < count) {
        errno = 0;
        const ssize_t n = system_.Write(handle, buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    written_ += done;
    if (done < count) {
        ui_.Message("Cannot write to " + itemPath, "File Write Error", BoxIcon::Exclamation, false);
        return false;
    }
    return true;
}

bool TOutFile::FinishItem() {
    if (handle < 0) return false;
    const std::time_t when = platform::FromDosTimeStamp(fileTime);
    const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    ::futimens(handle, times);
    const int rc = ::close(handle);
    handle = -1;
    if (rc != 0) {
        ui_.Message("Cannot write to " + itemPath, "File Write Error", BoxIcon::Exclamation, false);
        return false;
    }
    return true;
}

}  // namespace unlocker
