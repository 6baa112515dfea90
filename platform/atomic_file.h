#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

// Replaces a file's contents whole: the bytes go into a new file beside it, which is synced
// and then renamed over the old one, and the folder is synced, so a full disk, a crash or a
// power loss never leaves half a file. The new file keeps the old one's permission bits
// (0644 for a new file). Returns the error, or none.
std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The same with the permission bits given, whatever the old file had: a file holding
// secrets is never readable by others, not even for a moment.
std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                    unsigned mode);

}  // namespace platform
