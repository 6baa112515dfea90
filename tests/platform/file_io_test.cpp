/*
 * Exercises the descriptor helpers on real files, a pipe, a folder and /dev/full, and the write
 * loop on scripted answers. UniqueFd owns the descriptors, and the read and write helpers borrow
 * the number through Get(). Several checks read errno right after a failed call, so nothing that
 * may change it can come in between.
 */
#include "platform/file_io.h"

#include "support/temp_home.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using platform::UniqueFd;

class FileIoTest : public testsupport::IsolatedTest {};

TEST_F(FileIoTest, PositionedWritesAndReadsLeaveThePositionAlone) {
    const auto path = env_.Home() / "f";
    UniqueFd fd = platform::OpenFd(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_TRUE(fd);
    EXPECT_TRUE(platform::WriteAll(fd.Get(), "0123456789"));
    // The file now holds "01ab456789", while the position stays at 10, behind the first write.
    EXPECT_TRUE(platform::PwriteAll(fd.Get(), 2, "ab"));
    char buffer[16] = {};
    EXPECT_EQ(platform::PreadAll(fd.Get(), 1, buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "1ab4");
    EXPECT_EQ(platform::PreadAll(fd.Get(), 8, buffer, 16), 2u);  // to the end only
    EXPECT_EQ(::lseek(fd.Get(), 0, SEEK_CUR), 10);
    ::lseek(fd.Get(), 3, SEEK_SET);
    // ReadAll appends to what the string already holds, so the "x" must still be in front.
    std::string rest = "x";
    EXPECT_TRUE(platform::ReadAll(fd.Get(), rest));
    EXPECT_EQ(rest, "xb456789");
    EXPECT_TRUE(fd.Close());
    EXPECT_FALSE(fd);
}

TEST_F(FileIoTest, FullDiskIsAnErrorNotAnEndlessLoop) {
    UniqueFd full = platform::OpenFd("/dev/full", O_WRONLY);
    ASSERT_TRUE(full);
    errno = 0;
    EXPECT_FALSE(platform::WriteAll(full.Get(), "lost"));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(platform::WriteAll(full.Get(), ""));
}

TEST_F(FileIoTest, ReadAllTakesAPipeInPiecesAndReportsErrors) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd in(ends[0]), out(ends[1]);
    // More than a Linux pipe holds by default, so the writer blocks until the reader takes some.
    // That is why it needs a thread of its own.
    const std::string big(200000, 'q');
    std::thread writer([&] {
        platform::WriteAll(out.Get(), big);
        // Closing the write end is what gives the reader its end of file; without it ReadAll would
        // wait forever.
        out.Reset();
    });
    std::string got;
    EXPECT_TRUE(platform::ReadAll(in.Get(), got));
    writer.join();
    EXPECT_EQ(got, big);

    // A folder can be opened for reading, so the error comes from the read itself.
    UniqueFd folder = platform::OpenFd(env_.Home(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(folder);
    std::string none;
    EXPECT_FALSE(platform::ReadAll(folder.Get(), none));
    EXPECT_EQ(errno, EISDIR);
}

TEST_F(FileIoTest, OwnerClosesOnceAndHandsOver) {
    // Release gives up ownership, otherwise the temporary would close the descriptor at the end of
    // this line.
    int raw = platform::OpenFd(env_.Home() / "g", O_WRONLY | O_CREAT, 0600).Release();
    ASSERT_GE(raw, 0);
    {
        UniqueFd a(raw);
        UniqueFd b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.Get(), raw);
    }
    // Ask before anything else is opened, since the system hands out the lowest free number again.
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);  // closed by b
    EXPECT_EQ(errno, EBADF);
    // Nothing the programs open leaks into a program they start.
    const UniqueFd again = platform::OpenFd(env_.Home() / "g", O_RDONLY);
    // The flag was not asked for in the call above, so OpenFd adds it.
    EXPECT_EQ(::fcntl(again.Get(), F_GETFD), FD_CLOEXEC);
}

TEST(WriteAllThrough, RetriesInterruptionsAndShortWritesAndStopsAtAnError) {
    // Each stand-in answers one call after another from its script: a byte count, or -1
    // with the errno beside it.
    const struct {
        const char* what;
        std::vector<std::pair<ssize_t, int>> script;
        std::size_t written;
        int error;
    } cases[] = {
        {"whole at once", {{6, 0}}, 6, 0},
        {"in pieces", {{2, 0}, {1, 0}, {3, 0}}, 6, 0},
        {"interrupted, then on", {{-1, EINTR}, {4, 0}, {-1, EINTR}, {2, 0}}, 6, 0},
        {"disk full midway", {{4, 0}, {-1, ENOSPC}}, 4, ENOSPC},
        {"nothing taken", {{0, 0}}, 0, ENOSPC},
        {"failure without errno", {{3, 0}, {-1, 0}}, 3, ENOSPC},
    };
    for (const auto& c : cases) {
        std::size_t call = 0;
        std::string got;
        // Cleared so that the "failure without errno" case really finds zero and has to be given
        // ENOSPC by the loop.
        errno = 0;
        const std::size_t n = platform::WriteAllThrough(
            "abcdef", [&](const char* p, std::size_t count) -> ssize_t {
                // at() throws if the loop calls again after its script has run out, so a missed
                // stop fails instead of reading past the end.
                const auto [answer, error] = c.script.at(call++);
                if (answer < 0) {
                    errno = error;
                    return -1;
                }
                const auto taken = std::min(count, static_cast<std::size_t>(answer));
                got.append(p, taken);
                return static_cast<ssize_t>(taken);
            });
        // Kept at once, as the checks below may change errno.
        const int error = errno;
        EXPECT_EQ(n, c.written) << c.what;
        EXPECT_EQ(got, std::string("abcdef").substr(0, c.written)) << c.what;
        // The whole script must be used up: a loop that gave up at EINTR would leave answers over.
        EXPECT_EQ(call, c.script.size()) << c.what;
        // After a success errno means nothing; the interrupted case may still show EINTR.
        if (c.error != 0) {
            EXPECT_EQ(error, c.error) << c.what;
        }
    }
}

TEST_F(FileIoTest, ReadSmallFileTakesAPlainFileOnlyAndNamesWhatFailed) {
    const std::filesystem::path dir = env_.Root();
    testsupport::WriteFileBytes(dir / "plain", std::string("a\0b", 3));
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test. The
    // call has to come back with EINVAL instead.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto plain = platform::ReadSmallFile(dir / "plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, std::string("a\0b", 3));
    const struct { const char* name; int reason; } refused[] = {
        {"missing", ENOENT}, {"fifo", EINVAL}, {".", EISDIR}};
    for (const auto& c : refused) {
        const auto read = platform::ReadSmallFile(dir / c.name);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.GetError().file, dir / c.name);
        EXPECT_EQ(read.GetError().reason.value(), c.reason) << c.name;
    }
}
