/*
 * Wraps the POSIX calls for opening, reading and writing so that short transfers and interruptions
 * are handled in two shared loops, one for each direction. The public functions pass their loop a
 * small lambda around the actual call; the loop hands it the next address, the bytes left and the
 * count done, which the positioned calls add to their offset. The reason for a failure is left in
 * errno, so it must be read before another call changes it.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

bool UniqueFd::Close() {
    if (fd_ < 0) return true;
    // Given up before the close, so the destructor cannot close the same number again when it may
    // already belong to another file.
    const int fd = Release();
    // Linux closes the descriptor even when close reports EINTR: never retry it.
    return ::close(fd) == 0;
}

UniqueFd OpenFd(const std::filesystem::path& path, int flags, mode_t mode) {
    int fd;
    do fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

UniqueFd OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode,
                         std::int64_t* size) {
    UniqueFd fd = OpenFd(path, flags | O_NONBLOCK, mode);
    if (!fd) return fd;
    struct stat st {};
    // Asks about the file that was opened, not about the path, which may name another file by now.
    if (::fstat(fd.Get(), &st) != 0) return UniqueFd();
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return UniqueFd();
    }
    const int status = ::fcntl(fd.Get(), F_GETFL);
    // Clears O_NONBLOCK alone; other status flags the caller asked for, such as O_APPEND, stay.
    if (status < 0 || ::fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK) != 0) return UniqueFd();
    if (size) *size = st.st_size;
    return fd;
}

namespace {

// The bytes written; fewer than all only on an error, errno set.
template <class Write>
std::size_t WriteLoop(std::string_view bytes, Write write) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A stand-in that fails without setting errno must not pass for an interruption.
        errno = 0;
        // With 10 bytes to go and a call that takes 4, the next one gets data + 4, 6 bytes left
        // and done = 4.
        const ssize_t n = write(bytes.data() + done, bytes.size() - done, done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0 || errno == 0) errno = ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

template <class Read>
std::size_t ReadLoop(char* buffer, std::size_t count, Read read) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = read(buffer + done, count - done, done);
        if (n < 0 && errno == EINTR) {
            // Retried: the interruption is no error of the read that follows, whose end
            // of file leaves errno alone.
            errno = 0;
            continue;
        }
        // Zero is the end of the file, a negative result an error. The count alone does not tell
        // them apart, and errno is not cleared on entry, so a caller who needs to know sets it to
        // 0 first, as ReadAll does.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    return WriteLoop(bytes, [fd](const char* p, std::size_t n, std::size_t) {
               return ::write(fd, p, n);
           }) == bytes.size();
}

std::size_t WriteAllThrough(std::string_view bytes, const WriteFunction& write) {
    return WriteLoop(bytes, [&write](const char* p, std::size_t n, std::size_t) {
        return write(p, n);
    });
}

bool PwriteAll(int fd, std::int64_t offset, std::string_view bytes) {
    return WriteLoop(bytes, [fd, offset](const char* p, std::size_t n, std::size_t done) {
               return ::pwrite(fd, p, n, static_cast<off_t>(offset + std::int64_t(done)));
           }) == bytes.size();
}

std::size_t PreadAll(int fd, std::int64_t offset, char* buffer, std::size_t count) {
    return ReadLoop(buffer, count, [fd, offset](char* p, std::size_t n, std::size_t done) {
        return ::pread(fd, p, n, static_cast<off_t>(offset + std::int64_t(done)));
    });
}

std::size_t ReadFull(int fd, char* buffer, std::size_t count) {
    return ReadLoop(buffer, count, [fd](char* p, std::size_t n, std::size_t) {
        return ::read(fd, p, n);
    });
}

Result<std::string> ReadSmallFile(const std::filesystem::path& path) {
    const UniqueFd fd = OpenRegularFile(path, O_RDONLY);
    std::string bytes;
    // The error is made while fd is still in scope, before the close in its destructor can touch
    // errno.
    if (!fd || !ReadAll(fd.Get(), bytes)) return Error::FromErrno("read", path);
    return bytes;
}

bool ReadAll(int fd, std::string& out) {
    char buffer[1 << 16];
    // Goes on as long as the buffer comes back full. A file of exactly 65536 bytes takes a second
    // round that reads 0 and ends with errno still 0. A short round is appended before errno is
    // looked at, so bytes read ahead of an error are kept.
    for (;;) {
        errno = 0;
        const std::size_t n = ReadFull(fd, buffer, sizeof buffer);
        out.append(buffer, n);
        if (n < sizeof buffer) return errno == 0;
    }
}

}  // namespace platform
