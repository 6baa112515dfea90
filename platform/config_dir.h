#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The place the programs keep their settings: $XDG_CONFIG_HOME, else $HOME/.config,
// always with a trailing "/".
std::string ConfigDirectory();

// The user's home directory ($HOME, else the password database), with a trailing "/".
std::string HomeDirectory();

// The folder for per-session lock files: $XDG_RUNTIME_DIR, else the user's own folder
// "orvandel-UID" in the temporary folder (made 0700 when missing). Empty when that folder
// is not a folder of the user's alone (another user made it first).
std::filesystem::path RuntimeDirectory();

}  // namespace platform
