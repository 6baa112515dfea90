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
