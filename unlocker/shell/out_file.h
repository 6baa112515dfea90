#pragma once

// The installer's file-system side: builds an item's path below the installation folder,
// tests for an existing first item, makes folders and files, writes them and gives them
// their stored date and time. Nothing is written outside the installation folder: item
// names go through ItemRelativePath, and no symbolic link on the way is followed.

#include "shell/install_ui.h"

#include <cstdint>
#include <string>
#include <vector>

namespace unlocker {

class TOutFile {
public:
    // `baseDirectory` and `folderName` are UTF-8; the items go into baseDirectory/folderName,
    // or into baseDirectory itself when folderName is empty.
    TOutFile(const std::string& baseDirectory, const std::string& folderName, InstallUi& ui,
             InstallSystem& system);
    ~TOutFile();
    TOutFile(const TOutFile&) = delete;
    TOutFile& operator=(const TOutFile&) = delete;

    // Whether any entry of the item's path exists (a file, a folder, a link); builds
    // checkPath. `name` is the payload's name (Windows-1252), `kind` 0 a file.
    bool ItemExists(const std::string& name, std::uint8_t kind);
    // Whether the existing entry is of the item's kind: for a folder item exactly a folder,
    // for a file item anything but a folder. Builds checkPath.
    bool IsSameKind(const std::string& name, std::uint8_t kind);

    // Makes the installation folder when the items go into a named one that does not exist
    // yet. False when it cannot be made or is no plain folder.
    bool CreateBase();
    // Makes the folder, or creates the file empty (truncating one that exists); builds
    // itemPath. False when the name is refused or the entry cannot be made.
    bool CreateItem(const std::string& name, std::uint8_t kind, std::uint32_t timeStamp);
    // Opens the created file for writing; shows "Cannot open " and the path on failure.
    bool OpenItem();
    // Writes all `count` bytes; shows "Cannot write to " and the path when they do not all
    // go. A file whose data begins with an ELF header or "#!" is made executable.
    bool WriteItem(const char* buffer, std::size_t count);
    // Gives the file its stored date and time and closes it; false (with the write message)
    // when the file cannot be closed cleanly, as its data may be lost then.
    bool FinishItem();

    // Removes every file and folder that this installation created, the newest first, and
    // the installation folder when it made it; what stood there before (a file it
    // overwrote) stays. For an installation that cannot be completed.
    void RemoveCreated();

    // Full paths, UTF-8, for messages.
    const std::string& CheckPath() const { return checkPath; }
    const std::string& ItemPath() const { return itemPath; }
    const std::string& BasePath() const { return basePath; }
    // The file just written was made executable.
    bool Executable() const { return executable; }

private:
    // Opens the folder that holds the item's last component, walking from the installation
    // folder without following links; -1 when it cannot be reached. `leaf` is that last
    // component.
    int OpenParent(const std::string& relative, std::string& leaf) const;
    std::string JoinPath(const std::string& name, std::uint8_t kind) const;
    void CloseHandle();

    std::string checkPath;
    std::string itemPath;
    bool isFolder = false;
    std::string basePath;
    std::uint32_t fileTime = 0;
    int handle = -1;

    std::string baseDirectory_;
    std::string folderName_;
    std::string relative_;        // the current item's checked relative path
    std::uint64_t written_ = 0;   // bytes of the current file written so far
    bool executable = false;
    struct Created {
        std::string relative;
        bool folder;
    };
    std::vector<Created> created_;   // in the order made
    bool baseCreated_ = false;
    InstallUi& ui_;
    InstallSystem& system_;
};

}  // namespace unlocker
