#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {
namespace {

// Writers of one file at the same time each take a name of their own; a few are plenty.
constexpr int kTemporarySlots = 8;
// Room for the target's name in a temporary's, so that "." and ".kit-N" still fit in
// NAME_MAX.
constexpr std::size_t kNameRoom = 240;

std::string TemporaryName(std::string_view name, int slot) {
    return "." + std::string(name.substr(0, kNameRoom)) + ".kit-" + std::to_string(slot + 1);
}

// The name still stands for the open file: nobody removed or replaced it meanwhile.
bool NameIsFile(int folder, const std::string& name, int fd) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 &&
           ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// A writer holds its temporary locked until it has renamed it; one that nobody holds was
// left by a writer that died. A file system without locks cannot tell, and its
// temporaries count as left.
bool Lock(int fd) {
    int r;
    do r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    return r == 0 || errno != EWOULDBLOCK;
}

// Removes the temporary of that name when its writer is gone: a regular file only, never
// through a link, never one a writer still holds.
void RemoveIfLeft(int folder, const std::string& name) {
    const UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || !Lock(fd.Get())) return;
    if (NameIsFile(folder, name, fd.Get())) ::unlinkat(folder, name.c_str(), 0);
}

}  // namespace

UniqueFd CreateTemporaryAt(int folder, std::string_view name, unsigned mode,
                           std::string& tempName) {
    UniqueFd made;
    int error = EEXIST;
    for (int slot = 0; slot < kTemporarySlots; ++slot) {
        const std::string candidate = TemporaryName(name, slot);
        if (made) {
            // Ours is made; what other writers left behind goes as well.
            RemoveIfLeft(folder, candidate);
            continue;
        }
        const auto create = [&] {
            return UniqueFd(::openat(folder, candidate.c_str(),
                                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                     static_cast<mode_t>(mode)));
        };
        UniqueFd fd = create();
        if (!fd && errno == EEXIST) {
            RemoveIfLeft(folder, candidate);
            fd = create();
        }
        if (!fd) {
            if (errno != EEXIST) {
                error = errno;
                break;
            }
            continue;   // another writer's, still at work
        }
        // Between the creation and the lock another writer may have taken it for a left
        // one and removed it: then it is not ours to use.
        if (!Lock(fd.Get()) || !NameIsFile(folder, candidate, fd.Get())) continue;
        made = std::move(fd);
        tempName = candidate;
    }
    if (!made) errno = error;
    return made;
}

std::optional<ReplaceStep> RenameOverSynced(int folder, int fd, const std::string& tempName,
                                            const std::string& name) {
    if (::fsync(fd) != 0) return ReplaceStep::Sync;
    if (::renameat(folder, tempName.c_str(), folder, name.c_str()) != 0) return ReplaceStep::Rename;
    if (::fsync(folder) != 0 && errno != EINVAL) return ReplaceStep::SyncFolder;
    return std::nullopt;
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, std::optional<unsigned> mode)
    : target_(std::move(target)), mode_(mode) {}

AtomicFileWriter::~AtomicFileWriter() {
    fd_.Reset();
    if (!committed_ && !temp_.empty()) ::unlinkat(folder_.Get(), temp_.c_str(), 0);
}

namespace {

// The words a failure at each step begins with, the file's name after them.
const char* StepWords(AtomicFileWriter::Step step) {
    using Step = AtomicFileWriter::Step;
    switch (step) {
    case Step::Create: return "Cannot create";
    case Step::Rename:
    case Step::SyncFolder: return "Cannot replace";
    default: return "Cannot write to";
    }
}

}  // namespace

Error AtomicFileWriter::Fail(Step step) {
    const int error = errno != 0 ? errno : EIO;
    failed_ = step;
    // What failed before the rename leaves nothing behind.
    fd_.Reset();
    if (!committed_ && !temp_.empty()) {
        ::unlinkat(folder_.Get(), temp_.c_str(), 0);
        temp_.clear();
    }
    return Error{StepWords(step), target_, std::error_code(error, std::generic_category())};
}

// A call out of turn (a second Open, a Write before Open or after a failure): nothing on
// disk is touched, and the step that failed before stays the one told.
Error AtomicFileWriter::Misused(Step step, std::errc reason) const {
    return Error{StepWords(step), target_, std::make_error_code(reason)};
}

Status AtomicFileWriter::Open() {
    // One new file per writer.
    if (fd_ || committed_ || !temp_.empty()) return Misused(Step::Create, std::errc::file_exists);
    const std::filesystem::path parent = target_.has_parent_path() ? target_.parent_path() : ".";
    folder_ = OpenFd(parent, O_RDONLY | O_DIRECTORY);
    if (!folder_) return Fail(Step::Create);
    // Made 0600, so nobody else can read it before its mode is set.
    fd_ = CreateTemporaryAt(folder_.Get(), target_.filename().native(), 0600, temp_);
    if (!fd_) return Fail(Step::Create);
    unsigned mode = 0644;
    if (mode_) {
        mode = *mode_ & 07777;
    } else if (struct stat st {}; ::stat(target_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    if (::fchmod(fd_.Get(), static_cast<mode_t>(mode)) != 0) return Fail(Step::Create);
    return {};
}

Status AtomicFileWriter::Write(std::string_view bytes) {
    if (!fd_) return Misused(Step::Write, std::errc::bad_file_descriptor);
    if (!WriteAll(fd_.Get(), bytes)) return Fail(Step::Write);
    return {};
}

Status AtomicFileWriter::WriteAt(std::int64_t offset, std::string_view bytes) {
    if (!fd_) return Misused(Step::Write, std::errc::bad_file_descriptor);
    if (!PwriteAll(fd_.Get(), offset, bytes)) return Fail(Step::Write);
    return {};
}

Status AtomicFileWriter::Commit() {
    if (!fd_) return Misused(Step::Sync, std::errc::bad_file_descriptor);
    // Still open, so still locked: nobody takes it for a left temporary before it is in
    // the target's place.
    const auto failed = RenameOverSynced(folder_.Get(), fd_.Get(), temp_, target_.filename().native());
    if (failed == ReplaceStep::Sync) return Fail(Step::Sync);
    if (failed == ReplaceStep::Rename) return Fail(Step::Rename);
    committed_ = true;
    if (failed == ReplaceStep::SyncFolder) return Fail(Step::SyncFolder);
    if (!fd_.Close()) return Fail(Step::Sync);
    return {};
}

namespace {

Status Replace(const std::filesystem::path& path, std::string_view bytes,
               std::optional<unsigned> mode) {
    AtomicFileWriter writer(path, mode);
    if (Status opened = writer.Open(); !opened) return opened;
    if (Status written = writer.Write(bytes); !written) return written;
    return writer.Commit();
}

}  // namespace

Status WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    return Replace(path, bytes, std::nullopt);
}

Status WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                           unsigned mode) {
    return Replace(path, bytes, mode);
}

}  // namespace platform
