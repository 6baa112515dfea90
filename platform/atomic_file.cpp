#include "platform/atomic_file.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

namespace {

std::error_code Replace(const std::filesystem::path& path, std::string_view bytes, int mode) {
    const auto fail = [] { return std::error_code(errno, std::generic_category()); };
    std::string tmpl = path.string() + ".XXXXXX";
    // mkstemp makes the file 0600, so nobody else can read it before its mode is set.
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail();
    struct stat st {};
    if (mode < 0) mode = ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : 0644;
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        auto ec = fail();
        ::close(fd);
        ::unlink(tmpl.c_str());
        return ec;
    }
    if (!WriteAll(fd, bytes)) {
        auto ec = fail();
        ::close(fd);
        ::unlink(tmpl.c_str());
        return ec;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        auto ec = fail();
        ::unlink(tmpl.c_str());
        return ec;
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        auto ec = fail();
        ::unlink(tmpl.c_str());
        return ec;
    }
    // The rename itself is on disk only once the folder is.
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
    const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return fail();
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
    const auto ec = synced ? std::error_code() : fail();
    ::close(dir);
    return ec;
}

}  // namespace

std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    return Replace(path, bytes, -1);
}

std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                    unsigned mode) {
    return Replace(path, bytes, int(mode & 07777));
}

}  // namespace platform
