// An installation is all or nothing: every way out before the end leaves the folder as it
// was, and a killed one is undone (or finished) by the next start.
#include "shell/install_journal.h"
#include "shell/install_manifest.h"

#include "support/payload_builder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>

#include "install_fixture.h"

using namespace installtest;

namespace {

// Every entry below the folder, hidden ones too: a file's bytes, "<folder>" for a folder,
// "<other>" for anything else.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().lexically_relative(folder).string();
        if (e.is_symlink()) out[name] = "<other>";
        else if (e.is_directory()) out[name] = "<folder>";
        else if (e.is_regular_file()) out[name] = support::ReadFileBytes(e.path());
        else out[name] = "<other>";
    }
    return out;
}

class InstallTransactionTest : public InstallTest {
protected:
    // The customer's folder before: a file the product replaces, a folder of their own.
    void PutCustomersFiles() {
        support::WriteFileBytes(here_ / "NOTES", "the customer's notes");
        fs::create_directories(here_ / "OLD");
        support::WriteFileBytes(here_ / "OLD" / "KEEP", "kept");
    }
    PayloadSpec Plan() {
        PayloadSpec plan = Product({{false, "MAIN", std::string(70000, 'm'), kStamp},
                                    {false, "NOTES", "new notes", kStamp},
                                    {true, "\\DOCS", "", kStamp},
                                    {true, "\\DOCS\\DEEP", "", kStamp},
                                    {false, "DOCS\\DEEP\\A", "a", kStamp},
                                    {false, "OLD\\NEW", "new", kStamp},
                                    {false, "LAST", "0123456789", kStamp}});
        plan.checksum = true;
        return plan;
    }
    void ExpectWhole(const char* what) {
        EXPECT_EQ(support::ReadFileBytes(here_ / "MAIN"), std::string(70000, 'm')) << what;
        EXPECT_EQ(support::ReadFileBytes(here_ / "NOTES"), "new notes") << what;
        EXPECT_EQ(support::ReadFileBytes(here_ / "DOCS/DEEP/A"), "a") << what;
        EXPECT_EQ(support::ReadFileBytes(here_ / "OLD/NEW"), "new") << what;
        EXPECT_EQ(support::ReadFileBytes(here_ / "LAST"), "0123456789") << what;
        // Nothing hidden beside them but the manifest of what was made.
        EXPECT_TRUE(fs::is_regular_file(here_ / unlocker::ManifestFileName(""))) << what;
        EXPECT_EQ(Snapshot(here_).size(), 10u) << what;
    }
};

TEST_F(InstallTransactionTest, EveryWayOutLeavesTheFolderAsItWas) {
    const struct Case {
        const char* what;
        const char* folderInTheWay;   // made in the folder before the installation
        std::function<void(PayloadSpec&)> damagePlan;
        std::int64_t writeBudget;
        int syncError;
        bool damageByte;
        bool damaged;
    } cases[] = {
        {"a folder stands where a later file goes", "LAST", nullptr, -1, 0, false, false},
        {"a later folder stands already", "DOCS", nullptr, -1, 0, false, false},
        {"the disk fills up in the main item", nullptr, nullptr, 40000, 0, false, false},
        {"the disk fills up in the last item", nullptr, nullptr, 70000 + 9 + 1 + 3 + 2, 0, false, false},
        // Everything written, but the disk cannot say it holds it: no name is given.
        {"the sync before the names fails", nullptr, nullptr, -1, EIO, false, false},
        {"a damaged byte in the last item", nullptr, nullptr, -1, 0, true, true},
        {"a damaged item size", nullptr, [](PayloadSpec& p) { p.items[4].size = 5000; }, -1, 0, false,
         true},
        {"the last record cut short", nullptr, [](PayloadSpec& p) { p.cutTail = 10 + 93 - 5; }, -1, 0,
         false, true},
    };
    for (const Case& c : cases) {
        Fresh();
        ui_ = RecordingUi();
        PutCustomersFiles();
        if (c.folderInTheWay) fs::create_directory(here_ / c.folderInTheWay);
        const auto before = Snapshot(here_);
        PayloadSpec plan = Plan();
        if (c.damagePlan) c.damagePlan(plan);
        std::string file = support::BuildUnlocker(plan);
        if (c.damageByte) file[file.find("0123456789") + 4] = 'X';
        const fs::path path = env_.Root() / "unlocker";
        support::WriteFileBytes(path, file);
        system_.writeBudget = c.writeBudget;
        system_.syncError = c.syncError;
        const auto result = InstallFrom(path);
        EXPECT_FALSE(result.success) << c.what;
        EXPECT_EQ(result.damaged, c.damaged) << c.what;
        EXPECT_EQ(Snapshot(here_), before) << c.what;
        EXPECT_EQ(ui_.opened, ui_.closed) << c.what;
        if (c.damaged || c.syncError) {
            ASSERT_FALSE(ui_.boxes.empty()) << c.what;
            const std::string said = ui_.boxes.back().text;
            const std::string expected =
                c.damaged ? "Please download it again." : "Cannot write to " + here_.string();
            EXPECT_NE(said.find(expected), std::string::npos) << c.what << ": " << said;
        }
        // A retry is not refused as "already unlocked": it installs the product.
        system_.writeBudget = -1;
        system_.syncError = 0;
        ui_ = RecordingUi();
        if (c.folderInTheWay) fs::remove(here_ / c.folderInTheWay);
        ASSERT_TRUE(Install(Plan()).success) << c.what;
        ExpectWhole(c.what);
    }
}

// Renames cut short after the commit mark (here: something took a new file's name meanwhile)
// are finished by the next start, the manifest of what was made with them.
TEST_F(InstallTransactionTest, CommitCutShortIsFinishedByTheNextStart) {
    PutCustomersFiles();
    system_.beforeSync = [this] { support::WriteFileBytes(here_ / "LAST", "in the way"); };
    EXPECT_FALSE(Install(Plan()).success);
    system_.beforeSync = nullptr;
    ASSERT_FALSE(ui_.boxes.empty());
    EXPECT_EQ(ui_.boxes.back().text, "Unlocker Error. Cannot create " + (here_ / "LAST").string() + ".");
    fs::remove(here_ / "LAST");
    unlocker::RecoverInstallations(here_, "unlocker");
    ExpectWhole("after the next start");
}

// A payload that gives one name twice: a later file takes an earlier file's place, the main
// item's too; a file and a folder of one name fail the installation, leaving nothing.
TEST_F(InstallTransactionTest, NamesGivenTwice) {
    const struct Case {
        const char* what;
        std::vector<PayloadItemSpec> items;
        bool success;
        std::vector<std::pair<std::string, std::string>> files;
    } cases[] = {
        {"a file twice", {{false, "MAIN", "m", kStamp}, {false, "X", "one", kStamp}, {false, "X", "two", kStamp}},
         true, {{"MAIN", "m"}, {"X", "two"}}},
        {"the main item twice", {{false, "MAIN", "one", kStamp}, {false, "MAIN", "two", kStamp}}, true,
         {{"MAIN", "two"}}},
        {"a file, then a folder", {{false, "MAIN", "m", kStamp}, {false, "X", "one", kStamp}, {true, "\\X", "", kStamp}},
         false, {}},
        {"a folder, then a file", {{false, "MAIN", "m", kStamp}, {true, "\\X", "", kStamp}, {false, "X", "one", kStamp}},
         false, {}},
    };
    for (const Case& c : cases) {
        Fresh();
        ui_ = RecordingUi();
        EXPECT_EQ(Install(Product(c.items)).success, c.success) << c.what;
        std::map<std::string, std::string> expected;
        for (const auto& [name, bytes] : c.files) expected[name] = bytes;
        std::map<std::string, std::string> got = Snapshot(here_);
        if (c.success) {
            // The manifest lists each file once, as its last record made it.
            const auto manifest = unlocker::ParseManifest(got[unlocker::ManifestFileName("")]);
            ASSERT_TRUE(manifest) << c.what;
            std::map<std::string, std::uint64_t> listed;
            for (const auto& e : manifest->entries) EXPECT_TRUE(listed.emplace(e.path, e.size).second) << c.what;
            std::map<std::string, std::uint64_t> sizes;
            for (const auto& [name, bytes] : c.files) sizes[name] = bytes.size();
            EXPECT_EQ(listed, sizes) << c.what;
        }
        EXPECT_EQ(got.erase(unlocker::ManifestFileName("")), c.success ? 1u : 0u) << c.what;
        EXPECT_EQ(got, expected) << c.what;
    }
}

// The machine that kills the installer when `killAfter` bytes have been written, as a
// customer's power button or `kill -9` would.
struct KillingSystem : FakeSystem {
    std::int64_t killAfter = 0;
    ssize_t Write(int handle, const char* data, std::size_t count) override {
        if (killAfter <= 0) ::raise(SIGKILL);
        count = std::min<std::size_t>(count, std::size_t(killAfter));
        killAfter -= std::int64_t(count);
        return FakeSystem::Write(handle, data, count);
    }
};

// Installs `payload` into `folder` in a child process killed once `killAfter` bytes are
// written; the child's wait status.
int InstallKilledAfter(const fs::path& payload, const fs::path& folder, std::int64_t killAfter) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        KillingSystem system;
        system.killAfter = killAfter;
        RecordingUi ui;
        payload::TInfile reader(payload.string(), 8192);
        if (!reader.Open()) ::_exit(1);
        reader.Close();
        unlocker::InstallProduct(reader, ui, system, folder);
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child ? status : -1;
}

TEST_F(InstallTransactionTest, KilledInstallationIsUndoneByTheNextStart) {
    const fs::path path = WritePayload(Plan());
    for (const std::int64_t killAfter : {std::int64_t(0), std::int64_t(50000), std::int64_t(70005)}) {
        Fresh();
        PutCustomersFiles();
        const auto before = Snapshot(here_);
        const int status = InstallKilledAfter(path, here_, killAfter);
        ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << killAfter;
        // The killed run left its hidden files; nothing took a visible name.
        const auto left = Snapshot(here_);
        EXPECT_GT(left.size(), before.size()) << killAfter;
        EXPECT_FALSE(fs::exists(here_ / "MAIN")) << killAfter;
        EXPECT_EQ(support::ReadFileBytes(here_ / "NOTES"), "the customer's notes") << killAfter;

        unlocker::RecoverInstallations(here_, "unlocker");
        EXPECT_EQ(Snapshot(here_), before) << killAfter;
        ui_ = RecordingUi();
        ASSERT_TRUE(InstallFrom(path).success) << killAfter;
        ExpectWhole("after a kill");
    }
}

// A journal that a live installation holds is left alone, and so is everything it lists.
TEST_F(InstallTransactionTest, LiveInstallationIsLeftAlone) {
    const fs::path path = WritePayload(Plan());
    ASSERT_NE(InstallKilledAfter(path, here_, 100), -1);
    const auto left = Snapshot(here_);
    ASSERT_EQ(left.count(".unlocker.kit-install"), 1u);
    const int held = ::open((here_ / ".unlocker.kit-install").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    unlocker::RecoverInstallations(here_, "unlocker");
    unlocker::RecoverInstallations(here_, "another-unlocker");
    EXPECT_EQ(Snapshot(here_), left);
    ::close(held);
    unlocker::RecoverInstallations(here_, "unlocker");
    EXPECT_TRUE(fs::is_empty(here_));
}

}  // namespace
