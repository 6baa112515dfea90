#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace platform {

// Tells a starting program whether another copy of it runs. The copy that holds the lock
// keeps it until it ends; the system drops it when a copy crashes, so a stale lock file
// never blocks.
class InstanceLock {
public:
    // Takes the lock named `name` in the runtime folder; null when another process holds it.
    // A lock file that cannot be made at all does not stop the program: it gets a lock
    // that guards nothing.
    static std::unique_ptr<InstanceLock> Acquire(const std::string& name);
    // The same with the lock file at `path` (a regular file; no link is followed).
    static std::unique_ptr<InstanceLock> AcquireFile(const std::filesystem::path& path);

    // A lock name for a program that may run once per executable file.
    static std::string NameForPath(const std::string& prefix, const std::string& path);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace platform
