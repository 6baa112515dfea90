#pragma once

// The record that makes an installation all or nothing. While the items are written, every
// new file and folder has a hidden name of its own in its folder, and the journal, a hidden
// locked file in the installation place, lists each one before it is made. Once everything
// is written and checked, the journal gets the list of renames that put the entries in
// place and a commit mark, and the renames follow. An unlocker that starts finds the
// journals an earlier run of it left (killed on its way): with the commit mark it does the
// renames left to do, without it removes what that run made. So a kill leaves either the
// whole product or the folder as it was.

#include "platform/file_io.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace unlocker {

// One entry the installation made under a hidden name. `parent` is the folder that holds
// it, relative to the journal's folder ("" for that folder itself), "/"-separated.
struct StagedEntry {
    std::string parent;
    std::string hidden;
    bool folder = false;
};

// One rename of the commit: `hidden` in `parent` takes the name `visible`. `replace`: the
// entry takes the place of a file that stands there; otherwise nothing may stand there.
struct CommitRename {
    std::string parent;
    std::string hidden;
    std::string visible;
    bool replace = false;
};

// The hidden name for a new entry that will be called `visible`: "." + the name + ".kit-unlock"
// + `slot`, short enough for the file system's name limit.
std::string HiddenName(std::string_view visible, int slot);
// The name is one HiddenName made.
bool IsHiddenName(std::string_view name);

// Opens the folder `relative` ("" for `at` itself, "/"-separated) below the folder `at`,
// following no symbolic link on the way.
platform::UniqueFd OpenFolderBelow(int at, std::string_view relative);

// Renames `hidden` to `visible` in `folder`; with `replace` false only where no entry of
// that name stands. errno is set on failure.
bool RenameEntry(int folder, const std::string& hidden, const std::string& visible, bool replace);

class InstallJournal {
public:
    // Makes a journal for the unlocker named `unlockerName` in the folder `folder`, locked
    // for as long as this object lives. Null (errno set) when none can be made.
    static std::unique_ptr<InstallJournal> Begin(int folder, std::string_view unlockerName);
    ~InstallJournal();
    InstallJournal(const InstallJournal&) = delete;
    InstallJournal& operator=(const InstallJournal&) = delete;

    // Records an entry about to be made. False when the journal cannot take it.
    bool Stage(const StagedEntry& entry);
    // Records one rename of the commit; they reach the file a large piece at a time.
    bool AddRename(const CommitRename& rename);
    // Records the renames added and the commit mark, and syncs the journal: from here on
    // the installation is done, by this run or by the next start.
    bool Commit();
    // Removes the journal: the installation is in place, or everything it made is gone.
    void Remove();

private:
    InstallJournal(int folder, std::string name, platform::UniqueFd fd)
        : folder_(folder), name_(std::move(name)), fd_(std::move(fd)) {}
    bool Append(const std::string& line);

    int folder_;   // not owned
    std::string name_;
    platform::UniqueFd fd_;
    std::string pending_;   // renames not written yet
};

// Finishes or undoes what earlier runs of the unlocker named `unlockerName` left in
// `folder`: each of its journals that no live unlocker holds. Touches nothing but entries
// of the hidden names the journal lists, regular files and folders only, reached without
// following links.
void RecoverInstallations(const std::filesystem::path& folder, std::string_view unlockerName);

}  // namespace unlocker
