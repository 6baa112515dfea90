/*
 * Checks how the desk's settings are read from orvandel.ini and written back. Load fills a
 * settings object with defaults and whatever valid values the file holds; Save puts the object's
 * values into the existing text and leaves the rest of it alone. The tests compare the file byte
 * for byte, so order, line endings and foreign entries all count. A card key is written only when
 * CardKeyChanged is set. The last tests replace the file by a pipe, a folder or a link to see that
 * Save does no harm there.
 */
#include "shell/desk_settings.h"
#include "support/recording_desk_ui.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <vector>

using orvandel::DeskSettings;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

using RecordingUi = testsupport::RecordingDeskUi;

class DeskSettingsTest : public testsupport::IsolatedTest {
protected:
    std::filesystem::path Ini() const { return env_.Config() / "orvandel.ini"; }
};

}  // namespace

TEST_F(DeskSettingsTest, FirstStartTakesFirstColumnDefaults) {
    DeskSettings s;
    s.Load();
    EXPECT_EQ(s.email, "");
    // With no file at all the sort column is 1. A file with a [Prefs] section but no Sort key
    // gives 0 instead, as the next test shows.
    EXPECT_EQ(s.Sort, 1);
    EXPECT_EQ(s.Data, env_.Config().string() + "/orvandel/");
    EXPECT_EQ(s.MainTop, 110);
    EXPECT_EQ(s.MainLeft, 300);
    EXPECT_EQ(s.CardKey, "");
    EXPECT_EQ(orvandel::MakeProductPath(s), s.Data + "product.dat");
}

TEST_F(DeskSettingsTest, SectionWithoutKeysSortsByCode) {
    WriteFileBytes(Ini(), "[Prefs]\r\n");
    DeskSettings s;
    s.Load();
    EXPECT_EQ(s.Sort, 0);
    EXPECT_EQ(s.Data, DeskSettings::DefaultData());
    EXPECT_EQ(s.MainTop, 110);
    EXPECT_EQ(s.MainLeft, 300);
}

TEST_F(DeskSettingsTest, IntegersReadAsTheDeskReadsThem) {
    // Decimal and 0x numbers from 0 to 65535 are accepted, with blanks around them allowed.
    // Anything else falls back to the default as a whole: "12abc" gives 110 and not 12, and 65536
    // gives 110 and does not wrap to 0.
    const struct { const char* stored; std::uint16_t top; } cases[] = {
        {"0x6E", 110}, {"0x6e", 110}, {"250", 250}, {"0", 0}, {"65535", 65535},
        {"abc", 110}, {"", 110}, {"12abc", 110}, {"65536", 110}, {"-1", 110}, {"0x", 110},
        {" 42 ", 42},
    };
    for (const auto& c : cases) {
        WriteFileBytes(Ini(), std::string("[Prefs]\r\nMainTop=") + c.stored + "\r\nSort=xy\r\n");
        DeskSettings s;
        s.Load();
        EXPECT_EQ(s.MainTop, c.top) << c.stored;
        // Sort has a different fallback: text that is no number gives 0 and not the first-start
        // value of 1.
        EXPECT_EQ(s.Sort, 0) << "letters read as 0";
    }
}

TEST_F(DeskSettingsTest, ReadsEveryKeyAndTheCardKey) {
    // Section and key names are written here in other cases and the lines end in a bare newline;
    // both must be read like the desk's own form.
    WriteFileBytes(Ini(), "[prefs]\nemail=/home/x/reply.txt\nSORT=2\nData=/srv/desk\n"
                          "MainTop=5\nMainLeft=6\nCardKey=secret words\n");
    DeskSettings s;
    s.Load();
    EXPECT_EQ(s.email, "/home/x/reply.txt");
    EXPECT_EQ(s.Sort, 2);
    EXPECT_EQ(s.Data, "/srv/desk");
    // A folder with or without its trailing "/", never a prefix of the file names.
    EXPECT_EQ(orvandel::MakeProductPath(s), "/srv/desk/product.dat");
    // The setting keeps the text as stored. The slash is added where a path is made, so code that
    // joins file names should go through these functions.
    EXPECT_EQ(orvandel::DataFolder(s), "/srv/desk/");
    EXPECT_EQ(s.MainTop, 5);
    EXPECT_EQ(s.MainLeft, 6);
    EXPECT_EQ(s.CardKey, "secret words");
}

TEST_F(DeskSettingsTest, SaveCreatesFileWithFiveKeysInOrder) {
    DeskSettings s;
    s.Load();
    s.email = "/b.txt";
    s.MainTop = 7;
    // CardKeyChanged stays false, so this text must not reach the file even though the field is
    // set.
    s.CardKey = "never written";
    RecordingUi ui;
    s.Save(ui);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(ReadFileBytes(Ini()), "[Prefs]\r\nemail=/b.txt\r\nSort=1\r\nData=" + s.Data +
                                        "\r\nMainTop=7\r\nMainLeft=300\r\n");
}

TEST_F(DeskSettingsTest, TheImportsChoiceIsKeptAndCanBeEmptiedAgain) {
    DeskSettings s;
    s.Load();
    // The third path contains a line break, which a file of one entry per line cannot hold. It is
    // left out, and the count says 2.
    s.ImportSources = {"/home/p/Mail/Inbox", "/home/p/Maildir", "/line\nbreak"};
    s.ImportOrders = "/home/p/Orders";
    RecordingUi ui;
    s.Save(ui);
    EXPECT_NE(ReadFileBytes(Ini()).find("[Import]\r\nOrders=/home/p/Orders\r\nMailboxes=2\r\n"
                                        "Mailbox1=/home/p/Mail/Inbox\r\nMailbox2=/home/p/Maildir\r\n"),
              std::string::npos) << ReadFileBytes(Ini());
    DeskSettings again;
    again.Load();
    EXPECT_EQ(again.ImportSources, (std::vector<std::string>{"/home/p/Mail/Inbox", "/home/p/Maildir"}));
    EXPECT_EQ(again.ImportOrders, "/home/p/Orders");

    // Every mailbox taken out: none comes back, though the old keys stay in the file.
    again.ImportSources.clear();
    again.Save(ui);
    DeskSettings emptied;
    emptied.Load();
    EXPECT_TRUE(emptied.ImportSources.empty());
    EXPECT_EQ(emptied.ImportOrders, "/home/p/Orders");
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(DeskSettingsTest, ChangedKeyTextIsWrittenInPlaceAndOwnerOnly) {
    // The file starts out readable by others, so the 0600 found later must be the work of Save.
    WriteFileBytes(Ini(), "[Prefs]\r\nSort=2\r\nCardKey=old words\r\nextra=yes\r\n");
    ::chmod(Ini().c_str(), 0644);
    DeskSettings s;
    s.Load();
    s.CardKey = "new words";
    s.CardKeyChanged = true;
    RecordingUi ui;
    s.Save(ui);
    // Keys already present keep their places and the missing ones follow at the end of the section
    // in the usual order. Sort stays 2 because Load had taken it from the file.
    EXPECT_EQ(ReadFileBytes(Ini()), "[Prefs]\r\nSort=2\r\nCardKey=new words\r\nextra=yes\r\nemail=\r\nData=" +
                                        s.Data + "\r\nMainTop=110\r\nMainLeft=300\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(Ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A first key text in a file that had none.
    std::filesystem::remove(Ini());
    DeskSettings t;
    t.Load();
    t.CardKey = "first";
    t.CardKeyChanged = true;
    t.Save(ui);
    EXPECT_NE(ReadFileBytes(Ini()).find("\r\nCardKey=first\r\n"), std::string::npos);
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(DeskSettingsTest, SaveKeepsForeignSectionsAndKeys) {
    // The keys to be added must go at the end of [Prefs], before the blank line that parts it from
    // [Last]. The unchanged card key and the unknown key stay where they are.
    WriteFileBytes(Ini(), "; mine\r\n[Other]\r\nx=1\r\n\r\n[Prefs]\r\nSort=2\r\nCardKey=k\r\n"
                          "extra=yes\r\n\r\n[Last]\r\ny=2\r\n");
    DeskSettings s;
    s.Load();
    s.Data = "/d/";
    RecordingUi ui;
    s.Save(ui);
    EXPECT_EQ(ReadFileBytes(Ini()),
              "; mine\r\n[Other]\r\nx=1\r\n\r\n[Prefs]\r\nSort=2\r\nCardKey=k\r\nextra=yes\r\n"
              "email=\r\nData=/d/\r\nMainTop=110\r\nMainLeft=300\r\n\r\n[Last]\r\ny=2\r\n");
}

TEST_F(DeskSettingsTest, SaveReportsAFileThatCannotBeReplaced) {
    WriteFileBytes(Ini(), "[Prefs]\r\nSort=2\r\n");
    DeskSettings s;
    s.Load();
    RecordingUi ui;
    {
        // Eight bytes are too few for the new text, so writing breaks off part way. The limit ends
        // with the block, before the checks run.
        testsupport::FileSizeLimit full(8);  // as a full disk would
        s.Save(ui);
    }
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0], "Unable to write to " + Ini().string());
    // The old content is still complete, so a failed write must never have touched the file
    // itself.
    EXPECT_EQ(ReadFileBytes(Ini()), "[Prefs]\r\nSort=2\r\n");
}

TEST_F(DeskSettingsTest, WhatIsNotARegularFileIsNeitherReadNorReplaced) {
    const struct { const char* what; void (*make)(const std::string&); } cases[] = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
    };
    for (const auto& c : cases) {
        c.make(Ini().string());
        RecordingUi ui;
        // Load and Save run beside the test, so one that waits on a FIFO fails instead of
        // hanging; opening the FIFO's other end then sets it free.
        auto run = std::async(std::launch::async, [&] {
            DeskSettings s;
            s.Load();
            s.Sort = 2;
            s.Save(ui);
            return s.Data;
        });
        if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << c.what << ": blocked";
            // The reading end has to be opened first: opening a FIFO for writing without blocking
            // fails while nobody reads from it. With both ends open, a blocked Load or Save can go
            // on.
            const int r = ::open(Ini().c_str(), O_RDONLY | O_NONBLOCK);
            const int w = ::open(Ini().c_str(), O_WRONLY | O_NONBLOCK);
            run.wait();
            ::close(r);
            ::close(w);
        } else {
            // Defaults show that Load took nothing from the object in the file's place.
            EXPECT_EQ(run.get(), DeskSettings::DefaultData()) << c.what;
        }
        EXPECT_EQ(ui.messages, std::vector<std::string>{"error: Unable to write to " + Ini().string()})
            << c.what;
        EXPECT_FALSE(std::filesystem::is_regular_file(Ini())) << c.what;
        std::filesystem::remove(Ini());
    }
}

TEST_F(DeskSettingsTest, SaveWithoutConfigFolderSaysNothing) {
    // Without the folder there is nowhere to write. Save then gives up silently and does not
    // create the folder's file, unlike the failed writes above, which are reported.
    std::filesystem::remove_all(env_.Config());
    DeskSettings s;
    s.Load();
    RecordingUi ui;
    s.Save(ui);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_FALSE(std::filesystem::exists(Ini()));
}

// A settings file kept elsewhere behind a link stays there: the file the link leads to is
// rewritten and the link stays a link. A link that leads nowhere cannot be written.
TEST_F(DeskSettingsTest, SaveWritesThroughALinkToTheSettings) {
    namespace fs = std::filesystem;
    const fs::path dotfiles = env_.Home() / "dotfiles";
    const struct Case {
        const char* what;
        fs::path link;       // what Ini() points to
        fs::path written;    // the file that holds the settings afterwards; empty: none
    } cases[] = {
        {"absolute link", dotfiles / "orvandel.ini", dotfiles / "orvandel.ini"},
        {"relative link", "../dotfiles/orvandel.ini", dotfiles / "orvandel.ini"},
        {"link to a link", dotfiles / "current.ini", dotfiles / "orvandel.ini"},
        {"dangling link", dotfiles / "missing.ini", {}},
        {"link loop", dotfiles / "loop.ini", {}},
    };
    // Everything is rebuilt for each case, since the one before may have rewritten the settings.
    // Removing Ini() takes away the link and not the file it leads to.
    for (const Case& c : cases) {
        fs::remove_all(dotfiles);
        fs::remove(Ini());
        fs::create_directories(dotfiles);
        WriteFileBytes(dotfiles / "orvandel.ini", "[Prefs]\r\nSort=2\r\n");
        fs::create_symlink("orvandel.ini", dotfiles / "current.ini");
        // These two links lead to each other, so following either of them never reaches a file.
        fs::create_symlink("loop2.ini", dotfiles / "loop.ini");
        fs::create_symlink("loop.ini", dotfiles / "loop2.ini");
        // The relative target is resolved from the folder the link is in, not from the working
        // directory.
        fs::create_symlink(c.link, Ini());
        DeskSettings s;
        s.Load();
        s.CardKey = "key text";
        s.CardKeyChanged = true;
        RecordingUi ui;
        s.Save(ui);
        EXPECT_TRUE(fs::is_symlink(Ini())) << c.what;
        EXPECT_EQ(fs::read_symlink(Ini()), c.link) << c.what;
        // For a link with no file at its end, Save must report the failure and neither create the
        // missing target nor change the real settings beside it.
        if (c.written.empty()) {
            EXPECT_EQ(ui.messages, std::vector<std::string>{"error: Unable to write to " + Ini().string()})
                << c.what;
            EXPECT_FALSE(fs::exists(dotfiles / "missing.ini")) << c.what;
            EXPECT_EQ(ReadFileBytes(dotfiles / "orvandel.ini"), "[Prefs]\r\nSort=2\r\n") << c.what;
            continue;
        }
        EXPECT_TRUE(ui.messages.empty()) << c.what;
        // Sort=2 beside the new key shows that Load followed the link as well, since a fresh start
        // would have given 1.
        EXPECT_NE(ReadFileBytes(c.written).find("CardKey=key text\r\n"), std::string::npos) << c.what;
        EXPECT_NE(ReadFileBytes(c.written).find("Sort=2\r\n"), std::string::npos) << c.what;
        // stat is given the target's path, so these are the permissions of the file that holds the
        // text and not of a link to it.
        struct stat st {};
        ASSERT_EQ(::stat(c.written.c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;   // it holds a key text
        // In the case of a link to a link, the one in the middle must survive too.
        EXPECT_TRUE(fs::is_symlink(dotfiles / "current.ini")) << c.what;
        // Nothing is left beside either of them.
        for (const fs::path& folder : {env_.Config(), dotfiles})
            for (const auto& e : fs::directory_iterator(folder))
                EXPECT_EQ(e.path().filename().string().find(".kit-"), std::string::npos)
                    << c.what << ": " << e.path();
    }
}
