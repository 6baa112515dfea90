#pragma once

// The programs' one way to move bytes through a file descriptor: every call here retries
// an interrupted system call, so no caller writes its own EINTR loop.

#include "platform/result.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Owns one open file descriptor and closes it when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (if any) and holds `fd` instead.
    void Reset(int fd = -1);
    // Closes it now; false (errno set) when close reports an error, as a full disk may.
    bool Close();

private:
    int fd_ = -1;
};

// open(2) with O_CLOEXEC added; an invalid UniqueFd (errno set) on failure.
UniqueFd OpenFd(const std::filesystem::path& path, int flags, mode_t mode = 0);

// Opens `path` as OpenFd does, but only a regular file: the open does not wait (a FIFO
// would block an open for reading for ever), a folder, a FIFO or a device is refused
// (errno EISDIR or EINVAL), and blocking mode is back for what follows. When `size` is
// given, the file's size at the open goes there, so the caller needs no stat of its own.
UniqueFd OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode = 0,
                         std::int64_t* size = nullptr);

// Writes all of `bytes`; false on an error, errno set (ENOSPC when the disk took nothing).
bool WriteAll(int fd, std::string_view bytes);
// A stand-in for write(2) on one descriptor: the bytes written, or -1 with errno set.
// Code that lets tests bring about full disks writes through one.
using WriteFunction = std::function<ssize_t(const char* data, std::size_t count)>;
// Writes all of `bytes` through `write` on the terms of WriteAll; the number of bytes that
// went, fewer only on an error (errno set).
std::size_t WriteAllThrough(std::string_view bytes, const WriteFunction& write);
// The same at `offset`, leaving the file position alone.
bool PwriteAll(int fd, std::int64_t offset, std::string_view bytes);

// Reads up to `count` bytes at `offset`; fewer only at the end of the file or on an error
// (errno set, and the bytes read so far counted).
std::size_t PreadAll(int fd, std::int64_t offset, char* buffer, std::size_t count);
// Reads up to `count` bytes from the file position, on the same terms.
std::size_t ReadFull(int fd, char* buffer, std::size_t count);
// Appends everything from the file position to the end of the file to `out`; false on an
// error (errno set), with what was read appended.
bool ReadAll(int fd, std::string& out);

// The whole of a small file (a product file, a key file, a settings file), opened as
// OpenRegularFile opens it, so a folder or a FIFO in its place is refused, never waited on.
// The error names the file and the system's reason.
Result<std::string> ReadSmallFile(const std::filesystem::path& path);

}  // namespace platform
