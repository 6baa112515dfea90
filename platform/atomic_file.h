#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

// Replaces a file's contents whole: the bytes go into a new file beside it, which is then
// renamed over the old one, so a full disk or a crash never leaves half a file. The new
// file keeps the old one's permission bits. Returns the error, or none.
std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform
