#pragma once

// The installer's file-system side: builds an item's path below the installation folder,
// tests for an existing first item, makes folders and files under hidden names, writes
// them, gives them their stored date and time, and puts them all in place at the end
// (see install_journal.h). Nothing is written outside the installation folder: item
// names go through ItemRelativePath, no symbolic link on the way is followed, and a file
// that stands there already is replaced rather than written into, so no hard link carries
// the data out either.

#include "shell/install_ui.h"
#include "shell/writeback.h"
#include "payload/payload_layout.h"

#include "platform/file_io.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unlocker {

// One item's place, its name checked once.
struct CheckedItem {
    payload::ItemKind kind = payload::ItemKind::File;
    // Below the installation folder, "/"-separated UTF-8; nothing when the name is refused.
    std::optional<std::string> relative;
    // The full path, UTF-8, for messages; for a refused name only ever shown.
    std::string path;
};

class InstallJournal;

class TOutFile {
public:
    // `baseDirectory` and `folderName` are UTF-8; the items go into baseDirectory/folderName,
    // or into baseDirectory itself when folderName is empty. `unlockerName` names the
    // installation's journal in baseDirectory.
    TOutFile(const std::string& baseDirectory, const std::string& folderName,
             std::string unlockerName, InstallUi& ui, InstallSystem& system);
    // An installation not committed is removed.
    ~TOutFile();
    TOutFile(const TOutFile&) = delete;
    TOutFile& operator=(const TOutFile&) = delete;

    // Checks the item's name (the payload's, Windows-1252) and joins its full path.
    CheckedItem CheckItem(const std::string& name, payload::ItemKind kind) const;

    // The kind of the entry that stands at the item's place: Folder for exactly a folder,
    // File for anything else (a file, a link). Nothing when no entry stands there, or the
    // name is refused.
    std::optional<payload::ItemKind> StatItem(const CheckedItem& item) const;

    // Starts the installation's journal, and makes the installation folder (under a hidden
    // name until Commit) when the items go into a named one that does not exist yet. False
    // when either cannot be made or what stands at the folder's name is no plain folder.
    bool CreateBase();
    // Makes the folder, or creates the file empty and keeps it open for WriteItem; sets
    // itemPath. Each gets a hidden name of its own in its folder until Commit; a file that
    // stands at the item's name keeps its data until then, and is never written into (its
    // data may be shared through a hard link with a file outside). False when the name is
    // refused, the entry cannot be made, a folder stands in a file's place or anything in a
    // folder's, or what stands in a file's place is no regular file.
    bool CreateItem(const CheckedItem& item, std::uint32_t timeStamp);
    // Writes all `count` bytes; shows "Cannot write to " and the path when they do not all
    // go. A file whose data begins with an ELF header or "#!" is made executable.
    bool WriteItem(const char* buffer, std::size_t count);
    // Gives the file its stored date and time, starts the writeback of what is left of its
    // data and closes it (Commit syncs it); false (with the write message) when the close
    // fails. After a failed WriteItem it only closes the file and returns false.
    bool FinishItem();

    // Makes a file of the installation's own (not an item) named `name` in the installation
    // folder, holding `bytes`, under a hidden name like the items until Commit; it replaces
    // a regular file of that name. False when it cannot be made or written whole (nothing of
    // it stays then); the installation goes on without it.
    bool StageOwnFile(const std::string& name, std::string_view bytes);

    // Syncs the file systems holding the new entries, then puts every entry under its own
    // name, the first item last, so that the first item standing means the whole product
    // stands, and syncs the folders. False, with the message shown, when the sync fails or
    // the journal cannot record the commit (everything made is removed then) or an entry
    // cannot take its name (the next start finishes it).
    bool Commit();

    // Removes every file and folder that this installation made, the newest first, and its
    // journal; what stood there before is as it was. For an installation that cannot be
    // completed.
    void RemoveCreated();

    // The first item's full path, UTF-8: where the product can be found.
    void SetCheckPath(const std::string& path) { checkPath = path; }
    const std::string& CheckPath() const { return checkPath; }
    // Full paths, UTF-8, for messages.
    const std::string& ItemPath() const { return itemPath; }
    const std::string& BasePath() const { return basePath; }
    // The file just written was made executable.
    bool Executable() const { return executable_; }
    // The installation makes the named folder the items go into.
    bool MadeBase() const { return !baseHidden_.empty(); }

private:
    // One entry made under a hidden name. `parent` is its folder's path as it stands
    // during the installation, relative to the installation folder.
    struct Staged {
        std::string parent;
        std::string hidden;
        std::string visible;
        std::string shown;      // the full path, UTF-8, for messages
        bool folder = false;
        bool replace = false;   // takes the place of a file that stands there
        bool dropped = false;   // a later item of the same name took its place
    };

    int BaseFd() const;
    // Where the folder `visible` (relative to the installation folder) stands during the
    // installation: below a folder this installation made, under the hidden names.
    std::string ActualFolder(const std::string& visible) const;
    // The folder at that path, opened without following links and kept for the next item
    // in it; -1 when it cannot be reached.
    int OpenActual(const std::string& actual) const;
    // Makes a hidden entry for `visible` in `parent` (the folder at `actualParent`),
    // recorded in the journal first; the name made, or nothing.
    std::optional<std::string> MakeHidden(int parent, const std::string& journalParent,
                                          const std::string& visible, bool folder);
    // A path relative to the installation folder as the journal gives it: relative to
    // the base directory.
    std::string FromBase(const std::string& actual) const;
    void ShowCannotWrite(const std::string& path);

    std::string checkPath;
    std::string itemPath;
    bool isFolder = false;
    std::string basePath;
    std::uint32_t fileTime = 0;
    platform::UniqueFd handle;   // the file being written

    std::string baseDirectory_;
    std::string folderName_;
    std::string unlockerName_;
    bool writeFailed_ = false;
    std::uint64_t written_ = 0;   // bytes of the current file written so far
    std::uint64_t writebackFrom_ = 0;   // where its writeback has not been started yet
    bool executable_ = false;
    std::unique_ptr<InstallJournal> journal_;
    bool committed_ = false;
    std::vector<Staged> staged_;            // in the order made
    std::size_t mainEntry_ = std::string::npos;   // the first item's, in staged_
    std::map<std::string, std::string> stagedFolders_;   // visible path -> actual path
    std::map<std::string, std::size_t> stagedNames_;     // visible path -> entry in staged_
    std::string baseHidden_;   // the installation folder's hidden name, when this made it
    std::string rootRelative_; // the installation folder as it stands, below the base
    mutable platform::UniqueFd baseFd_;
    platform::UniqueFd root_;
    mutable platform::UniqueFd parent_;
    mutable std::string parentRelative_;
    mutable platform::UniqueFd statParent_;   // StatItem's last folder, or none there
    mutable std::string statParentPath_;
    mutable bool statParentOpened_ = false;
    InstallUi& ui_;
    InstallSystem& system_;
    Writeback writeback_;
};

}  // namespace unlocker
