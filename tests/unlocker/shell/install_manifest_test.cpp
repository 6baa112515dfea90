/*
 * Installs a small product into a scratch folder and checks the manifest that results: the entries
 * it lists, how its text is parsed, and what a removal driven by it takes or leaves. The fixture
 * hands a freshly built payload to InstallProduct with a silent interface and a system that starts
 * nothing. Installation goes to the current folder, so a test that recreates or changes that
 * folder does so before calling Install. ReadManifest follows the installation, and AddToMenu
 * where there is one, because RemoveInstallation works from the manifest object it is handed.
 */
#include "shell/install.h"
#include "shell/install_manifest.h"
#include "shell/menu_entry.h"

#include "payload/infile.h"

#include "support/payload_builder.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using support::PayloadItemSpec;
using support::PayloadSpec;
using support::ReadFileBytes;
using support::WriteFileBytes;
using unlocker::BoxIcon;
using unlocker::InstallManifest;

namespace {

// Shows nothing and declines by default: a question gets No and the folder chooser is cancelled.
// What a test may want to check afterwards, the boxes and the replace questions, is kept.
struct QuietUi : unlocker::InstallUi {
    std::vector<std::string> boxes;
    void Message(const std::string& text, const std::string&, BoxIcon, bool) override {
        boxes.push_back(text);
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> replaceQuestions;
    // A test that expects existing files to be replaced has to set this to true first; otherwise
    // the installation ends as declined.
    bool answerReplace = false;
    bool AskReplace(const std::string& text, const std::string& caption) override {
        replaceQuestions.push_back(caption + ": " + text);
        return answerReplace;
    }
    std::optional<fs::path> ChooseFolder(const std::string&) override { return std::nullopt; }
    void OpenProgress() override {}
    void ShowProgress(std::uint64_t, std::uint64_t) override {}
    void CloseProgress() override {}
};

// No program is started; writes fail once `writeBudget` bytes have gone, as on a full disk.
struct NoStart : unlocker::InstallSystem {
    // A negative budget means no limit; zero means the disk is already full.
    std::int64_t writeBudget = -1;
    platform::Status StartProgram(const fs::path&, const fs::path&) override { return {}; }
    ssize_t Write(int handle, const char* data, std::size_t count) override {
        if (writeBudget >= 0) {
            if (writeBudget == 0) {
                errno = ENOSPC;
                return -1;
            }
            // The write that crosses the limit comes back short, and the one after it fails. With
            // 9 bytes left, a request for 16 writes 9 and leaves a budget of 0, so the next call
            // returns -1 with ENOSPC.
            count = std::min<std::size_t>(count, std::size_t(writeBudget));
            writeBudget -= std::int64_t(count);
        }
        return InstallSystem::Write(handle, data, count);
    }
};

// Adds to the isolated home a data folder of its own and a current folder to install into. The
// interface and the system are shared by the rounds of a looping test, so what they recorded or
// were told carries over until it is reset.
class ManifestTest : public support::IsolatedTest {
protected:
    // Menu entries and icons are looked up under XDG_DATA_HOME, so it is pointed into the scratch
    // folder before a test runs. The old value is copied into a string, because the pointer from
    // getenv need not survive the setenv that follows.
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        hadData_ = old != nullptr;
        if (old) oldData_ = old;
        ::setenv("XDG_DATA_HOME", (env_.Root() / "data").c_str(), 1);
    }
    // A variable that was unset must be unset again, not set to an empty string; hadData_ keeps
    // the two apart.
    void TearDown() override {
        if (hadData_) ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
    }
    // The order of the items matters: a folder comes before what lies in it, and the manifest is
    // expected to list them in this same order. Folder items carry a leading backslash, file items
    // do not. The three files hold 21 + 16 + 7 = 44 bytes, which becomes installSize. A folder
    // name makes the product go into a subfolder of that name.
    static PayloadSpec Product(std::string folder = {}) {
        PayloadSpec s;
        s.productName = "Tide Table";
        s.productCode = "TIDE-10";
        s.folderName = std::move(folder);
        s.items = {{false, "tides", "#!/bin/sh\necho tides\n", 0},
                   {true, "\\charts", "", 0},
                   {false, "charts\\harbour.txt", "high water 06:12", 0},
                   {true, "\\charts\\old", "", 0},
                   {false, "readme.txt", "read me", 0}};
        for (const auto& i : s.items) s.installSize += std::uint32_t(i.data.size());
        return s;
    }
    // The reader is opened once to show that the payload is readable, then handed over closed,
    // since InstallProduct opens it again itself. The target is whatever folder is current at the
    // time of the call.
    unlocker::InstallResult Install(const PayloadSpec& plan) {
        const fs::path unlocker = support::WriteUnlocker(env_.Root() / "unlocker", plan);
        payload::TInfile reader(unlocker.string(), 8192);
        EXPECT_TRUE(reader.Open());
        reader.Close();
        return unlocker::InstallProduct(reader, ui_, system_, fs::current_path());
    }
    // Unlike a listing that filters the manifest out, this one includes it, so an empty or exact
    // result also proves that no manifest is left. A folder that does not exist gives an empty
    // list instead of an exception.
    static std::vector<std::string> Entries(const fs::path& folder) {
        std::vector<std::string> out;
        if (!fs::exists(folder)) return out;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            out.push_back(e.path().lexically_relative(folder).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Declared before working_, which is initialized from it; members are constructed in the order
    // of their declaration.
    const fs::path here_ = env_.Root() / "downloads";
    support::WorkingFolder working_{here_};
    QuietUi ui_;
    NoStart system_;
    bool hadData_ = false;
    std::string oldData_;
};

}  // namespace

// Runs once without and once with a product folder of its own. The difference is the entry for the
// folder itself, which exists only in the second round and which removal then has to treat like
// the others.
TEST_F(ManifestTest, ListsWhatWasMadeAndRemoveTakesExactlyThatKeepingWhatChanged) {
    for (const std::string folder : {"", "TIDES"}) {
        // Step out of the folder before deleting it. With a deleted folder as the current one,
        // fs::current_path() inside Install would throw.
        fs::current_path(env_.Root());
        fs::remove_all(here_);
        fs::create_directories(here_);
        fs::current_path(here_);
        // The customer's own files beside the product.
        WriteFileBytes(here_ / "unlocker-notes.txt", "mine");
        const unlocker::InstallResult result = Install(Product(folder));
        ASSERT_TRUE(result.success) << folder;
        const fs::path installed = folder.empty() ? here_ : here_ / folder;
        EXPECT_EQ(result.installFolder, installed.string());
        EXPECT_TRUE(result.mainIsProgram);

        platform::Result<InstallManifest> m = unlocker::ReadManifest(installed, "TIDE-10");
        ASSERT_TRUE(m) << m.GetError().Describe();
        EXPECT_EQ(m->productName, "Tide Table");
        std::vector<std::string> listed;
        for (const auto& e : m->entries) listed.push_back((e.folder ? "d " : "f ") + e.path);
        // Paths come out relative to the installation folder, with forward slashes and without the
        // payload's leading backslash. The product's own folder, if it has one, is the entry "."
        // and stands first.
        std::vector<std::string> want = {"f tides", "d charts", "f charts/harbour.txt", "d charts/old",
                                         "f readme.txt"};
        if (!folder.empty()) want.insert(want.begin(), "d .");
        EXPECT_EQ(listed, want) << folder;
        // The last entry is readme.txt, and "read me" is 7 bytes long.
        EXPECT_EQ(m->entries.back().size, 7u);

        // A file changed since, and one the customer put into a product's folder, stay.
        WriteFileBytes(installed / "readme.txt", "read me: my notes");
        WriteFileBytes(installed / "charts" / "old" / "mine.txt", "mine too");
        // The manifest was read before the changes above, so it still holds the size and hash of
        // the installed files. That is what lets removal see that readme.txt is no longer the
        // product's.
        const unlocker::RemoveReport report = unlocker::RemoveInstallation(installed, *m);
        EXPECT_TRUE(report.failed.empty()) << folder;
        // One foreign file holds a whole chain of folders: mine.txt keeps charts/old from being
        // empty, that keeps charts, and in the second round charts and readme.txt keep the
        // product's folder. Without a folder name the installation folder is not in the manifest,
        // so it is not reported.
        std::vector<std::string> kept = {(installed / "charts/old").string(),
                                         (installed / "charts").string(),
                                         (installed / "readme.txt").string()};
        if (!folder.empty()) kept.push_back(installed.string());
        // Both sides are sorted because the order of the report is not part of what is tested.
        std::sort(kept.begin(), kept.end());
        std::vector<std::string> told = report.kept;
        std::sort(told.begin(), told.end());
        EXPECT_EQ(told, kept) << folder;
        // The unchanged tides and charts/harbour.txt are gone, and so is the manifest, which would
        // otherwise show up in Entries.
        std::vector<std::string> left = {"charts", "charts/old", "charts/old/mine.txt", "readme.txt"};
        if (!folder.empty()) {
            for (std::string& l : left) l = folder + "/" + l;
            left.insert(left.begin(), folder);
        }
        left.push_back("unlocker-notes.txt");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(Entries(here_), left) << folder;
        EXPECT_EQ(ReadFileBytes(installed / "readme.txt"), "read me: my notes");
    }
}

TEST_F(ManifestTest, AnUntouchedProductGoesWholeNamedFolderIncluded) {
    ASSERT_TRUE(Install(Product("TIDES")).success);
    platform::Result<InstallManifest> m = unlocker::ReadManifest(here_ / "TIDES", "TIDE-10");
    ASSERT_TRUE(m);
    const unlocker::RemoveReport report = unlocker::RemoveInstallation(here_ / "TIDES", *m);
    EXPECT_TRUE(report.kept.empty());
    EXPECT_TRUE(report.failed.empty());
    // Five items plus the product's folder make 6. The manifest file is not in that number, though
    // the empty listing below shows that it went as well.
    EXPECT_EQ(report.removed, 6u);
    EXPECT_TRUE(Entries(here_).empty());
}

TEST_F(ManifestTest, AFailedInstallationLeavesNoManifest) {
    PayloadSpec plan = Product();
    // The record now announces 100 bytes where 7 follow. As this is the last item, nothing comes
    // after it that could be taken for its data.
    plan.items.back().size = 100;   // its data ends early: damage
    EXPECT_FALSE(Install(plan).success);
    EXPECT_FALSE(unlocker::HasManifest(here_, "TIDE-10"));
}

// The first half checks a round trip, the second that lines with unacceptable paths or fields are
// refused when a manifest is read. Removal acts on these paths, so one leading out of the folder
// could delete something that is not the product's.
TEST_F(ManifestTest, ReadsItsOwnTextAndRefusesPathsLeadingOut) {
    InstallManifest m;
    m.productName = "Tide Table";
    m.productCode = "TIDE-10";
    m.entries = {{true, ".", 0, {}}, {true, "a b", 0, {}},
                 {false, "a b/c.txt", 12, std::string(32, 'e')}};
    m.menuEntry = "/h/.local/share/applications/unlocker-TIDE-10.desktop";
    const std::string text = unlocker::EncodeManifest(m);
    // 21 characters and a CR LF make the 23. The cases below end their lines with a bare LF and
    // are read too, so the parser takes both endings.
    EXPECT_EQ(text.substr(0, 23), "# unlocker manifest 1\r\n");
    platform::Result<InstallManifest> back = unlocker::ParseManifest(text);
    ASSERT_TRUE(back) << back.GetError().Describe();
    // Comparing the encoded texts covers whatever the encoding writes, without comparing the
    // fields one by one.
    EXPECT_EQ(unlocker::EncodeManifest(*back), text);

    // A complete and acceptable beginning, so a refusal below can come only from the line that is
    // appended to it.
    const std::string head = "# unlocker manifest 1\nproduct\tX\ncode\tX\n";
    const std::string hash(32, '0');
    // A file line holds size, hash and path, separated by tabs; a folder line holds just the path.
    // The path "." is refused for a file, although a folder entry may use it, as above.
    // "a/../../b" shows that a climb in the middle of a path counts as well.
    const struct { std::string line; bool read; } cases[] = {
        {"file\t3\t" + hash + "\tok.txt", true},
        {"folder\tsub/dir", true},
        {"file\t3\t" + hash + "\t../outside.txt", false},
        {"file\t3\t" + hash + "\t/etc/passwd", false},
        {"file\t3\t" + hash + "\ta/../../b", false},
        {"file\t3\t" + hash + "\t.", false},
        {"folder\t..", false},
        {"folder\ta//b", false},
        {"file\t-3\t" + hash + "\tx", false},
        {"file\t3\tnothex\tx", false},
        {"menu\trelative.desktop", false},
        {"what\tever", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bool(unlocker::ParseManifest(head + c.line + "\n")), c.read) << c.line;
    EXPECT_FALSE(unlocker::ParseManifest("product\tX\n"));   // not ours
    // Characters such as a slash or a space become underscores, so a product code cannot turn the
    // file name into a path.
    EXPECT_EQ(unlocker::ManifestFileName("A/B C"), ".unlocker-A_B_C.manifest");
}

TEST_F(ManifestTest, MenuEntryIsValidStartsTheProgramAndGoesWithTheProduct) {
    // A folder and a name that need the format's quoting and escapes.
    const fs::path odd = env_.Root() / "my $downloads 100% \"new\"";
    fs::create_directories(odd);
    fs::current_path(odd);
    PayloadSpec plan = Product();
    plan.productName = "Tide \\ Table";
    ASSERT_TRUE(Install(plan).success);
    const fs::path program = odd / "tides";
    // Comes after the installation, as it adds the entry and the icon to the manifest already
    // standing in the folder.
    ASSERT_TRUE(unlocker::AddToMenu(odd, "TIDE-10", "Tide \\ Table", program, "\x89PNG stand-in"));

    const fs::path entry = env_.Root() / "data" / "applications" / "unlocker-TIDE-10.desktop";
    const fs::path icon = env_.Root() / "data" / "icons" / "hicolor" / "128x128" / "apps" /
                          "unlocker-TIDE-10.png";
    ASSERT_TRUE(fs::is_regular_file(entry));
    EXPECT_EQ(ReadFileBytes(icon), "\x89PNG stand-in");
    const std::string text = ReadFileBytes(entry);
    EXPECT_NE(text.find("\nName=Tide \\\\ Table\n"), std::string::npos) << text;
    // Two layers of escaping meet here. Inside the quoted argument a dollar sign or a quote gets a
    // backslash, and the value as a whole then has its backslashes doubled, so the file holds \\$
    // and \\". The percent sign is doubled because a single one would start a field code.
    EXPECT_NE(text.find("\nExec=\"" + env_.Root().string() +
                        "/my \\\\$downloads 100%% \\\\\"new\\\\\"/tides\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nIcon=unlocker-TIDE-10\n"), std::string::npos) << text;
    if (fs::exists("/usr/bin/desktop-file-validate")) {
        const std::string command = "/usr/bin/desktop-file-validate '" + entry.string() + "' > '" +
                                    (env_.Root() / "validate.txt").string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << ReadFileBytes(env_.Root() / "validate.txt");
        // The validator can exit with 0 and still print warnings or hints; an empty output rules
        // those out too.
        EXPECT_EQ(ReadFileBytes(env_.Root() / "validate.txt"), "");
    } else {
        ADD_FAILURE() << "desktop-file-validate is missing (desktop-file-utils)";
    }

    // Read only now, because a manifest read before AddToMenu would lack the two paths and removal
    // would leave both files behind.
    platform::Result<InstallManifest> m = unlocker::ReadManifest(odd, "TIDE-10");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->menuEntry, entry.string());
    EXPECT_EQ(m->icon, icon.string());
    const unlocker::RemoveReport report = unlocker::RemoveInstallation(odd, *m);
    EXPECT_TRUE(report.kept.empty());
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(icon));
    EXPECT_TRUE(Entries(odd).empty());
}

// The product's files f01 to f12 meet none, one or twelve files of the same names. The question
// names at most ten of them and counts the rest, so twelve give ten lines and "and 2 more".
TEST_F(ManifestTest, FilesOfTheCustomersAreReplacedOnlyAfterAYes) {
    std::vector<PayloadItemSpec> items = {{false, "tides", "#!/bin/sh\n", 0}};
    for (int i = 1; i <= 12; ++i) {
        const std::string name = (i < 10 ? "f0" : "f") + std::to_string(i) + ".txt";
        items.push_back({false, name, "product's " + name, 0});
    }
    PayloadSpec plan = Product();
    plan.items = items;
    // Product() summed its own items, so the size is set again once they are exchanged. The new
    // ones hold 10 + 12 * 17 = 214 bytes, which 1000 covers.
    plan.installSize = 1000;
    const struct Case {
        int present;      // the customer's files f01.. already there
        bool yes;
        const char* asked;   // the list in the question; null: no question
    } cases[] = {
        {0, false, nullptr},
        {1, false, "f01.txt\n"},
        {1, true, "f01.txt\n"},
        {12, false, "f01.txt\nf02.txt\nf03.txt\nf04.txt\nf05.txt\nf06.txt\nf07.txt\nf08.txt\n"
                    "f09.txt\nf10.txt\nand 2 more\n"},
        {12, true, "f01.txt\nf02.txt\nf03.txt\nf04.txt\nf05.txt\nf06.txt\nf07.txt\nf08.txt\n"
                   "f09.txt\nf10.txt\nand 2 more\n"},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.present) + (c.yes ? " yes" : " no");
        fs::current_path(env_.Root());
        fs::remove_all(here_);
        fs::create_directories(here_);
        fs::current_path(here_);
        for (int i = 1; i <= c.present; ++i) {
            const std::string name = (i < 10 ? "f0" : "f") + std::to_string(i) + ".txt";
            WriteFileBytes(here_ / name, "the customer's " + name);
        }
        const std::vector<std::string> before = Entries(here_);
        ui_.replaceQuestions.clear();
        ui_.answerReplace = c.yes;
        const unlocker::InstallResult result = Install(plan);
        if (!c.asked) {
            EXPECT_TRUE(ui_.replaceQuestions.empty()) << what;
        } else {
            ASSERT_EQ(ui_.replaceQuestions.size(), 1u) << what;
            EXPECT_EQ(ui_.replaceQuestions[0], "Unlocker Message: These files in " + here_.string() +
                                                   " would be replaced:\n" + c.asked + "Replace them?")
                << what;
        }
        // No question means nothing stood in the way, so the installation goes ahead even where
        // the prepared answer is No.
        const bool installs = !c.asked || c.yes;
        EXPECT_EQ(result.success, installs) << what;
        // A No ends without success but is told apart from a failure by this flag, and no box is
        // shown for it.
        EXPECT_EQ(result.declined, !installs) << what;
        if (!installs) {
            // Nothing written at all: every byte of the customer's as it was, no manifest.
            EXPECT_EQ(Entries(here_), before) << what;
            for (int i = 1; i <= c.present; ++i) {
                const std::string name = (i < 10 ? "f0" : "f") + std::to_string(i) + ".txt";
                EXPECT_EQ(ReadFileBytes(here_ / name), "the customer's " + name) << what;
            }
        } else {
            EXPECT_EQ(ReadFileBytes(here_ / "f01.txt"), "product's f01.txt") << what;
            EXPECT_EQ(ReadFileBytes(here_ / "f12.txt"), "product's f12.txt") << what;
        }
        EXPECT_TRUE(ui_.boxes.empty()) << what;
    }
}

TEST_F(ManifestTest, AFailureAfterYesLeavesEveryOriginalAsItWas) {
    PayloadSpec plan = Product();
    plan.checksum = true;
    // The disk fills up in the middle of the product; or every file is written and the
    // checksum then finds a byte changed on the way.
    for (const bool damaged : {false, true}) {
        fs::current_path(env_.Root());
        fs::remove_all(here_);
        fs::create_directories(here_);
        fs::current_path(here_);
        WriteFileBytes(here_ / "readme.txt", "the customer's readme");
        WriteFileBytes(here_ / "other.txt", "untouched");
        const std::vector<std::string> before = Entries(here_);
        ui_.replaceQuestions.clear();
        ui_.answerReplace = true;
        // 30 is less than the product's 44 bytes, so writing breaks off before the product is
        // whole. The undamaged round comes first, so -1 has to lift that limit again for the
        // second.
        system_.writeBudget = damaged ? -1 : 30;
        std::string file = support::BuildUnlocker(plan);
        // The checksum was computed when the payload was built, so a change made afterwards no
        // longer matches it. The length stays the same, which leaves the checksum as the means of
        // noticing.
        if (damaged) file[file.find("read me")] = 'R';
        const fs::path unlocker = env_.Root() / "unlocker";
        WriteFileBytes(unlocker, file);
        payload::TInfile reader(unlocker.string(), 8192);
        ASSERT_TRUE(reader.Open());
        reader.Close();
        EXPECT_FALSE(unlocker::InstallProduct(reader, ui_, system_, here_).success) << damaged;
        EXPECT_EQ(ui_.replaceQuestions.size(), 1u) << damaged;
        // The listing includes hidden names, so a forgotten temporary or a manifest would make it
        // differ.
        EXPECT_EQ(Entries(here_), before) << damaged;
        EXPECT_EQ(ReadFileBytes(here_ / "readme.txt"), "the customer's readme") << damaged;
        EXPECT_FALSE(unlocker::HasManifest(here_, "TIDE-10")) << damaged;
    }
}
