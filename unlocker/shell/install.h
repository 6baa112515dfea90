#pragma once

// Installing the product: the space test, the item walk that writes every folder and file
// below the installation folder with its stored date, and the offer to start the installed
// program.

#include "shell/install_ui.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace payload {
class TInfile;
}

namespace unlocker {

using payload::TInfile;

// The write-test file, created exclusively and deleted again, where the file system cannot
// make an unnamed one.
inline constexpr std::string_view kWriteTestName = "QV_TEST.QV";
// Item data goes through one buffer of this size, allocated once per installation: large
// enough that a file takes few reads and writes, small enough to keep memory flat.
inline constexpr std::size_t kCopyBufferSize = std::size_t(256) << 10;

struct InstallResult {
    bool success = false;
    std::string checkPath;  // on success: the first item's full path, UTF-8
    // The product was found installed already: nothing failed, the install was not needed,
    // so the caller adds no failure message of its own.
    bool alreadyUnlocked = false;
    // The payload was found damaged: the program ends with exit status 1.
    bool damaged = false;
};

// True when a file can be created in the folder and the file system holding it has more
// than `needed` bytes free (exactly `needed` is not enough). Nothing that stood there before
// is touched: when an entry named "QV_TEST.QV" exists, a file of a name of its own is used.
bool HasRoomToInstall(const std::filesystem::path& directory, std::uint64_t needed,
                      InstallSystem& system);

// Installs the items of the opened reader into `folder` (the unlocker's own, or where the
// customer chooses when it has no room), all of them or none, then makes the run offer.
// What an earlier run of the same unlocker left there half done is finished or removed
// first. Every failure has shown its own message; the caller adds its own.
InstallResult InstallProduct(TInfile& reader, InstallUi& ui, InstallSystem& system,
                             const std::filesystem::path& folder);

// Starts the program, a path relative to `folder`, with that folder as its working
// directory; shows "Launch failed; error code = %d" on failure.
void LaunchProgram(InstallUi& ui, InstallSystem& system, const std::filesystem::path& folder,
                   const std::string& name);

// The run offer's name: the first item's name with the letters A to Z lowered.
std::string LowerName(const std::string& name);

}  // namespace unlocker
