#pragma once

// The unlocker without windows: for a terminal or a script, and for a machine with no
// display at all. Started without options the unlocker shows its windows as it always did.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace unlocker {

struct CommandLine {
    bool list = false;       // --list: the product's fields and items
    bool check = false;      // --check: the payload walked whole, the checksum verified
    bool quiet = false;      // --quiet: installs without windows
    bool replace = false;    // --replace: with --quiet, files of the product's names are replaced
    bool uninstall = false;  // --uninstall: removes what the manifest lists
    std::optional<std::filesystem::path> target;   // --target DIR: installs there

    // Whether the run needs no window at all.
    bool WithoutWindows() const { return list || check || quiet || uninstall; }
};

// Exit statuses of the runs without windows.
inline constexpr int kExitDone = 0, kExitFailed = 1, kExitUsage = 2, kExitAlreadyInstalled = 3;

// Runs what the command line asks for without windows: --list, --check, --uninstall or the
// quiet installation, in that order of precedence. Results go to `out`, one line each;
// messages to `err`. Returns the exit status.
int RunWithoutWindows(const std::string& exePath, std::int32_t maxTextSize,
                      const CommandLine& options, std::ostream& out, std::ostream& err);

// Where the product goes: the folder given with --target, or the unlocker's own.
std::filesystem::path InstallFolder(const std::string& exePath, const CommandLine& options);

}  // namespace unlocker
