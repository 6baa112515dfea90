/*
 * Tests how a portable file's runtime is chosen, packed and unpacked into a cache folder. The
 * first tests check plain rules: which libraries are bundled, which paths are accepted and where
 * the cache lies. The fixture then builds a small portable file on disk, and its tests run Ensure,
 * which reads the layout from that file and unpacks it under root_. They damage the file, the
 * cache or the unpacked copy between calls, and ExpectWhole compares the result with files_, the
 * same list the runtime was packed from.
 */
#include "portable/runtime_cache.h"
#include "portable/runtime_layout.h"
#include "portable/runtime_writer.h"
#include "portable/system_libraries.h"

#include "platform/file_io.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

TEST(SystemLibraries, LeavesWhatEveryDesktopHasAndMustMatchIt) {
    // Names must be matched whole, not by prefix: libxcb-randr.so.0 is left while
    // libxcb-icccm.so.4 is bundled.
    const struct { const char* soname; bool left; } cases[] = {
        {"libc.so.6", true}, {"libm.so.6", true}, {"ld-linux-x86-64.so.2", true},
        {"libGL.so.1", true}, {"libEGL.so.1", true}, {"libGLX.so.0", true}, {"libOpenGL.so.0", true},
        {"libX11.so.6", true}, {"libX11-xcb.so.1", true}, {"libSM.so.6", true},
        {"libxcb.so.1", true}, {"libxcb-randr.so.0", true}, {"libxcb-xkb.so.1", true},
        {"libwayland-client.so.0", true}, {"libfontconfig.so.1", true}, {"libfreetype.so.6", true},
        {"libdbus-1.so.3", true}, {"libglib-2.0.so.0", true}, {"libgobject-2.0.so.0", true},
        // What a desktop without Qt may lack travels with the runtime.
        {"libQt6Core.so.6", false}, {"libstdc++.so.6", false}, {"libgcc_s.so.1", false},
        {"libicuuc.so.72", false}, {"libxkbcommon.so.0", false}, {"libxcb-icccm.so.4", false},
        {"libxcb-render-util.so.0", false}, {"libxcb-util.so.1", false}, {"libharfbuzz.so.0", false},
        {"libcrypto.so.3", false}, {"libcairo.so.2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(portable::IsLeftToTheSystem(c.soname), c.left) << c.soname;
}

TEST(SystemLibraries, WhatALeftLibraryNeedsIsLeftToo) {
    // libpng comes with FreeType on every desktop, so Qt's own need of it travels not.
    const std::vector<std::string> closure{"libQt6Gui.so.6", "libpng16.so.16", "libfreetype.so.6",
                                           "libharfbuzz.so.0", "libgraphite2.so.3"};
    // FreeType is left, so the libpng it needs is left as well, although libQt6Gui needs libpng
    // too. The rule runs one way only: HarfBuzz needs FreeType and is still bundled. Libraries
    // without an entry here, such as libgraphite2, count as needing nothing.
    const std::map<std::string, std::vector<std::string>> needs{
        {"libQt6Gui.so.6", {"libpng16.so.16", "libfreetype.so.6", "libharfbuzz.so.0", "libgraphite2.so.3"}},
        {"libfreetype.so.6", {"libpng16.so.16"}},
        {"libharfbuzz.so.0", {"libfreetype.so.6", "libgraphite2.so.3"}},
    };
    const portable::BundleChoice choice = portable::ChooseBundle(closure, needs);
    // Both lists keep the order of the closure, so the comparison is by position.
    EXPECT_EQ(choice.bundled, (std::vector<std::string>{"libQt6Gui.so.6", "libharfbuzz.so.0", "libgraphite2.so.3"}));
    EXPECT_EQ(choice.left, (std::vector<std::string>{"libpng16.so.16", "libfreetype.so.6"}));
}

TEST(RuntimeLayout, OnlyPlainPathsInsideTheFolder) {
    // A plain path is relative, and no part between slashes is empty, "." or "..". That is why
    // "a//b" and "a/" fail. A space or a backslash fails too, while "+" must pass for libstdc++.
    const struct { const char* path; bool plain; } cases[] = {
        {"bin/unlocker", true}, {"lib/libstdc++.so.6", true}, {"plugins/platforms/libqxcb.so", true},
        {"../x", false}, {"/etc/passwd", false}, {"a//b", false}, {"a/./b", false}, {"a/", false},
        {"", false}, {"a b", false}, {"a\\b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(portable::IsPlainRuntimePath(c.path), c.plain) << c.path;
}

TEST(RuntimeCacheRoot, FromTheEnvironment) {
    // An absolute xdg wins over home. An empty or relative one counts as unset, and with no usable
    // home either there is no root at all.
    const struct { const char* xdg; const char* home; const char* root; } cases[] = {
        {"/c", "/h", "/c/orvandel-kit"},
        {nullptr, "/h", "/h/.cache/orvandel-kit"},
        {"relative", "/h", "/h/.cache/orvandel-kit"},   // not absolute: ignored
        {"", "/h", "/h/.cache/orvandel-kit"},
        {nullptr, nullptr, nullptr},
        {nullptr, "", nullptr},
    };
    for (const auto& c : cases) {
        const auto root = portable::RuntimeCacheRoot(c.xdg, c.home);
        // Streaming a null char pointer is undefined, so unset values are printed as "-".
        ASSERT_EQ(root.Ok(), c.root != nullptr) << (c.xdg ? c.xdg : "-") << ' ' << (c.home ? c.home : "-");
        if (c.root) EXPECT_EQ(*root, fs::path(c.root));
        else EXPECT_NE(root.GetError().what.find("no home folder"), std::string::npos);
    }
}

// A portable file: a bare ELF header standing for the launcher, then a runtime of three
// files (one empty), then some payload bytes.
class RuntimeCacheTest : public testsupport::IsolatedTest {
public:
    void SetUp() override {
        // The sizes are 300003, 11 and 0 bytes, which DamagedCopyIsUnpackedAgain repeats as
        // numbers: change them together.
        files_ = {{"bin/unlocker", 0755, {}, std::string(300000, 'u') + "end"},
                  {"lib/libfoo.so.1", 0644, {}, "foo library"},
                  {"plugins/platforms/empty.so", 0644, {}, ""}};
        auto block = portable::PackRuntime(files_, {3, 0});
        ASSERT_TRUE(block) << block.GetError().Describe();
        std::string elf(64, '\0');
        // The literal is split after \x7f because "E" is a hex digit and would be read as part of
        // the escape.
        elf.replace(0, 6, "\x7f" "ELF\x02\x01");
        // With all other header fields zero, the header size puts the end of the ELF part at byte
        // 64, where the packed block begins.
        elf[52] = 64;   // e_ehsize
        file_ = env_.Root() / "unlocker-portable";
        WriteFileBytes(file_, elf + *block + "PAYLOAD");
        // Neither this folder nor its parent is made here, so the first Ensure has to create both.
        root_ = env_.Root() / "cache" / "orvandel-kit";
    }

    // Opens and reads the file anew on each call, so a test can rewrite file_ and call again. An
    // error from the layout or from the unpacking comes back through the same Result.
    platform::Result<fs::path> Ensure() {
        const platform::UniqueFd fd = platform::OpenFd(file_, O_RDONLY);
        const auto layout = portable::ReadRuntimeLayout(fd.Get(), fs::file_size(file_));
        if (!layout) return layout.GetError();
        return portable::EnsureRuntime(fd.Get(), *layout, root_);
    }

    // Checks content and exact permission bits, then that the cache holds two entries and no more.
    // A leftover unpacking folder therefore fails every test that ends here.
    void ExpectWhole(const fs::path& folder) {
        for (const auto& f : files_) {
            EXPECT_EQ(ReadFileBytes(folder / f.path), f.content) << f.path;
            EXPECT_EQ(fs::status(folder / f.path).permissions() & fs::perms::all, fs::perms(f.mode)) << f.path;
        }
        // Nothing but the runtime's folder and its lock.
        std::vector<std::string> entries;
        for (const auto& e : fs::directory_iterator(root_)) entries.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted; the lock's leading dot puts it
        // before the folder.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"." + folder.filename().string() + ".lock",
                                                     folder.filename().string()}));
    }

protected:
    std::vector<portable::RuntimeSource> files_;
    fs::path file_, root_;
};

TEST_F(RuntimeCacheTest, UnpacksOnceThenUsesTheCopy) {
    const auto folder = Ensure();
    ASSERT_TRUE(folder) << folder.GetError().Describe();
    EXPECT_EQ(folder->parent_path(), root_);
    EXPECT_EQ(folder->filename().string().size(), 32u);
    ExpectWhole(*folder);
    struct stat before {};
    ::stat((*folder / "bin/unlocker").c_str(), &before);
    const auto again = Ensure();
    ASSERT_TRUE(again);
    struct stat after {};
    ::stat((*again / "bin/unlocker").c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);   // not unpacked anew
}

TEST_F(RuntimeCacheTest, DamagedCopyIsUnpackedAgain) {
    // Each kind of damage shows in a file's presence, type or size, for example 300003 bytes cut
    // to 1000.
    const struct { const char* name; std::function<void(const fs::path&)> damage; } cases[] = {
        {"file missing", [](const fs::path& f) { fs::remove(f / "lib/libfoo.so.1"); }},
        {"file shorter", [](const fs::path& f) { fs::resize_file(f / "bin/unlocker", 1000); }},
        {"empty file grown", [](const fs::path& f) { WriteFileBytes(f / "plugins/platforms/empty.so", "x"); }},
        {"folder in a file's place", [](const fs::path& f) {
             fs::remove(f / "lib/libfoo.so.1");
             // Something does exist at the path now, so a test of existence alone would not
             // notice, and unpacking must get the folder out of the way.
             fs::create_directory(f / "lib/libfoo.so.1");
         }},
    };
    for (const auto& c : cases) {
        // Unpacks in the first round; later rounds start from the copy that the round before
        // restored and checked.
        const auto folder = Ensure();
        ASSERT_TRUE(folder) << c.name;
        c.damage(*folder);
        // Asked directly as well, so that a failure shows whether the check or the unpacking went
        // wrong.
        EXPECT_FALSE(portable::IsCompleteRuntime(*folder, {{"bin/unlocker", 300003, 0755},
                                                          {"lib/libfoo.so.1", 11, 0644},
                                                          {"plugins/platforms/empty.so", 0, 0644}}))
            << c.name;
        const auto again = Ensure();
        ASSERT_TRUE(again) << c.name << ": " << again.GetError().Describe();
        ExpectWhole(*again);
    }
}

TEST_F(RuntimeCacheTest, WhatAKilledLauncherLeftIsRemoved) {
    const auto folder = Ensure();
    ASSERT_TRUE(folder);
    // The folder's name is known only after a first run, so the test unpacks once, deletes the
    // result and plants a half-done folder under that name.
    const std::string name = folder->filename().string();
    fs::remove_all(*folder);
    fs::create_directories(root_ / ("." + name + ".new-4242") / "lib");
    WriteFileBytes(root_ / ("." + name + ".new-4242") / "lib" / "libfoo.so.1", "half");
    ASSERT_TRUE(Ensure());
    // Uses the path from the first run: the same portable file must lead to the same folder name
    // again.
    ExpectWhole(*folder);
}

TEST_F(RuntimeCacheTest, DamagedRuntimeLeavesNothing) {
    std::string bytes = ReadFileBytes(file_);
    // Flips one bit 20 bytes before the 7 bytes of "PAYLOAD"; the file's length stays the same, so
    // only the content can give it away.
    bytes[bytes.size() - 7 - 20] ^= 0x40;   // inside the archive, before the payload
    WriteFileBytes(file_, bytes);
    const auto folder = Ensure();
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.GetError().reason, std::errc::illegal_byte_sequence);
    // The lock file may stay, but neither a finished nor a partial folder may.
    for (const auto& e : fs::directory_iterator(root_))
        EXPECT_EQ(e.path().extension(), ".lock") << e.path();
}

TEST_F(RuntimeCacheTest, CacheThatCannotBeMadeIsNamed) {
    WriteFileBytes(env_.Root() / "cache", "a file where the cache folder should be");
    const auto folder = Ensure();
    ASSERT_FALSE(folder);
    // The error names the cache root that was asked for, not the parent that is in the way.
    EXPECT_EQ(folder.GetError().file, root_);
    EXPECT_EQ(folder.GetError().reason, std::errc::not_a_directory);
}

TEST_F(RuntimeCacheTest, PlainUnlockerHasNoRuntime) {
    // The length 6 is given so that exactly the identifying bytes are taken; the zeros after them
    // hold no runtime.
    WriteFileBytes(file_, std::string("\x7f" "ELF\x02\x01", 6) + std::string(200, '\0'));
    const auto folder = Ensure();
    ASSERT_FALSE(folder);
    // A different reason from that of a damaged runtime, so a caller can tell the two apart.
    EXPECT_EQ(folder.GetError().reason, std::errc::no_such_file_or_directory);
}

TEST_F(RuntimeCacheTest, TwoAtOnceUnpackOnce) {
    // Both start on an empty cache; one unpacks while the other waits, and both end with
    // the same whole runtime.
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        // _exit ends the child here without destructors or exit handlers, which would otherwise
        // run the parent's cleanup a second time.
        if (child == 0) ::_exit(Ensure() ? 0 : 1);
    }
    for (const pid_t child : children) {
        int status = 0;
        // Both children are collected before the parent looks at the cache, so neither can still
        // be writing.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto folder = Ensure();
    ASSERT_TRUE(folder);
    ExpectWhole(*folder);
}

}  // namespace
