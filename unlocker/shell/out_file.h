#pragma once

// The installer's file-system side: builds an item's path below the installation folder,
// tests for an existing first item, makes folders and files, writes them and gives them
// their stored date and time. Nothing is written outside the installation folder: item
// names go through ItemRelativePath, no symbolic link on the way is followed, and a file
// that stands there already is replaced rather than written into, so no hard link carries
// the data out either.

#include "shell/install_ui.h"
#include "payload/payload_layout.h"

#include "platform/file_io.h"

#include <cstdint>
#include <optional>
#include <string>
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

class TOutFile {
public:
    // `baseDirectory` and `folderName` are UTF-8; the items go into baseDirectory/folderName,
    // or into baseDirectory itself when folderName is empty.
    TOutFile(const std::string& baseDirectory, const std::string& folderName, InstallUi& ui,
             InstallSystem& system);
    ~TOutFile();
    TOutFile(const TOutFile&) = delete;
    TOutFile& operator=(const TOutFile&) = delete;

    // Checks the item's name (the payload's, Windows-1252) and joins its full path.
    CheckedItem CheckItem(const std::string& name, payload::ItemKind kind) const;

    // The kind of the entry that stands at the item's place: Folder for exactly a folder,
    // File for anything else (a file, a link). Nothing when no entry stands there, or the
    // name is refused.
    std::optional<payload::ItemKind> StatItem(const CheckedItem& item) const;

    // Makes the installation folder when the items go into a named one that does not exist
    // yet. False when it cannot be made or is no plain folder.
    bool CreateBase();
    // Makes the folder, or creates the file empty and keeps it open for WriteItem; sets
    // itemPath. A file that stands there already is replaced by a new one, renamed over it
    // by FinishItem, and never written into: its data may be shared through a hard link
    // with a file outside the installation folder. False when the name is refused, the
    // entry cannot be made, or what stands there is no regular file.
    bool CreateItem(const CheckedItem& item, std::uint32_t timeStamp);
    // Writes all `count` bytes; shows "Cannot write to " and the path when they do not all
    // go. A file whose data begins with an ELF header or "#!" is made executable.
    bool WriteItem(const char* buffer, std::size_t count);
    // Gives the file its stored date and time, puts a replacement in the old file's place
    // and closes it; false (with the write message) when the file cannot be closed cleanly,
    // as its data may be lost then, or the replacement cannot be put in place. After a
    // failed WriteItem it puts nothing in place and only returns false.
    bool FinishItem();

    // Removes every file and folder that this installation created, the newest first, and
    // the installation folder when it made it, and a replacement not yet in place; a file it
    // replaced stays replaced. For an installation that cannot be completed.
    void RemoveCreated();

    // The first item's full path, UTF-8: where the product can be found.
    void SetCheckPath(const std::string& path) { checkPath = path; }
    const std::string& CheckPath() const { return checkPath; }
    // Full paths, UTF-8, for messages.
    const std::string& ItemPath() const { return itemPath; }
    const std::string& BasePath() const { return basePath; }
    // The file just written was made executable.
    bool Executable() const { return executable_; }

private:
    // The folder that holds the item's last component, reached from the installation
    // folder without following links; -1 when it cannot be reached. `leaf` is that last
    // component. The descriptor stays owned here: the installation folder and the last
    // item's folder are kept open, so a run of items in one folder walks to it once.
    int OpenParent(const std::string& relative, std::string& leaf) const;
    // Closes the current file and removes its replacement, if it has one.
    void DropReplacement();

    std::string checkPath;
    std::string itemPath;
    bool isFolder = false;
    std::string basePath;
    std::uint32_t fileTime = 0;
    platform::UniqueFd handle;   // the file being written

    std::string baseDirectory_;
    std::string folderName_;
    std::string relative_;        // the current item's checked relative path
    std::uint64_t written_ = 0;   // bytes of the current file written so far
    bool writeFailed_ = false;
    // The hidden new file that replaces the current item's existing one, in the item's
    // folder, until FinishItem renames it; empty when the item is a file made new.
    std::string replacement_;
    bool executable_ = false;
    struct Created {
        std::string relative;
        bool folder;
    };
    std::vector<Created> created_;   // in the order made
    bool baseCreated_ = false;
    // Opened without following links, and then kept: the installation folder, and the
    // folder of the last item met (its relative path beside it).
    mutable platform::UniqueFd root_;
    mutable platform::UniqueFd parent_;
    mutable std::string parentRelative_;
    InstallUi& ui_;
    InstallSystem& system_;
};

}  // namespace unlocker
