#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace support {

// A fresh temporary HOME with XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR inside it, for as long as
// the object lives; the previous environment comes back afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Home() const { return root_ / "home"; }
    std::filesystem::path Config() const { return root_ / "home" / ".config"; }
    std::filesystem::path Data() const { return root_ / "home" / ".local" / "share"; }
    std::filesystem::path Runtime() const { return root_ / "runtime"; }

private:
    std::filesystem::path root_;
    struct Saved { std::string name; bool had; std::string value; };
    Saved saved_[4];
};

// Base fixture: every test runs in its own TempHome.
class IsolatedTest : public ::testing::Test {
protected:
    TempHome env_;
};

// The process's current folder is `folder` (made if missing) for as long as the guard
// lives; the earlier one comes back afterwards. The installer works in the current folder.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path saved_;
};

// While it lives, no file of this process may grow past `bytes`: writes beyond fail as
// they would on a full disk (even for root, who passes every permission check).
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long oldSoft_;
    void (*oldHandler_)(int);
};

// Whole-file helpers for fixtures.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);
// Whether any regular file under `folder` holds `text` (a secret that must not be kept).
bool AnyFileHolds(const std::filesystem::path& folder, const std::string& text);

// The folder of shared test data (tests/), for files such as the card test vectors.
std::filesystem::path TestDataDir();

}  // namespace support
