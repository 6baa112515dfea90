#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    const auto fail = [] { return std::error_code(errno, std::generic_category()); };
    std::string tmpl = path.string() + ".XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail();
    struct stat st {};
    ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            auto ec = fail();
            ::close(fd);
            ::unlink(tmpl.c_str());
            return ec;
        }
        p += n;
        left -= static_cast<size_t>(n);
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
    return {};
}

}  // namespace platform
