/*
 * Packs small products into unlocker files, runs InstallProduct on them and compares the result,
 * the boxes shown and the tree on disk with what is expected. The fixture's interface answers from
 * preset fields, and its system can cut writes short, report little free space or merely note
 * program starts. Both objects live through a whole test, so a loop resets what an earlier round
 * left in them, along with the folder. Many failing cases also check that nothing new stays behind
 * and that an opened progress display was closed. The last test calls the name mapping directly.
 */
#include "payload/infile.h"
#include "shell/install.h"
#include "shell/install_manifest.h"
#include "payload/item_name.h"

#include "platform/dos_time.h"

#include "support/payload_builder.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "install_fixture.h"

using namespace installtest;

namespace {

// The started program runs on its own; its output comes when it comes.
bool WaitForFile(const fs::path& path) {
    // Waits at most 500 times 10 ms, about five seconds. The size must be above zero because a
    // shell creates the target of a redirection before the command has written to it.
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(path) && fs::file_size(path) > 0) return true;
        ::usleep(10000);
    }
    return false;
}

std::time_t ModTime(const fs::path& p) {
    // Zeroed first, so a path that cannot be examined gives the time 0.
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mtime;
}

TEST_F(InstallTest, InstallsTheWholeTreeWithItsBytesAndDates) {
    std::string big(5000, '\0');
    // As 7 is odd, each run of 256 bytes contains every byte value once, zero and line ends
    // included. A copy that treated the data as text would show.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    // A second date, so that one stamp applied to the whole tree would be noticed. DOS times count
    // in steps of two seconds, which is why the seconds are even.
    const std::uint32_t other = support::DosStamp(1999, 12, 31, 23, 59, 58);
    const PayloadSpec plan = Product({
        {false, "PROGRAM", "#!/bin/sh\necho hi\n", kStamp},
        {true, "\\SUB", "", kStamp},
        {false, "SUB\\DATA.TXT", "data", other},
        {true, "\\SUB\\DEEP", "", kStamp},
        {false, "\\SUB\\DEEP\\X.BIN", big, kStamp},
        {false, "EMPTY", "", kStamp},
    });
    const auto result = Install(plan);
    ASSERT_TRUE(result.success);
    EXPECT_TRUE(ui_.boxes.empty());
    // The path to check is that of the first item, the product's main file.
    EXPECT_EQ(result.checkPath, (here_ / "PROGRAM").string());
    EXPECT_EQ(Entries(here_), (std::vector<std::string> {"EMPTY", "PROGRAM", "SUB", "SUB/DATA.TXT",
                                                         "SUB/DEEP", "SUB/DEEP/X.BIN"}));
    EXPECT_EQ(support::ReadFileBytes(here_ / "PROGRAM"), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(support::ReadFileBytes(here_ / "SUB/DATA.TXT"), "data");
    EXPECT_EQ(support::ReadFileBytes(here_ / "SUB/DEEP/X.BIN"), big);
    EXPECT_EQ(fs::file_size(here_ / "EMPTY"), 0u);
    EXPECT_EQ(ModTime(here_ / "PROGRAM"), platform::FromDosTimeStamp(kStamp));
    EXPECT_EQ(ModTime(here_ / "SUB/DATA.TXT"), platform::FromDosTimeStamp(other));
    // Looks at the seconds without going through FromDosTimeStamp, so a mistake shared by the
    // installer and that function would still be seen here.
    EXPECT_EQ(ModTime(here_ / "SUB/DATA.TXT") % 60, 58);
    // A script or an ELF program is installed executable; data is not.
    EXPECT_NE(fs::status(here_ / "PROGRAM").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::status(here_ / "SUB/DATA.TXT").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(ui_.opened, 1);
    EXPECT_EQ(ui_.closed, 1);
    // The last progress report must reach the full size, which is the sum of the data lengths;
    // folders and the empty file add nothing to it.
    EXPECT_EQ(ui_.written, plan.installSize);
    EXPECT_EQ(ui_.total, plan.installSize);
}

// Items may go back and forth between folders, and a file may span many copy buffers; every
// byte still lands in its own place and the checksum still holds.
TEST_F(InstallTest, ItemsGoingBackAndForthBetweenFolders) {
    // Two full buffers and a rest of three bytes, so both the full and the partial copy step are
    // needed.
    std::string big(2 * unlocker::kCopyBufferSize + 3, '\0');
    // The first term repeats every 256 bytes, so blocks of 4096 would look alike and could change
    // places unnoticed. The second term shifts each block: byte 0 is 0, byte 4096 is 1.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 13 + i / 4096);
    PayloadSpec plan = Product({
        {true, "\\A", "", kStamp}, {true, "\\B", "", kStamp}, {false, "A\\1", "a1", kStamp},
        {false, "B\\1", "b1", kStamp}, {true, "\\A\\DEEP", "", kStamp},
        {false, "A\\DEEP\\BIG", big, kStamp}, {false, "A\\2", "a2", kStamp},
        {false, "TOP", "top", kStamp}, {false, "A\\DEEP\\3", "d3", kStamp},
    });
    // The checksum is compared over the product as it was read, so the changes of folder must not
    // skip or repeat any of the data.
    plan.checksum = true;
    ASSERT_TRUE(Install(plan).success);
    EXPECT_TRUE(ui_.boxes.empty());
    EXPECT_EQ(Entries(here_), (std::vector<std::string> {"A", "A/1", "A/2", "A/DEEP", "A/DEEP/3",
                                                         "A/DEEP/BIG", "B", "B/1", "TOP"}));
    const struct { const char* path; std::string bytes; } files[] = {
        {"A/1", "a1"}, {"B/1", "b1"}, {"A/DEEP/BIG", big}, {"A/2", "a2"}, {"TOP", "top"}, {"A/DEEP/3", "d3"},
    };
    for (const auto& f : files) EXPECT_EQ(support::ReadFileBytes(here_ / f.path), f.bytes) << f.path;
    EXPECT_EQ(ui_.written, plan.installSize);
}

// When the first item and what stands under its name are of the same kind, both files or both
// folders, the product counts as already unlocked. When the kinds differ, it is a foreign item in
// the way, and the box says so. Neither case overwrites anything.
TEST_F(InstallTest, FirstItemThereAlreadyWritesNothing) {
    const std::string dup = "but an item with that name already exists.\n"
                            "Please move the unlocker to another folder, then try again.";
    // The @ stands for the full path, which is known only once the fixture exists and is put in
    // below.
    const struct Case {
        bool folderItem;
        bool existingFolder;
        std::string caption, text;
    } cases[] = {
        {false, false, "Unlocker Message", "Tide Table has already been unlocked!\nIt can be found in @"},
        {true, true, "Unlocker Message", "Tide Table has already been unlocked!\nIt can be found in @"},
        {true, false, "Duplicate item found", "The unlocker needs to create a folder named @,\n" + dup},
        {false, true, "Duplicate item found", "The unlocker needs to create @,\n" + dup},
    };
    for (const Case& c : cases) {
        Fresh();
        if (c.existingFolder) fs::create_directory(here_ / "TIDES");
        else support::WriteFileBytes(here_ / "TIDES", "old");
        ui_ = RecordingUi();
        const auto result = Install(Product({{c.folderItem, c.folderItem ? "\\TIDES" : "TIDES",
                                              c.folderItem ? "" : "new", kStamp},
                                             {false, "MORE", "more", kStamp}}));
        EXPECT_FALSE(result.success);
        // Only the product found in place means there is nothing to be sorry about.
        EXPECT_EQ(result.alreadyUnlocked, c.caption == "Unlocker Message") << c.text;
        ASSERT_EQ(ui_.boxes.size(), 1u);
        std::string text = c.text;
        text.replace(text.find('@'), 1, (here_ / "TIDES").string());
        EXPECT_EQ(ui_.boxes[0].text, text);
        EXPECT_EQ(ui_.boxes[0].caption, c.caption);
        EXPECT_EQ(ui_.boxes[0].icon, BoxIcon::Information);
        EXPECT_TRUE(ui_.boxes[0].owned);
        // One entry means that the second item, MORE, was not installed either.
        EXPECT_EQ(Entries(here_), std::vector<std::string> {"TIDES"});
        EXPECT_EQ(ui_.opened, ui_.closed);
    }
}

// A later item is treated differently from the first one: a file may replace a file after the Yes
// that the fixture's interface gives by default, but a folder that is already there ends the
// installation.
TEST_F(InstallTest, LaterFileIsOverwrittenLaterFolderFails) {
    support::WriteFileBytes(here_ / "NOTES.TXT", "an older and longer text");
    auto result = Install(Product({{false, "MAIN", "m", kStamp}, {false, "NOTES.TXT", "new", kStamp}}));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(support::ReadFileBytes(here_ / "NOTES.TXT"), "new");

    Fresh();
    fs::create_directories(here_ / "DOCS");
    result = Install(Product({{false, "MAIN", "m", kStamp}, {true, "\\DOCS", "", kStamp},
                              {false, "DOCS\\A", "a", kStamp}}));
    EXPECT_FALSE(result.success);
    // The interface was not reset after the first installation, so a count of one also shows that
    // the first one raised no box.
    ASSERT_EQ(ui_.boxes.size(), 1u);
    // The name appears as the payload spells it, leading backslash included, not as a path on this
    // system.
    EXPECT_EQ(ui_.boxes[0].text, "Unlocker Error. Cannot create \\DOCS.");
    EXPECT_EQ(ui_.boxes[0].caption, "Unlocker Message");
    EXPECT_EQ(ui_.boxes[0].icon, BoxIcon::Exclamation);
    EXPECT_FALSE(fs::exists(here_ / "DOCS/A"));
    EXPECT_EQ(ui_.opened, ui_.closed);
}

// A later item whose name is taken by a file gets a new file renamed over that name: the old
// file's data is never written into, so a hard link to a file outside is not a way out.
// What is no plain file is not replaced.
TEST_F(InstallTest, LaterFileReplacesWhatStandsThereWithoutWritingIntoIt) {
    const fs::path outside = env_.Root() / "outside.txt";
    const struct Case {
        const char* what;
        // Plain function pointers, so the lambdas cannot capture; the outside file is therefore
        // passed in.
        void (*make)(const fs::path& at, const fs::path& outside);
        bool success;
    } cases[] = {
        {"plain file", [](const fs::path& at, const fs::path&) {
             support::WriteFileBytes(at, "an older and longer text");
         }, true},
        {"hard link to a file outside", [](const fs::path& at, const fs::path& out) {
             // Both names now refer to the same data. Opening NOTES.TXT and writing into it would
             // change outside.txt as well; renaming a new file over the name only drops this link.
             fs::create_hard_link(out, at);
         }, true},
        {"symbolic link to a file outside", [](const fs::path& at, const fs::path& out) {
             fs::create_symlink(out, at);
         }, false},
        {"FIFO", [](const fs::path& at, const fs::path&) {
             // In a lambda the assertion leaves just the lambda, not the test. A FIFO is a good
             // case because opening one for writing can block until somebody reads from it.
             ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
         }, false},
    };
    for (const Case& c : cases) {
        Fresh();
        ui_ = RecordingUi();
        // Written anew in each round, so the comparison after the installation does not depend on
        // earlier rounds.
        support::WriteFileBytes(outside, "the customer's own");
        c.make(here_ / "NOTES.TXT", outside);
        const auto result = Install(Product({{false, "MAIN", "m", kStamp},
                                             {false, "NOTES.TXT", "new", kStamp}}));
        EXPECT_EQ(result.success, c.success) << c.what;
        EXPECT_EQ(support::ReadFileBytes(outside), "the customer's own") << c.what;
        if (c.success) {
            EXPECT_TRUE(ui_.boxes.empty()) << c.what;
            EXPECT_EQ(support::ReadFileBytes(here_ / "NOTES.TXT"), "new") << c.what;
            EXPECT_EQ(ModTime(here_ / "NOTES.TXT"), platform::FromDosTimeStamp(kStamp)) << c.what;
            // The exact list also rules out a temporary file left beside the new one.
            EXPECT_EQ(Entries(here_), (std::vector<std::string> {"MAIN", "NOTES.TXT"})) << c.what;
        } else {
            ASSERT_EQ(ui_.boxes.size(), 1u) << c.what;
            EXPECT_EQ(ui_.boxes[0].text, "Unlocker Error. Cannot create NOTES.TXT.") << c.what;
            // MAIN had its turn before the refusal, so its absence shows that it was taken away
            // again.
            EXPECT_EQ(Entries(here_), (std::vector<std::string> {"NOTES.TXT"})) << c.what;
        }
    }
}

// A replacement that cannot be written whole, or whose data ends early, leaves the old
// file as it was and no temporary beside it.
TEST_F(InstallTest, FailedReplacementLeavesTheOldFile) {
    const std::string big(6000, 'x');
    // In the first case one byte goes to MAIN and 3000 of BIG's 6000 are written before the disk
    // is full. In the second the writes pass, but the file lacks its last three bytes, which
    // belong to BIG as the last item.
    const struct { const char* what; std::int64_t budget; std::uint32_t cutTail; } cases[] = {
        {"disk full", 1 + 3000, 0},
        {"data cut short", -1, 3},
    };
    for (const auto& c : cases) {
        Fresh();
        ui_ = RecordingUi();
        support::WriteFileBytes(here_ / "BIG", "the old one");
        // Set in each round, because the system object keeps what the last one left of its budget;
        // -1 removes the limit.
        system_.writeBudget = c.budget;
        PayloadSpec plan = Product({{false, "MAIN", "m", kStamp}, {false, "BIG", big, kStamp}});
        plan.cutTail = c.cutTail;
        EXPECT_FALSE(Install(plan).success) << c.what;
        EXPECT_EQ(support::ReadFileBytes(here_ / "BIG"), "the old one") << c.what;
        // Temporaries carry this mark in their names; finding it in the listing would mean that
        // one was not cleaned up.
        for (const auto& e : Entries(here_)) EXPECT_EQ(e.find(".kit-"), std::string::npos) << c.what << ": " << e;
    }
}

// The free space has to be larger than installSize, not equal to it: with a product of 10 bytes,
// 10 free bytes are refused and 11 are enough.
TEST_F(InstallTest, FreeSpaceMustExceedTheProductsSize) {
    const PayloadSpec plan = Product({{false, "MAIN", "0123456789", kStamp}});
    system_.freeSpace = 10;  // exactly what the product needs: too little
    auto result = Install(plan);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(ui_.boxes.empty());  // cancelled: no message of the installer's
    // With no answers prepared, the chooser returns nothing, as if cancelled. That ends the
    // installation after asking once.
    EXPECT_EQ(ui_.saveTitles,
              std::vector<std::string> {"Output drive full or read-only. Please choose another drive"});
    EXPECT_FALSE(fs::exists(here_ / "MAIN"));

    ui_ = RecordingUi();
    system_.freeSpace = 11;
    result = Install(plan);
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(ui_.saveTitles.empty());
    EXPECT_EQ(Entries(here_), std::vector<std::string> {"MAIN"});  // no write-test file left
}

TEST_F(InstallTest, UnwritableFolderBringsTheFolderChooserAndTheChosenFolderIsUsed) {
    // A folder that has been removed: no file can be created in it, even by root.
    const fs::path gone = env_.Root() / "gone";
    const fs::path elsewhere = env_.Root() / "elsewhere";
    fs::create_directories(elsewhere);
    // Taken from the front, one for each time the chooser opens. No folder can be made under
    // /proc, so the first answer fails like the original folder and the question is asked again.
    ui_.saveAnswers = {fs::path("/proc/no/such/place"), elsewhere};
    PayloadSpec plan = Product({{false, "TIDES.EXE", "#!/bin/sh\n", kStamp},
                                {true, "\\CHARTS", "", kStamp},
                                {false, "CHARTS\\A.TXT", "a", kStamp}});
    // The interface's answer is left at No, so a start recorded below comes from this option
    // without a question.
    plan.runOption = payload::kRunAtOnce;
    const auto result = InstallFrom(WritePayload(plan), gone);
    ASSERT_TRUE(result.success);
    EXPECT_EQ(ui_.saveTitles.size(), 2u);  // asked again after the place without room
    EXPECT_EQ(result.checkPath, (elsewhere / "TIDES.EXE").string());
    EXPECT_EQ(Entries(elsewhere), (std::vector<std::string> {"CHARTS", "CHARTS/A.TXT", "TIDES.EXE"}));
    // Installed as it would have been here: the run offer follows.
    ASSERT_EQ(system_.started.size(), 1u);
    EXPECT_EQ(system_.started[0].first, elsewhere / "TIDES.EXE");
}

TEST_F(InstallTest, RunOffer) {
    // The last two columns are the expected outcome. The ELF bytes are written as two literals
    // because E is a hexadecimal digit and would otherwise be read as part of the \x7f escape.
    const struct Case {
        std::string folder, name, data;
        std::uint16_t runOption;
        bool yes;
        bool asked, started;
    } cases[] = {
        {"", "TIDES.EXE", "MZ", 1, false, false, true},
        {"", "TIDES.EXE", "MZ", 3, true, true, true},
        {"", "TIDES.EXE", "MZ", 3, false, true, false},
        {"", "TIDES.EXE", "MZ", 0, true, false, false},
        {"", "TIDES.EXE", "MZ", 2, true, false, false},
        {"", "tides", "#!/bin/sh\n", 3, true, true, true},
        {"", "tides", "\x7f" "ELF....", 1, false, false, true},
        {"", "README.TXT", "text", 1, true, false, false},
        {"APP", "TIDES.EXE", "MZ", 1, true, false, false},
        {"APP", "tides", "#!/bin/sh\n", 3, true, false, false},
    };
    for (const Case& c : cases) {
        const std::string what = c.folder + "/" + c.name + " " + std::to_string(c.runOption);
        Fresh();
        ui_ = RecordingUi();
        ui_.answerYes = c.yes;
        // The interface is replaced in each round but the system is not, so its list of starts has
        // to be emptied by hand.
        system_.started.clear();
        PayloadSpec plan = Product({{false, c.name, c.data, kStamp}});
        plan.runOption = c.runOption;
        plan.folderName = c.folder;
        EXPECT_TRUE(Install(plan).success) << what;
        if (c.asked) {
            ASSERT_EQ(ui_.questions.size(), 1u) << what;
            // The product by its name, whatever its file is called.
            EXPECT_EQ(ui_.questions[0], "Run Options: Would you like to run Tide Table now?") << what;
        } else {
            EXPECT_TRUE(ui_.questions.empty()) << what;
        }
        ASSERT_EQ(system_.started.size(), c.started ? 1u : 0u) << what;
        if (c.started) {
            // By its real name, in the installation folder.
            EXPECT_EQ(system_.started[0].first, here_ / c.name) << what;
            // The program's working folder is the installation folder, although the test itself
            // stands in another one.
            EXPECT_EQ(system_.started[0].second, here_) << what;
        }
        EXPECT_TRUE(ui_.boxes.empty()) << what;
    }
}

TEST_F(InstallTest, LaunchFailureIsShownAndTheInstallationStillSucceeds) {
    system_.realStart = true;
    // Both files pass as programs, so a start is attempted and then fails for different reasons;
    // the code in the message tells them apart.
    const struct { std::string name, data; std::string code; } cases[] = {
        {"GAME.EXE", "MZ not for this system", "5"},        // not executable here
        {"run", "#!/no/such/interpreter\n", "2"},           // its interpreter is missing
    };
    for (const auto& c : cases) {
        Fresh();
        ui_ = RecordingUi();
        PayloadSpec plan = Product({{false, c.name, c.data, kStamp}});
        plan.runOption = payload::kRunAtOnce;
        // By the time of the start the product is completely installed, so a failed launch does
        // not undo it or change the result.
        EXPECT_TRUE(Install(plan).success) << c.name;
        ASSERT_EQ(ui_.boxes.size(), 1u) << c.name;
        EXPECT_EQ(ui_.boxes[0].text, "Launch failed; error code = " + c.code);
        EXPECT_EQ(ui_.boxes[0].caption, "Error");
        EXPECT_EQ(ui_.boxes[0].icon, BoxIcon::Stop);
        EXPECT_TRUE(ui_.boxes[0].owned);
    }
}

TEST_F(InstallTest, StartedProgramRunsInTheInstallationFolder) {
    system_.realStart = true;
    // The script writes to a relative name. If it inherited the test's own working folder, the
    // file would appear there and the wait below would run out.
    PayloadSpec plan = Product({{false, "go", "#!/bin/sh\npwd > started-here\n", kStamp}});
    plan.runOption = payload::kRunAtOnce;
    ASSERT_TRUE(Install(plan).success);
    EXPECT_TRUE(ui_.boxes.empty());
    ASSERT_TRUE(WaitForFile(here_ / "started-here"));
    EXPECT_EQ(support::ReadFileBytes(here_ / "started-here"), here_.string() + "\n");
}

TEST_F(InstallTest, WriteThatComesShortFailsTheInstallation) {
    const std::string big(6000, 'x');
    const auto plan = Product({{false, "MAIN", "m", kStamp}, {false, "BIG", big, kStamp},
                               {false, "LATER", "l", kStamp}});
    // Shared by both ways of running out of space, so the customer sees the same box whichever
    // layer reports it. The assertion in it returns from the lambda alone.
    const auto check = [&](const char* what) {
        ASSERT_EQ(ui_.boxes.size(), 1u) << what;
        EXPECT_EQ(ui_.boxes[0].text, "Cannot write to " + (here_ / "BIG").string()) << what;
        EXPECT_EQ(ui_.boxes[0].caption, "File Write Error") << what;
        EXPECT_EQ(ui_.boxes[0].icon, BoxIcon::Exclamation) << what;
        // This box is shown without an owner, unlike the boxes for duplicates, failed launches and
        // damaged contents.
        EXPECT_FALSE(ui_.boxes[0].owned) << what;
        // What the installation created goes again; nothing half-written stays.
        EXPECT_EQ(Entries(here_), std::vector<std::string> {}) << what;
        EXPECT_EQ(ui_.opened, ui_.closed) << what;
    };
    // One byte for MAIN and 3000 for BIG, which is then half written. LATER is never reached.
    system_.writeBudget = 1 + 3000;
    EXPECT_FALSE(Install(plan).success);
    check("writer");

    Fresh();
    ui_ = RecordingUi();
    // The simulated limit is lifted, so that the failure comes from the system call itself.
    system_.writeBudget = -1;
    // Written before the limit applies: with BIG's 6000 bytes in it, the payload would not fit
    // under 4000 bytes itself.
    const fs::path unlockerFile = WritePayload(plan);
    {
        // Holds for this block only, so the checks afterwards run without it. BIG is larger than
        // the limit, the other items are far below it.
        support::FileSizeLimit full(4000);  // a file system that fills up
        EXPECT_FALSE(InstallFrom(unlockerFile).success);
    }
    check("full file system");
}

// Names may try to leave by climbing with "..", by a server or drive prefix, with either kind of
// slash, or through a link that stands in the folder. The same box is expected for each, both for
// a first item and for a later one.
TEST_F(InstallTest, NamesThatReachOutsideAreRefused) {
    const fs::path outside = env_.Root() / "outside";
    fs::create_directories(outside);
    // A link whose target lies outside: LINK\evil contains no suspicious part by itself, so
    // looking at the name alone would not catch it.
    fs::create_directory_symlink(outside, here_ / "LINK");
    const char* names[] = {
        "..\\evil", "\\..\\evil", "SUB\\..\\..\\evil", "SUB/../../evil", "\\\\server\\share\\evil",
        "C:\\evil", "c:evil", "\\C:\\evil", "LINK\\evil", "LINK",
    };
    for (const char* name : names) {
        for (bool first : {true, false}) {
            ui_ = RecordingUi();
            std::vector<PayloadItemSpec> items = {{true, "\\SUB", "", kStamp},
                                                  {false, name, "evil", kStamp}};
            if (first && std::string_view(name) == "LINK") continue;  // that one is "already unlocked"
            // Without the folder item, the bad name becomes the first item, which takes a
            // different path through the installer.
            if (first) items.erase(items.begin());
            EXPECT_FALSE(Install(Product(items)).success) << name;
            ASSERT_EQ(ui_.boxes.size(), 1u) << name;
            EXPECT_EQ(ui_.boxes[0].text, std::string("Unlocker Error. Cannot create ") + name + ".");
            EXPECT_EQ(ui_.boxes[0].caption, "Unlocker Message");
            // The next round may begin with SUB as its first item; if it were still there, the
            // answer would be "already unlocked" instead of the refusal tested here.
            fs::remove_all(here_ / "SUB");
        }
    }
    EXPECT_TRUE(fs::is_empty(outside));
    // The names that climb one level would put evil right here, beside the installation folder.
    for (const auto& e : fs::directory_iterator(env_.Root()))
        EXPECT_NE(e.path().filename(), "evil");
    EXPECT_EQ(Entries(here_), std::vector<std::string> {"LINK"});
}

TEST_F(InstallTest, UnsafeFolderNameIsRefusedBeforeAnythingIsMade) {
    PayloadSpec plan = Product({{false, "MAIN", "m", kStamp}});
    plan.folderName = "..";
    EXPECT_FALSE(Install(plan).success);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    // Three dots: the two of the folder name and the full stop of the sentence.
    EXPECT_EQ(ui_.boxes[0].text, "Unlocker Error. Cannot create ...");
    EXPECT_TRUE(fs::is_empty(here_));
    // The place where MAIN would be if the name had been followed.
    EXPECT_FALSE(fs::exists(env_.Root() / "MAIN"));
}

TEST_F(InstallTest, NamedFolderIsCreated) {
    PayloadSpec plan = Product({{false, "MAIN", "m", kStamp}, {true, "\\DOCS", "", kStamp}});
    plan.folderName = "TIDES";
    const auto result = Install(plan);
    ASSERT_TRUE(result.success);
    // The path to check includes the product's folder, not just the folder the installation was
    // given.
    EXPECT_EQ(result.checkPath, (here_ / "TIDES/MAIN").string());
    EXPECT_EQ(Entries(here_), (std::vector<std::string> {"TIDES", "TIDES/DOCS", "TIDES/MAIN"}));
}

TEST_F(InstallTest, DamagedItemsAreReadErrors) {
    const std::string next =
        "This unlocker is damaged: it cannot get its next item. Please download it again.";
    // Each case changes the plan after Product() has summed the size, so the announced size stays
    // that of the whole product and the damage shows only while the items are read.
    const struct Case {
        const char* what;
        // The middle item announces 209 bytes where 9 exist, so reading it runs past the end of
        // the payload. The cut of 10 + 93 - 5 = 98 bytes removes LAST's ten data bytes and 88
        // bytes before them, so its record breaks off.
        std::function<void(PayloadSpec&)> damage;
    } cases[] = {
        {"last item's data cut short", [](PayloadSpec& s) { s.cutTail = 3; }},
        {"a middle item's data cut short",
         [](PayloadSpec& s) { s.items[0].size = std::uint32_t(s.items[0].data.size() + 200); }},
        {"record cut short", [](PayloadSpec& s) { s.cutTail = 10 + 93 - 5; }},
        {"no record at all", [](PayloadSpec& s) { s.items.clear(); }},
    };
    for (const Case& c : cases) {
        Fresh();
        ui_ = RecordingUi();
        PayloadSpec plan = Product({{false, "MAIN", "main data", kStamp},
                                    {false, "LAST", "0123456789", kStamp}});
        c.damage(plan);
        const auto result = Install(plan);
        EXPECT_FALSE(result.success) << c.what;
        EXPECT_TRUE(result.damaged) << c.what;
        // Where MAIN was already written whole, it has to go again.
        EXPECT_TRUE(fs::is_empty(here_)) << c.what;
        ASSERT_EQ(ui_.boxes.size(), 1u) << c.what;
        EXPECT_EQ(ui_.boxes[0].text, next) << c.what;
        EXPECT_EQ(ui_.boxes[0].caption, "Unlocker Read Error") << c.what;
        EXPECT_EQ(ui_.boxes[0].icon, BoxIcon::Exclamation) << c.what;
        EXPECT_EQ(ui_.opened, ui_.closed) << c.what;
    }
}

// A damaged download installs nothing: what the walk made goes again, what stood there
// before stays, and the customer is told to download it again.
TEST_F(InstallTest, DamagedPayloadLeavesNothingItCreated) {
    const std::string damaged =
        "This unlocker is damaged: its contents are not what was packed. Please download it again.";
    // Without a checksum a changed byte cannot be noticed, so the last case succeeds although its
    // payload is damaged.
    const struct { const char* what; std::string folder; bool damage; bool checksum; bool success; } cases[] = {
        {"damaged", "", true, true, false},
        {"damaged, into a named folder", "TIDES", true, true, false},
        {"whole", "", false, true, true},
        {"an older packer's, without checksum", "", true, false, true},
    };
    for (const auto& c : cases) {
        Fresh();
        ui_ = RecordingUi();
        fs::create_directories(here_ / "OLD");
        support::WriteFileBytes(here_ / "OLD" / "KEEP", "someone's");
        // The product contains OLD\NOTES, so this file is up for replacement when the damage is
        // found, while KEEP is not touched by any item.
        support::WriteFileBytes(here_ / "OLD" / "NOTES", "overwritten");
        PayloadSpec plan = Product({{false, "MAIN", "main data", kStamp}, {true, "\\DOCS", "", kStamp},
                                    {false, "DOCS\\A", "a", kStamp}, {false, "OLD\\NOTES", "notes", kStamp},
                                    {false, "LAST", "0123456789", kStamp}});
        plan.folderName = c.folder;
        plan.checksum = c.checksum;
        // The comma expression creates the product's folder before the move, as rename needs an
        // existing parent. It also means that this folder stood there before the installation.
        if (!c.folder.empty()) fs::rename(here_ / "OLD", (fs::create_directories(here_ / c.folder), here_ / c.folder / "OLD"));
        std::string file = support::BuildUnlocker(plan);
        // Turns the 4 into an X. The length stays right and the items can still be read to the
        // end, so the damage comes out only when the checksum is compared.
        if (c.damage) file[file.find("0123456789") + 4] = 'X';
        const fs::path path = env_.Root() / "unlocker";
        support::WriteFileBytes(path, file);
        EXPECT_EQ(InstallFrom(path).success, c.success) << c.what;
        EXPECT_EQ(ui_.opened, ui_.closed) << c.what;
        const std::string old = c.folder.empty() ? "OLD" : c.folder + "/OLD";
        if (c.success) {
            EXPECT_TRUE(ui_.boxes.empty()) << c.what;
            EXPECT_TRUE(fs::exists(here_ / "LAST")) << c.what;
            continue;
        }
        ASSERT_EQ(ui_.boxes.size(), 1u) << c.what;
        EXPECT_EQ(ui_.boxes[0].text, damaged) << c.what;
        EXPECT_EQ(ui_.boxes[0].caption, "Unlocker Error") << c.what;
        EXPECT_EQ(ui_.boxes[0].icon, BoxIcon::Exclamation) << c.what;
        EXPECT_TRUE(ui_.boxes[0].owned) << c.what;
        std::vector<std::string> left = {old, old + "/KEEP", old + "/NOTES"};
        // The product's folder was there beforehand, so it stays even though the product's own
        // items are removed.
        if (!c.folder.empty()) left.insert(left.begin(), c.folder);
        EXPECT_EQ(Entries(here_), left) << c.what;
        EXPECT_EQ(support::ReadFileBytes(here_ / old / "KEEP"), "someone's") << c.what;
    }
}

TEST_F(InstallTest, PayloadThatCannotBeReopened) {
    const fs::path path = env_.Root() / "unlocker";
    support::WriteFileBytes(path, support::BuildUnlocker(Product({{false, "MAIN", "m", kStamp}})));
    payload::TInfile reader(path.string(), 8192);
    ASSERT_TRUE(reader.Open());
    // The reader is closed but keeps its path. Deleting the file now makes the second opening,
    // inside InstallProduct, the one that fails.
    reader.Close();
    fs::remove(path);
    EXPECT_FALSE(unlocker::InstallProduct(reader, ui_, system_, here_).success);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "This unlocker is damaged: it cannot get its first item. Please download it again.");
    EXPECT_EQ(ui_.boxes[0].caption, "Unlocker Read Error");
    // The failure comes before the progress display is opened, so there is nothing to close
    // either.
    EXPECT_EQ(ui_.opened, 0);
}

TEST_F(InstallTest, WriteTestLeavesAnExistingFileAlone) {
    support::WriteFileBytes(here_ / "QV_TEST.QV", "someone's file");
    // Zero bytes are asked for and the system reports plenty, so what is tested is whether a file
    // can be created in the folder. A file already bearing this name must neither be overwritten
    // nor deleted by that.
    EXPECT_TRUE(unlocker::HasRoomToInstall(here_, 0, system_));
    EXPECT_EQ(support::ReadFileBytes(here_ / "QV_TEST.QV"), "someone's file");
    EXPECT_EQ(Entries(here_), std::vector<std::string> {"QV_TEST.QV"});
    EXPECT_FALSE(unlocker::HasRoomToInstall(here_ / "QV_TEST.QV", 0, system_));  // no folder
    // Free space that cannot be determined counts as no room, even when nothing is needed.
    system_.freeSpace = std::nullopt;
    EXPECT_FALSE(unlocker::HasRoomToInstall(here_, 0, system_));
}

TEST(ItemRelativePath, MapsNamesBelowTheInstallationFolder) {
    // One leading separator is dropped, two are refused as a server path. A "." part vanishes, but
    // ".." is refused even in A\..\B, which would stay inside. Bytes above 0x7f are converted from
    // Windows-1252 to UTF-8, so e9 becomes c3 a9. The name with a zero byte needs its length
    // given, or the literal would end after the A.
    const struct { std::string_view name; std::optional<std::string> path; } cases[] = {
        {"\\CHARTS", "CHARTS"},
        {"CHARTS\\HARBOUR.TXT", "CHARTS/HARBOUR.TXT"},
        {"\\CHARTS\\DEEP\\", "CHARTS/DEEP"},
        {"A\\.\\B", "A/B"},
        {"/etc/passwd", "etc/passwd"},
        {"caf\xe9.txt", "caf\xc3\xa9.txt"},
        {"..", std::nullopt},
        {"A\\..\\B", std::nullopt},
        {"\\\\server\\x", std::nullopt},
        {"D:x", std::nullopt},
        {"\\", std::nullopt},
        {"", std::nullopt},
        {std::string_view("A\0B", 3), std::nullopt},
        {"READ\rME.TXT", std::nullopt},
        {"DOCS\\A\nB", std::nullopt},
        {"TAB\tNAME", std::nullopt},
        {"DEL\x7f", std::nullopt},
        {"\x81 kept", "\xc2\x81 kept"},  // a byte Windows-1252 leaves undefined is no control here
    };
    for (const auto& c : cases) EXPECT_EQ(payload::ItemRelativePath(c.name), c.path) << c.name;
    // An empty name is accepted because it means that the product has no folder of its own.
    EXPECT_TRUE(payload::IsSafeFolderName(""));
    EXPECT_TRUE(payload::IsSafeFolderName("TIDES"));
    // A folder name must be a single part, so separators are refused here although item names may
    // contain them.
    for (const char* bad : {".", "..", "A\\B", "A/B", "C:", "TI\nDES", "T\rX"})
        EXPECT_FALSE(payload::IsSafeFolderName(bad)) << bad;
}

}  // namespace
