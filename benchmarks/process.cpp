/*
 * Runs a program as a child process, measures its wall time, peak memory and exit status, and
 * prepares and removes the folders and files around such runs. Spawn turns a Run into arguments,
 * environment and file actions, then blocks until the child ends; SpawnOk adds the demand for
 * status 0. WorkDir makes a folder and prints the note that FileSystemNote builds from Capture and
 * DeviceOf. A failed start, wait or write goes to Fail, which ends the process, so callers get no
 * error value to test.
 */
#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

namespace bench {

void Fail(const std::string& message) {
    std::fprintf(stderr, "\nbenchmark failed: %s\n", message.c_str());
    std::exit(1);
}

std::int64_t MonotonicNs() {
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

Finished Spawn(const Run& run) {
    // Our environment with the run's entries put over it.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its '=', so an entry for PATH= replaces ours but leaves PATHS= alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& mine : run.env) replaced = replaced || mine.rfind(name, 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), run.env.begin(), run.env.end());
    std::vector<char*> envp, argv;
    // These pointers reach into the strings of env, so env must not grow or change from here until
    // the spawn.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = run.argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = run.stdoutTo.empty() ? "/dev/null" : run.stdoutTo.string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string err = run.stderrTo.string();
    if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added: the output files open first, so their
    // relative paths start from our folder, not from cwd.
    if (!run.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.cwd.c_str());

    Finished f;
    // Taken before the spawn, so the cost of starting the process counts in the sample.
    f.startNs = MonotonicNs();
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (error != 0) Fail("cannot start " + run.argv[0] + ": " + std::strerror(error));
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) Fail("lost " + run.argv[0]);
    f.sample.seconds = double(MonotonicNs() - f.startNs) / 1e9;
    f.sample.peakKiB = usage.ru_maxrss;
    // A child killed by a signal has no exit status and gets -1, which SpawnOk also treats as
    // failure.
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

Finished SpawnOk(const Run& run) {
    Finished f = Spawn(run);
    if (f.status != 0) {
        std::string line;
        for (const std::string& a : run.argv) line += a + " ";
        // The child's messages went to a file, so they are read back and indented under the
        // command line.
        if (!run.stderrTo.empty()) {
            std::ifstream in(run.stderrTo);
            for (std::string l; std::getline(in, l);) line += "\n  " + l;
        }
        Fail(line + "ended with status " + std::to_string(f.status));
    }
    return f;
}

std::vector<std::string> IsolatedHome(const fs::path& root) {
    fs::create_directories(root / "config");
    fs::create_directories(root / "runtime");
    // Set after creation, because the umask decides the mode that create_directories gives.
    fs::permissions(root / "runtime", fs::perms::owner_all);
    return {"HOME=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
            "XDG_DATA_HOME=" + (root / "data").string(),
            "XDG_RUNTIME_DIR=" + (root / "runtime").string()};
}

// The peak over the launcher's whole life so far: it never falls, even after memory is freed.
long LauncherPeakKiB() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

WorkDir::WorkDir(const Options& options, const std::string& name) {
    const fs::path parent = options.dir.empty() ? fs::temp_directory_path() : fs::path(options.dir);
    std::string pattern = (parent / (name + "-XXXXXX")).string();
    // mkdtemp overwrites the six X in place, so the pattern must be writable and end with them;
    // afterwards it holds the real path.
    if (!mkdtemp(pattern.data())) Fail("cannot make a folder in " + parent.string());
    path_ = pattern;
    std::printf("working folder %s: %s\n", path_.c_str(), FileSystemNote(path_).c_str());
}

WorkDir::~WorkDir() {
    // With an error code remove_all reports file system errors there instead of throwing out of
    // the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

namespace {

std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The device name ("vda") of the file system that holds the folder, from the mount table.
std::string DeviceOf(const fs::path& folder) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest, best, bestPoint;
    const std::string path = fs::canonical(folder).string();
    while (mounts >> device >> point && std::getline(mounts, rest)) {
        const bool within = path == point || path.rfind(point == "/" ? point : point + "/", 0) == 0;
        // The longest mount point wins: for /home/u both / and /home match, and /home is kept. The
        // added slash stops /ho from matching. On equal length the later line wins, as a later
        // mount covers an earlier one.
        if (within && point.size() >= bestPoint.size()) {
            best = device;
            bestPoint = point;
        }
    }
    return fs::path(best).filename().string();
}

}  // namespace

std::string FileSystemNote(const fs::path& folder) {
    std::string note = Capture("stat -f -c %T '" + folder.string() + "'");
    const std::string device = DeviceOf(folder);
    std::error_code ec;
    if (!device.empty() && fs::exists("/sys/fs/ext4/" + device, ec)) {
        std::ifstream task("/sys/fs/ext4/" + device + "/journal_task");
        std::string journal;
        std::getline(task, journal);
        note += " (ext4 on " + device + ", ";
        note += journal.empty() ? "journal unknown)" : journal == "<none>" ? "no journal)" : "with a journal)";
    }
    return note;
}

void RemoveAndSync(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    ::sync();
}

void WriteFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing here brings out write errors that the destructor would swallow.
    if (!out.flush()) Fail("cannot write " + file.string());
}

std::vector<ProbeLine> ReadProbe(const fs::path& file) {
    std::vector<ProbeLine> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        ProbeLine p;
        // "paint 1200 main window" gives event "paint", ns 1200 and detail "main window"; a line
        // without a detail leaves it empty.
        fields >> p.event >> p.ns;
        std::getline(fields >> std::ws, p.detail);
        lines.push_back(p);
    }
    return lines;
}

}  // namespace bench
