// Where the packer's output goes: what OUTPUT names, standard output, a stop by a signal,
// and the same bytes from the same inputs in every time zone.
#include "packager_fixture.h"

#include "payload/payload_report.h"
#include "pack.h"

#include "platform/dos_time.h"
#include "platform/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <ctime>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using packagertest::PackagerTest;
using support::ReadFileBytes;
using support::WriteFileBytes;

// Sets an environment variable for as long as it lives (tzset included for TZ).
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
        ::tzset();
    }
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
        ::tzset();
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Standard output goes to `fd` while it lives.
class StdoutTo {
public:
    explicit StdoutTo(int fd) : saved_(::dup(STDOUT_FILENO)) { ::dup2(fd, STDOUT_FILENO); }
    ~StdoutTo() {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    StdoutTo(const StdoutTo&) = delete;
    StdoutTo& operator=(const StdoutTo&) = delete;

private:
    int saved_;
};

class PackOutputTest : public PackagerTest {
protected:
    int PackTo(const fs::path& output) {
        WriteProduct();
        return Run({"pack", blank_.string(), (dir_ / "product.ini").string(), output.string()});
    }
    std::vector<fs::path> Hidden(const fs::path& folder) const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().front() == '.') found.push_back(e.path());
        return found;
    }
};

// A link keeps being a link, the file it names (there or not yet) gets the unlocker.
TEST_F(PackOutputTest, LinkedOutputReplacesTheFileTheLinkNames) {
    fs::create_directories(env_.Root() / "dist");
    const fs::path target = env_.Root() / "dist" / "tides-setup";
    WriteFileBytes(target, "old unlocker");
    const fs::path link = env_.Root() / "latest";
    fs::create_symlink("dist/tides-setup", link);
    ASSERT_EQ(PackTo(link), 0) << err.str();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "dist/tides-setup");
    EXPECT_TRUE(payload::CheckUnlocker(target, 8192).whole);

    // One that leads nowhere yet, through a second link.
    fs::remove(target);
    const fs::path chain = env_.Root() / "chain";
    fs::create_symlink(link, chain);
    ASSERT_EQ(PackTo(chain), 0) << err.str();
    EXPECT_TRUE(fs::is_symlink(chain) && fs::is_symlink(link));
    EXPECT_TRUE(payload::CheckUnlocker(target, 8192).whole);

    // A loop is told, not followed for ever.
    const fs::path loop = env_.Root() / "loop";
    fs::create_symlink("loop", loop);
    EXPECT_EQ(PackTo(loop), 1);
    EXPECT_NE(err.str().find("Too many levels of symbolic links"), std::string::npos) << err.str();
}

// A FIFO, a device or a folder named as OUTPUT is refused and left as it was.
TEST_F(PackOutputTest, OutputThatIsNoRegularFileIsRefused) {
    const fs::path fifo = env_.Root() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = env_.Root() / "folder";
    fs::create_directory(folder);
    std::vector<fs::path> refused = {fifo, folder};
    // The same device as /dev/null, made for the test (root only).
    const fs::path device = env_.Root() / "null";
    const bool madeDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const int deviceError = errno;
    if (madeDevice) refused.push_back(device);
    // Through a link as well.
    const fs::path link = env_.Root() / "to-fifo";
    fs::create_symlink(fifo, link);
    refused.push_back(link);
    for (const fs::path& output : refused) {
        EXPECT_EQ(PackTo(output), 1) << output;
        const fs::path named = fs::is_symlink(output) ? fifo : output;
        EXPECT_EQ(err.str(), "unlocker-pack: " + named.string() + ": is not a regular file\n");
        EXPECT_FALSE(fs::is_regular_file(named));
    }
    if (!madeDevice) GTEST_SKIP() << "device node not made (not root?): " << std::strerror(deviceError);
}

// "-": the same bytes as a file gets, the summary on standard error; never to a terminal.
TEST_F(PackOutputTest, DashWritesTheUnlockerToStandardOutput) {
    ASSERT_EQ(PackTo(out_), 0) << err.str();
    const fs::path captured = env_.Root() / "captured";
    {
        const platform::UniqueFd fd = platform::OpenFd(captured, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_TRUE(fd);
        const StdoutTo redirect(fd.Get());
        ASSERT_EQ(PackTo("-"), 0) << err.str();
    }
    EXPECT_EQ(ReadFileBytes(captured), ReadFileBytes(out_));
    EXPECT_FALSE(fs::exists(fs::current_path() / "-"));
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("unlocker-pack: wrote - ("), std::string::npos) << err.str();

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const platform::UniqueFd terminal = platform::OpenFd(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_TRUE(terminal);
    {
        const StdoutTo redirect(terminal.Get());
        EXPECT_EQ(PackTo("-"), 1);
    }
    ::close(master);
    EXPECT_NE(err.str().find("-: standard output is a terminal"), std::string::npos) << err.str();
}

// Standard output that takes nothing: the pack stops at the first refused write, says so,
// and claims nothing written.
TEST_F(PackOutputTest, StandardOutputThatCannotBeWrittenFailsThePack) {
    const platform::UniqueFd full = platform::OpenFd("/dev/full", O_WRONLY);
    ASSERT_TRUE(full);
    {
        const StdoutTo redirect(full.Get());
        EXPECT_EQ(PackTo("-"), 1);
    }
    EXPECT_EQ(err.str(), "unlocker-pack: standard output: cannot be written: " +
                             std::string(std::strerror(ENOSPC)) + "\n");
}

// A packer stopped by SIGINT, SIGTERM or SIGHUP takes its unfinished file with it, and is
// seen to have ended by that signal.
TEST_F(PackOutputTest, SignalRemovesThePartialFile) {
    WriteFileBytes(dir_ / "files" / "big.dat", std::string(3u << 20, 'b'));
    WriteProduct();
    const fs::path folder = env_.Root() / "dist";
    fs::create_directory(folder);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const auto product = packager::ProductFile::Read(dir_ / "product.ini");
            if (!product) ::_exit(1);
            std::ostringstream warnings;
            const auto parts = packager::PreparePayload(*product, warnings, packager::ReadLogoPicture);
            if (!parts) ::_exit(1);
            packager::PackObserver observer;
            // Held mid-way, its file half written, until the signal comes.
            observer.progress = [](std::uint64_t, std::uint64_t) {
                for (;;) ::pause();
            };
            ::_exit(packager::WriteUnlocker(blank_, *parts, folder / "tides", observer) ? 0 : 1);
        }
        for (int i = 0; i < 500 && Hidden(folder).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(Hidden(folder).size(), 1u);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(Hidden(folder).empty()) << Hidden(folder).front();
        EXPECT_FALSE(fs::exists(folder / "tides"));
    }
}

// With SOURCE_DATE_EPOCH the same inputs give the same bytes in every time zone, and an item
// newer than it carries its time; without it, times are local.
TEST_F(PackOutputTest, SourceDateEpochGivesTheSameBytesInEveryZone) {
    const std::time_t epoch = 1700000000;   // 2023-11-14 22:13:20 UTC
    const fs::path newer = dir_ / "files" / "about.txt";
    fs::last_write_time(newer, fs::file_time_type::clock::now() + std::chrono::hours(24));
    std::vector<std::string> made;
    {
        const EnvVar date("SOURCE_DATE_EPOCH", std::to_string(epoch));
        for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York"}) {
            const EnvVar tz("TZ", zone);
            ASSERT_EQ(PackTo(out_), 0) << err.str();
            made.push_back(ReadFileBytes(out_));
        }
    }
    EXPECT_EQ(made[0], made[1]);
    EXPECT_EQ(made[0], made[2]);
    const payload::CheckReport report = payload::CheckUnlocker(out_, 8192);
    bool seen = false;
    for (const auto& item : report.items)
        if (item.name == "about.txt") {
            seen = true;
            EXPECT_EQ(item.timeStamp, platform::ToDosTimeStampUtc(epoch));
        }
    EXPECT_TRUE(seen);

    std::vector<std::string> local;
    for (const char* zone : {"Asia/Tokyo", "America/New_York"}) {
        const EnvVar tz("TZ", zone);
        ASSERT_EQ(PackTo(out_), 0) << err.str();
        local.push_back(ReadFileBytes(out_));
    }
    EXPECT_NE(local[0], local[1]) << "without SOURCE_DATE_EPOCH times are local";

    const EnvVar bad("SOURCE_DATE_EPOCH", "yesterday");
    EXPECT_EQ(PackTo(out_), 1);
    EXPECT_NE(err.str().find("SOURCE_DATE_EPOCH: yesterday: is not a number"), std::string::npos)
        << err.str();
}

// --verbose names each item as it goes in.
TEST_F(PackOutputTest, VerboseNamesEachItem) {
    WriteProduct();
    ASSERT_EQ(Run({"pack", "-v", blank_.string(), (dir_ / "product.ini").string(), out_.string()}), 0)
        << err.str();
    EXPECT_EQ(out.str().substr(0, out.str().find("unlocker-pack: wrote")),
              "tides\nabout.txt\ndocs/\ndocs/readme.txt\n");
}

}  // namespace

namespace {

// A blank that cannot be read is told with the reason.
TEST_F(PackOutputTest, UnreadableBlankIsToldWhy) {
    WriteProduct();
    const struct { fs::path blank; const char* why; } cases[] = {
        {env_.Root() / "missing", "No such file or directory"},
        {env_.Root(), "is not a regular file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run({"pack", c.blank.string(), (dir_ / "product.ini").string(), out_.string()}), 1);
        EXPECT_EQ(err.str(), "unlocker-pack: " + c.blank.string() + ": cannot be read: " + c.why + "\n");
    }
}

}  // namespace
