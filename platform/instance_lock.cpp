/*
 * Holds a single-instance lock as an flock on an open file. Acquire picks the path, and
 * AcquireFile returns null only when flock reports another holder; its other failures give a lock
 * with descriptor -1, so the caller can go on. The lock lasts as long as the descriptor, which the
 * destructor closes.
 */
#include "platform/instance_lock.h"

#include "platform/config_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace platform {

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const std::string& name) {
    const std::filesystem::path folder = RuntimeDirectory();
    if (folder.empty()) return std::unique_ptr<InstanceLock>(new InstanceLock(-1));
    return AcquireFile(folder / (name + ".lock"));
}

std::unique_ptr<InstanceLock> InstanceLock::AcquireFile(const std::filesystem::path& path) {
    // O_NONBLOCK keeps open from waiting on a special file, which the fstat check then turns away.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) return std::unique_ptr<InstanceLock>(new InstanceLock(-1));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close, which can change errno.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        if (held) return nullptr;
        return std::unique_ptr<InstanceLock>(new InstanceLock(-1));
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

std::string InstanceLock::NameForPath(const std::string& prefix, const std::string& path) {
    // FNV-1a keeps the name short and free of separators whatever the path holds.
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : path) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return prefix + "-" + buf;
}

InstanceLock::~InstanceLock() {
    // The file itself stays: deleting it could let two processes lock different files under the
    // same name.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
