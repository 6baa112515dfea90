#include "platform/instance_lock.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

using platform::InstanceLock;

class InstanceLockTest : public support::IsolatedTest {};

TEST_F(InstanceLockTest, SecondCopyIsRefusedUntilFirstEnds) {
    auto first = InstanceLock::Acquire("desk");
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceLock::Acquire("desk"));
    EXPECT_TRUE(InstanceLock::Acquire("other"));
    first.reset();
    EXPECT_TRUE(InstanceLock::Acquire("desk"));
}

TEST_F(InstanceLockTest, StaleLockFileDoesNotBlock) {
    support::WriteFileBytes(env_.Runtime() / "desk.lock", "left over");
    EXPECT_TRUE(InstanceLock::Acquire("desk"));
}

TEST(InstanceLockName, DependsOnPathOnly) {
    EXPECT_EQ(InstanceLock::NameForPath("u", "/a/b"), InstanceLock::NameForPath("u", "/a/b"));
    EXPECT_NE(InstanceLock::NameForPath("u", "/a/b"), InstanceLock::NameForPath("u", "/a/c"));
    EXPECT_EQ(InstanceLock::NameForPath("u", "/x/y/z").find('/'), std::string::npos);
}
