#pragma once
// Whole programs run as the benchmarks' subjects, and the folder they work in.
#include "pairs.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Nanoseconds of the monotonic clock, which every process on the machine shares.
std::int64_t MonotonicNs();

struct Run {
    Run(std::vector<std::string> a, std::vector<std::string> e = {}, std::filesystem::path c = {})
        : argv(std::move(a)), env(std::move(e)), cwd(std::move(c)) {}
    std::vector<std::string> argv;
    std::vector<std::string> env;     // "NAME=value", added to (or replacing in) ours
    std::filesystem::path cwd;        // empty: ours
    std::filesystem::path stdoutTo;   // empty: /dev/null
    std::filesystem::path stderrTo;   // empty: ours; else a file, shown when the run fails
};

struct Finished {
    Sample sample;          // wall time from spawn to exit; the process's own peak
    std::int64_t startNs = 0;
    int status = -1;        // exit status, or -1 when it did not exit normally
};

// Starts the program with posix_spawn (no copy of this process's memory is made) and waits
// for it with wait4, whose ru_maxrss is the peak resident set of that process alone. The
// kernel starts a spawned program's peak at the spawner's, so this launcher keeps its own
// memory small; LauncherPeakKiB says how small.
Finished Spawn(const Run& run);
// Spawn, ending the benchmark with a message unless the program exits with 0.
Finished SpawnOk(const Run& run);

long LauncherPeakKiB();

// HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR (mode 0700) of their own under
// `root`, for a program that must find no settings, data or lock of another run.
std::vector<std::string> IsolatedHome(const std::filesystem::path& root);

// A fresh working folder, removed when the run ends, and a note of its file system.
class WorkDir {
public:
    explicit WorkDir(const Options& options, const std::string& name);
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// "ext4 (no journal)", "tmpfs", ...: stat -f -c %T of the folder, and for ext4 whether the
// mounted file system keeps a journal, when the kernel says so.
std::string FileSystemNote(const std::filesystem::path& folder);

// Removes a folder tree and waits for the removal to reach the disk, so that its cost does
// not fall into the next pass.
void RemoveAndSync(const std::filesystem::path& folder);

// Writes `bytes` to a new file, ending the benchmark when that fails.
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

// The monotonic time stamps a probed program wrote (see probe.cpp), by event name.
struct ProbeLine { std::string event; std::int64_t ns = 0; std::string detail; };
std::vector<ProbeLine> ReadProbe(const std::filesystem::path& file);

[[noreturn]] void Fail(const std::string& message);

}  // namespace bench
