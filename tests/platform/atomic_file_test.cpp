#include "platform/atomic_file.h"

#include "support/temp_home.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

class AtomicFileTest : public testsupport::IsolatedTest {};

TEST_F(AtomicFileTest, ReplacesContentsAndKeepsMode) {
    const auto path = env_.Home() / "f.txt";
    testsupport::WriteFileBytes(path, "old contents that are longer");
    ::chmod(path.c_str(), 0600);
    EXPECT_FALSE(platform::WriteFileAtomically(path, "new"));
    EXPECT_EQ(testsupport::ReadFileBytes(path), "new");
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
    EXPECT_TRUE(platform::WriteFileAtomically(path, "lost"));
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(env_.Home())) ++entries;
    EXPECT_EQ(entries, 2);  // .config and taken
    EXPECT_TRUE(platform::WriteFileAtomically(env_.Home() / "missing" / "f", "x"));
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
    testsupport::WriteFileBytes(path, "old program");
    ::chmod(path.c_str(), 0600);
    platform::AtomicFileWriter out(path, 0755);
    ASSERT_FALSE(out.Open());
    ASSERT_FALSE(out.Write("head"));
    ASSERT_FALSE(out.Write("----tail"));
    ASSERT_FALSE(out.WriteAt(4, "mid!"));
    ASSERT_FALSE(out.Write("+"));   // appends after the end, not after the piece written at 4
    // Until the commit the old file stands as it was.
    EXPECT_EQ(testsupport::ReadFileBytes(path), "old program");
    ASSERT_FALSE(out.Commit());
    EXPECT_EQ(testsupport::ReadFileBytes(path), "headmid!tail+");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(EntriesIn(env_.Home()), 2);  // .config and prog
}

TEST_F(AtomicFileTest, EveryFailureNamesItsStepAndLeavesNothingBehind) {
    using Step = platform::AtomicFileWriter::Step;
    const auto path = env_.Home() / "out";
    testsupport::WriteFileBytes(path, "previous");
    {
        // Given up half-way (an exception on the way): the old file stays.
        platform::AtomicFileWriter out(path);
        ASSERT_FALSE(out.Open());
        ASSERT_FALSE(out.Write("half"));
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), "previous");
    EXPECT_EQ(EntriesIn(env_.Home()), 2);
    {
        platform::AtomicFileWriter out(path);
        ASSERT_FALSE(out.Open());
        testsupport::FileSizeLimit limit(100);
        EXPECT_TRUE(out.Write(std::string(1000, 'x')));
        EXPECT_EQ(out.FailedStep(), Step::Write);
        EXPECT_TRUE(out.Commit());   // nothing left to commit
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), "previous");
    EXPECT_EQ(EntriesIn(env_.Home()), 2);
    {
        platform::AtomicFileWriter out(env_.Home() / "missing" / "f");
        EXPECT_TRUE(out.Open());
        EXPECT_EQ(out.FailedStep(), Step::Create);
    }
    {
        const auto taken = env_.Home() / "taken";
        std::filesystem::create_directories(taken / "inside");
        platform::AtomicFileWriter out(taken);
        ASSERT_FALSE(out.Open());
        ASSERT_FALSE(out.Write("x"));
        EXPECT_TRUE(out.Commit());
        EXPECT_EQ(out.FailedStep(), Step::Rename);
        EXPECT_TRUE(std::filesystem::is_directory(taken / "inside"));
    }
    EXPECT_EQ(EntriesIn(env_.Home()), 3);  // .config, out and taken
}
