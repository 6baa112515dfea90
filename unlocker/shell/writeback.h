#pragma once

// Hands an installation's data to the disk while the installation goes on writing. Pieces
// of written files are queued, and a thread of its own starts their writeback without
// waiting for it: started by the writer itself, the writeback would cost it about as much
// time as the writing; on a thread of its own the two overlap, and the sync before the
// commit finds little left to do. It is only a head start: whether the data reached the
// disk is that sync's to say, so nothing here reports a failure.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace unlocker {

class Writeback {
public:
    Writeback() = default;
    // Drops what has not been started.
    ~Writeback();
    Writeback(const Writeback&) = delete;
    Writeback& operator=(const Writeback&) = delete;

    // Queues the writeback of `count` bytes from `offset` of the open file `fd` (0: to its
    // end). The file stays open for it (a duplicate of `fd`) until it is started or dropped.
    // Waits while the queue is full, so that no more than a few files are held open.
    void Start(int fd, std::uint64_t offset, std::uint64_t count);
    // Drops what waits, lets the piece under way finish and ends the thread; a later Start
    // begins a new one.
    void Stop();

private:
    struct Piece {
        int fd;
        std::uint64_t offset, count;
    };
    static constexpr std::size_t kMaxQueued = 64;
    static void Run(const Piece& piece);
    void Work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace unlocker
