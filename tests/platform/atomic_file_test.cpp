#include "platform/atomic_file.h"

#include "support/temp_home.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <set>

#include <gtest/gtest.h>

class AtomicFileTest : public support::IsolatedTest {};

TEST_F(AtomicFileTest, ReplacesContentsAndKeepsMode) {
    const auto path = env_.Home() / "f.txt";
    support::WriteFileBytes(path, "old contents that are longer");
    ::chmod(path.c_str(), 0600);
    EXPECT_TRUE(platform::WriteFileAtomically(path, "new"));
    EXPECT_EQ(support::ReadFileBytes(path), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(env_.Home())) ++entries;
    EXPECT_EQ(entries, 2);  // .config and f.txt
}

TEST_F(AtomicFileTest, FailureIsReportedAndLeavesNoTemporary) {
    // A folder standing where the file should go cannot be replaced by a file.
    const auto path = env_.Home() / "taken";
    std::filesystem::create_directories(path / "inside");
    EXPECT_FALSE(platform::WriteFileAtomically(path, "lost"));
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(env_.Home())) ++entries;
    EXPECT_EQ(entries, 2);  // .config and taken
    EXPECT_FALSE(platform::WriteFileAtomically(env_.Home() / "missing" / "f", "x"));
}

namespace {

int EntriesIn(const std::filesystem::path& folder) {
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++entries;
    return entries;
}

}  // namespace

TEST_F(AtomicFileTest, StreamsInPiecesWithTheModeGiven) {
    const auto path = env_.Home() / "prog";
    support::WriteFileBytes(path, "old program");
    ::chmod(path.c_str(), 0600);
    platform::AtomicFileWriter out(path, 0755);
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(out.Write("head"));
    ASSERT_TRUE(out.Write("----tail"));
    ASSERT_TRUE(out.WriteAt(4, "mid!"));
    ASSERT_TRUE(out.Write("+"));   // appends after the end, not after the piece written at 4
    // Until the commit the old file stands as it was.
    EXPECT_EQ(support::ReadFileBytes(path), "old program");
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(support::ReadFileBytes(path), "headmid!tail+");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(EntriesIn(env_.Home()), 2);  // .config and prog
}

TEST_F(AtomicFileTest, EveryFailureNamesItsStepAndLeavesNothingBehind) {
    using Step = platform::AtomicFileWriter::Step;
    const auto path = env_.Home() / "out";
    support::WriteFileBytes(path, "previous");
    {
        // Given up half-way (an exception on the way): the old file stays.
        platform::AtomicFileWriter out(path);
        ASSERT_TRUE(out.Open());
        ASSERT_TRUE(out.Write("half"));
    }
    EXPECT_EQ(support::ReadFileBytes(path), "previous");
    EXPECT_EQ(EntriesIn(env_.Home()), 2);
    {
        platform::AtomicFileWriter out(path);
        ASSERT_TRUE(out.Open());
        support::FileSizeLimit limit(100);
        const platform::Status written = out.Write(std::string(1000, 'x'));
        ASSERT_FALSE(written);
        EXPECT_EQ(out.FailedStep(), Step::Write);
        EXPECT_EQ(written.GetError().Describe(),
                  "Cannot write to " + path.string() + ": " +
                      std::make_error_code(std::errc::file_too_large).message());
        EXPECT_FALSE(out.Commit());   // nothing left to commit
    }
    EXPECT_EQ(support::ReadFileBytes(path), "previous");
    EXPECT_EQ(EntriesIn(env_.Home()), 2);
    {
        const auto missing = env_.Home() / "missing" / "f";
        platform::AtomicFileWriter out(missing);
        const platform::Status opened = out.Open();
        ASSERT_FALSE(opened);
        EXPECT_EQ(out.FailedStep(), Step::Create);
        EXPECT_EQ(opened.GetError().file, missing);
        EXPECT_EQ(opened.GetError().what, "Cannot create");
        EXPECT_EQ(opened.GetError().reason, std::errc::no_such_file_or_directory);
    }
    {
        const auto taken = env_.Home() / "taken";
        std::filesystem::create_directories(taken / "inside");
        platform::AtomicFileWriter out(taken);
        ASSERT_TRUE(out.Open());
        ASSERT_TRUE(out.Write("x"));
        const platform::Status committed = out.Commit();
        ASSERT_FALSE(committed);
        EXPECT_EQ(out.FailedStep(), Step::Rename);
        EXPECT_EQ(committed.GetError().what, "Cannot replace");
        EXPECT_EQ(committed.GetError().reason, std::errc::is_a_directory);
        EXPECT_TRUE(std::filesystem::is_directory(taken / "inside"));
    }
    EXPECT_EQ(EntriesIn(env_.Home()), 3);  // .config, out and taken
}

namespace {

// What a writer killed half-way leaves: its temporary, in a child process that dies
// without any clean-up.
void KillWriterHalfWay(const std::filesystem::path& target) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::AtomicFileWriter out(target);
        if (out.Open() && out.Write("half")) ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
}

std::set<std::string> Names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

}  // namespace

// A temporary is hidden, never looks like an order ("*.txt"), and is removed by the next
// write of the same file once its writer is gone; nothing else is touched.
TEST_F(AtomicFileTest, TemporariesLeftByAKilledWriterGoWithTheNextWrite) {
    const auto folder = env_.Home() / "orders";
    std::filesystem::create_directories(folder);
    support::WriteFileBytes(folder / "X.TXT", "previous");
    KillWriterHalfWay(folder / "X.TXT");
    KillWriterHalfWay(folder / "Y.txt");
    std::set<std::string> left = Names(folder);
    ASSERT_EQ(left.size(), 3u);
    for (const std::string& name : left) {
        if (name == "X.TXT") continue;
        EXPECT_EQ(name.front(), '.') << name;
        std::string end = name.substr(name.size() - 4);
        for (char& c : end) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(end, ".txt") << name;
    }
    EXPECT_EQ(support::ReadFileBytes(folder / "X.TXT"), "previous");

    // Entries of our pattern that no writer made stay: a link (never followed) and a folder.
    const auto outside = env_.Home() / "outside";
    support::WriteFileBytes(outside, "mine");
    std::filesystem::create_symlink(outside, folder / ".X.TXT.kit-2");
    std::filesystem::create_directory(folder / ".X.TXT.kit-3");
    EXPECT_TRUE(platform::WriteFileAtomically(folder / "X.TXT", "new"));
    EXPECT_EQ(support::ReadFileBytes(folder / "X.TXT"), "new");
    EXPECT_EQ(support::ReadFileBytes(outside), "mine");
    const std::set<std::string> after = {".X.TXT.kit-2", ".X.TXT.kit-3", ".Y.txt.kit-1", "X.TXT"};
    EXPECT_EQ(Names(folder), after);

    // A writer still at work keeps its temporary while another write of the file goes by.
    platform::AtomicFileWriter working(folder / "X.TXT");
    ASSERT_TRUE(working.Open());
    ASSERT_TRUE(working.Write("last"));
    EXPECT_TRUE(platform::WriteFileAtomically(folder / "X.TXT", "between"));
    EXPECT_EQ(support::ReadFileBytes(folder / "X.TXT"), "between");
    ASSERT_TRUE(working.Commit());
    EXPECT_EQ(support::ReadFileBytes(folder / "X.TXT"), "last");
    EXPECT_EQ(Names(folder), after);
}

TEST_F(AtomicFileTest, ALongNameStillFindsRoomForItsTemporary) {
    const auto path = env_.Home() / std::string(250, 'n');
    EXPECT_TRUE(platform::WriteFileAtomically(path, "long"));
    EXPECT_EQ(support::ReadFileBytes(path), "long");
    EXPECT_EQ(EntriesIn(env_.Home()), 2);
}
