#include "platform/instance_lock.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using platform::InstanceLock;

class InstanceLockTest : public testsupport::IsolatedTest {};

TEST_F(InstanceLockTest, SecondCopyIsRefusedUntilFirstEnds) {
    auto first = InstanceLock::Acquire("desk");
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceLock::Acquire("desk"));
    EXPECT_TRUE(InstanceLock::Acquire("other"));
    first.reset();
    EXPECT_TRUE(InstanceLock::Acquire("desk"));
}

TEST_F(InstanceLockTest, StaleLockFileDoesNotBlock) {
    testsupport::WriteFileBytes(env_.Runtime() / "desk.lock", "left over");
    EXPECT_TRUE(InstanceLock::Acquire("desk"));
}

TEST(InstanceLockName, DependsOnPathOnly) {
    EXPECT_EQ(InstanceLock::NameForPath("u", "/a/b"), InstanceLock::NameForPath("u", "/a/b"));
    EXPECT_NE(InstanceLock::NameForPath("u", "/a/b"), InstanceLock::NameForPath("u", "/a/c"));
    EXPECT_EQ(InstanceLock::NameForPath("u", "/x/y/z").find('/'), std::string::npos);
}

// Without a runtime folder the locks live in a folder of the user's own in the temporary
// folder, not in the temporary folder itself where another user could hold them.
TEST_F(InstanceLockTest, WithoutRuntimeFolderTheLocksAreInAFolderOfTheUsersOwn) {
    const std::filesystem::path tmp = env_.Root() / "tmp";
    std::filesystem::create_directories(tmp);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const std::filesystem::path own = tmp / ("orvandel-" + std::to_string(::getuid()));
    // Another user's lock at the old place holds nothing back.
    testsupport::WriteFileBytes(tmp / "desk.lock", "someone else's");
    auto first = InstanceLock::Acquire("desk");
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceLock::Acquire("desk"));
    struct stat st {};
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(own / "desk.lock"));
    first.reset();

    // A folder of that name that others may write is not trusted: the lock guards nothing
    // then, but the program still starts.
    ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
    auto loose = InstanceLock::Acquire("desk");
    EXPECT_TRUE(loose);
    EXPECT_TRUE(InstanceLock::Acquire("desk"));
    ::unsetenv("TMPDIR");
    ::setenv("XDG_RUNTIME_DIR", env_.Runtime().c_str(), 1);
}
