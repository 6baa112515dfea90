/*
 * Starts the writeback of file pieces on a background thread. Start queues a duplicated descriptor
 * and creates the thread on first use, Work takes pieces in order, and Stop closes what is still
 * queued. One mutex guards the queue and the stop flag, and one condition variable signals both
 * new pieces and freed room.
 */
#include "shell/writeback.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace unlocker {

Writeback::~Writeback() { Stop(); }

void Writeback::Run(const Piece& piece) {
    ::sync_file_range(piece.fd, off64_t(piece.offset), off64_t(piece.count), SYNC_FILE_RANGE_WRITE);
    ::close(piece.fd);
}

void Writeback::Start(int fd, std::uint64_t offset, std::uint64_t count) {
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (held < 0) return;
    const Piece piece{held, offset, count};
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) {
        // Cleared before the thread exists, or a thread begun after a Stop would return at once.
        stopping_ = false;
        try {
            thread_ = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread to be had: the writer starts it itself.
            lock.unlock();
            Run(piece);
            return;
        }
    }
    changed_.wait(lock, [this] { return queue_.size() < kMaxQueued; });
    queue_.push_back(piece);
    changed_.notify_all();
}

void Writeback::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        const Piece piece = queue_.front();
        queue_.pop_front();
        changed_.notify_all();
        // Run works without the lock, so Start can queue meanwhile; the popped piece is no longer
        // Stop's to close.
        lock.unlock();
        Run(piece);
        lock.lock();
    }
}

void Writeback::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const Piece& piece : queue_) ::close(piece.fd);
        queue_.clear();
        changed_.notify_all();
    }
    // Joined after the lock is released, since Work needs the mutex to see the flag and return.
    if (thread_.joinable()) thread_.join();
}

}  // namespace unlocker
