#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, std::optional<unsigned> mode)
    : target_(std::move(target)), mode_(mode) {}

AtomicFileWriter::~AtomicFileWriter() {
    fd_.Reset();
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

std::error_code AtomicFileWriter::Fail(Step step) {
    const int error = errno != 0 ? errno : EIO;
    failed_ = step;
    // What failed before the rename leaves nothing behind.
    fd_.Reset();
    if (!committed_ && !temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    return std::error_code(error, std::generic_category());
}

std::error_code AtomicFileWriter::Open() {
    // One new file per writer.
    if (fd_ || committed_ || !temp_.empty()) return std::make_error_code(std::errc::file_exists);
    std::string tmpl = target_.string() + ".XXXXXX";
    // mkstemp makes the file 0600, so nobody else can read it before its mode is set.
    fd_.Reset(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (!fd_) return Fail(Step::Create);
    temp_ = std::move(tmpl);
    unsigned mode = 0644;
    if (mode_) {
        mode = *mode_ & 07777;
    } else if (struct stat st {}; ::stat(target_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    if (::fchmod(fd_.Get(), static_cast<mode_t>(mode)) != 0) return Fail(Step::Create);
    return {};
}

std::error_code AtomicFileWriter::Write(std::string_view bytes) {
    if (!fd_) return std::make_error_code(std::errc::bad_file_descriptor);
    if (!WriteAll(fd_.Get(), bytes)) return Fail(Step::Write);
    return {};
}

std::error_code AtomicFileWriter::WriteAt(std::int64_t offset, std::string_view bytes) {
    if (!fd_) return std::make_error_code(std::errc::bad_file_descriptor);
    if (!PwriteAll(fd_.Get(), offset, bytes)) return Fail(Step::Write);
    return {};
}

std::error_code AtomicFileWriter::Commit() {
    if (!fd_) return std::make_error_code(std::errc::bad_file_descriptor);
    if (::fsync(fd_.Get()) != 0 || !fd_.Close()) return Fail(Step::Sync);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(Step::Rename);
    committed_ = true;
    // The rename itself is on disk only once the folder is.
    const std::filesystem::path parent = target_.has_parent_path() ? target_.parent_path() : ".";
    const UniqueFd dir = OpenFd(parent, O_RDONLY | O_DIRECTORY);
    if (!dir) return Fail(Step::SyncFolder);
    // Some file systems cannot sync a folder; their renames are as durable as they get.
    if (::fsync(dir.Get()) != 0 && errno != EINVAL) return Fail(Step::SyncFolder);
    return {};
}

namespace {

std::error_code Replace(const std::filesystem::path& path, std::string_view bytes,
                        std::optional<unsigned> mode) {
    AtomicFileWriter writer(path, mode);
    if (auto ec = writer.Open()) return ec;
    if (auto ec = writer.Write(bytes)) return ec;
    return writer.Commit();
}

}  // namespace

std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    return Replace(path, bytes, std::nullopt);
}

std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                    unsigned mode) {
    return Replace(path, bytes, mode);
}

}  // namespace platform
