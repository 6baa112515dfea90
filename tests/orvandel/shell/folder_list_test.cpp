/*
 * Checks the path functions beneath the folder chooser: listing a folder as its path from the root
 * followed by its sub-folders, tidying a path, finding the nearest folder that exists and
 * resolving typed text. The listing and nearest-folder tests use real folders, the others only
 * text.
 */
#include "shell/folder_list.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

using orvandel::FolderListEntries;

class FolderListTest : public support::IsolatedTest {};

TEST_F(FolderListTest, PathFromRootThenSortedSubfolders) {
    const auto base = env_.Home() / "base";
    for (const char* d : {"beta", "Alpha", "gamma"}) std::filesystem::create_directories(base / d);
    support::WriteFileBytes(base / "file.txt", "not a folder");
    const auto entries = FolderListEntries(base.string() + "/");
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(entries.front().path, "/");
    // Entries are counted from the end because the number of path lines depends on how deep the
    // test's home lies. The last four are the base folder and its three sub-folders.
    const std::size_t n = entries.size();
    EXPECT_EQ(entries[n - 4].path, base.string());
    EXPECT_TRUE(entries[n - 4].onPath);
    EXPECT_EQ(entries[n - 3].name, "Alpha");
    EXPECT_EQ(entries[n - 2].name, "beta");
    EXPECT_EQ(entries[n - 1].name, "gamma");
    EXPECT_FALSE(entries[n - 1].onPath);
    EXPECT_EQ(entries[n - 1].depth, entries[n - 4].depth + 1);
}

TEST_F(FolderListTest, RootAndVanishedFolders) {
    EXPECT_EQ(FolderListEntries("/").front().path, "/");
    EXPECT_EQ(orvandel::NormaliseFolder("/a/b/../c//"), "/a/c");
    // Two levels are missing here, so the search has to climb twice, from "deeper" past "gone" to
    // the home folder.
    EXPECT_EQ(orvandel::NearestExistingFolder((env_.Home() / "gone" / "deeper").string()),
              env_.Home().string());
}

TEST(ResolveTypedFolder, MakesTypedTextAnAbsoluteFolder) {
    const struct { const char* typed; const char* path; } cases[] = {
        {"/srv/mail", "/srv/mail"},
        {"/srv/mail/", "/srv/mail"},          // a trailing separator names the same folder
        {"/srv//mail/../post", "/srv/post"},
        {"inbox", "/open/here/inbox"},        // relative to the folder open in the list
        {"../there", "/open/there"},
        {"~", "/home/pat"},
        {"~/Mail/Orders", "/home/pat/Mail/Orders"},
        {"~pat", "/open/here/~pat"},          // another user's home is not looked up
        {"/srv/mail\n", "/srv/mail"},         // a pasted line's end
        {"/srv/my folder ", "/srv/my folder "},  // blanks may belong to a name
        {"", "/open/here"},
        {"/", "/"},
    };
    // The open folder and the home are passed in, so none of these paths has to exist. "../there"
    // is joined to "/open/here" and then shortened to "/open/there".
    for (const auto& c : cases)
        EXPECT_EQ(orvandel::ResolveTypedFolder(c.typed, "/open/here", "/home/pat"), c.path) << c.typed;
}
