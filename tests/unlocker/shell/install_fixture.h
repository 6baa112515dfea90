#pragma once

// What the installer's tests share: a recorder of what the installer shows, a machine whose
// disk fills up on demand, and a fixture that installs a payload into a folder of its own.

#include "payload/infile.h"
#include "shell/install.h"
#include "shell/install_manifest.h"

#include "support/payload_builder.h"
#include "support/temp_home.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace installtest {

namespace fs = std::filesystem;
using support::PayloadItemSpec;
using support::PayloadSpec;
using unlocker::BoxIcon;


struct Box {
    std::string text, caption;
    BoxIcon icon;
    bool owned;
};

// Records every box and answers the questions as told.
struct RecordingUi : unlocker::InstallUi {
    std::vector<Box> boxes;
    std::vector<std::string> questions;
    bool answerYes = false;
    std::vector<std::string> saveTitles;
    std::deque<std::optional<fs::path>> saveAnswers;
    int opened = 0, closed = 0;
    std::uint64_t written = 0, total = 0;

    void Message(const std::string& text, const std::string& caption, BoxIcon icon,
                 bool owned) override {
        boxes.push_back({text, caption, icon, owned});
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        questions.push_back(caption + ": " + text);
        return answerYes;
    }
    // Replacing is answered Yes, so the tests of what a replace does get one; the
    // question's own tests answer otherwise.
    std::vector<std::string> replaceQuestions;
    bool answerReplace = true;
    bool AskReplace(const std::string& text, const std::string& caption) override {
        replaceQuestions.push_back(caption + ": " + text);
        return answerReplace;
    }
    std::optional<fs::path> ChooseFolder(const std::string& title) override {
        saveTitles.push_back(title);
        if (saveAnswers.empty()) return std::nullopt;
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    void OpenProgress() override { ++opened; }
    void ShowProgress(std::uint64_t w, std::uint64_t t) override { written = w, total = t; }
    void CloseProgress() override { ++closed; }
};

// Plenty of room unless told otherwise; writes pass until `writeBudget` bytes have gone;
// a sync fails with `syncError` when set; programs are recorded, not started, unless
// `realStart`.
struct FakeSystem : unlocker::InstallSystem {
    std::optional<std::uintmax_t> freeSpace = std::uintmax_t(1) << 40;
    std::int64_t writeBudget = -1;
    int syncError = 0;
    std::function<void()> beforeSync;   // runs as the sync before the commit begins
    bool realStart = false;
    std::vector<std::pair<fs::path, fs::path>> started;

    std::optional<std::uintmax_t> FreeSpace(const fs::path&) override { return freeSpace; }
    ssize_t Write(int handle, const char* data, std::size_t count) override {
        if (writeBudget >= 0) {
            if (writeBudget == 0) { errno = ENOSPC; return -1; }
            count = std::min<std::size_t>(count, std::size_t(writeBudget));
            writeBudget -= std::int64_t(count);
        }
        return InstallSystem::Write(handle, data, count);
    }
    platform::Status SyncFileSystem(int handle) override {
        if (beforeSync) beforeSync();
        if (syncError == 0) return InstallSystem::SyncFileSystem(handle);
        return platform::Error{"Cannot sync", {}, std::error_code(syncError, std::generic_category())};
    }
    platform::Status StartProgram(const fs::path& program, const fs::path& dir) override {
        if (realStart) return InstallSystem::StartProgram(program, dir);
        started.emplace_back(program, dir);
        return {};
    }
};

const std::uint32_t kStamp = support::DosStamp(2021, 6, 15, 14, 30, 46);

class InstallTest : public support::IsolatedTest {
protected:

    static PayloadSpec Product(std::vector<PayloadItemSpec> items) {
        PayloadSpec s;
        s.productName = "Tide Table";
        s.items = std::move(items);
        for (const auto& i : s.items) s.installSize += std::uint32_t(i.data.size());
        return s;
    }
    InstallTest() { fs::create_directories(here_); }
    // An empty installation folder again.
    void Fresh() {
        fs::remove_all(here_);
        fs::create_directories(here_);
    }
    fs::path WritePayload(const PayloadSpec& plan) {
        return support::WriteUnlocker(env_.Root() / "unlocker", plan);
    }
    unlocker::InstallResult Install(const PayloadSpec& plan) { return InstallFrom(WritePayload(plan)); }
    unlocker::InstallResult InstallFrom(const fs::path& path) { return InstallFrom(path, here_); }
    unlocker::InstallResult InstallFrom(const fs::path& path, const fs::path& folder) {
        payload::TInfile reader(path.string(), 8192);
        EXPECT_TRUE(reader.Open());
        reader.Close();
        return unlocker::InstallProduct(reader, ui_, system_, folder);
    }
    // Everything below the folder, as relative paths, but a successful installation's
    // manifest (its own tests look at that).
    static std::vector<std::string> Entries(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.path().filename() != unlocker::ManifestFileName(""))
                out.push_back(e.path().lexically_relative(folder).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    const fs::path here_ = env_.Root() / "customer";
    // The installation goes into the folder it is given, never the current one.
    support::WorkingFolder working_{env_.Root() / "started-from"};
    RecordingUi ui_;
    FakeSystem system_;
};

}  // namespace installtest
