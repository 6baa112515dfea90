#pragma once

// Reads a logo from any picture that Qt reads (PNG, JPEG, BMP of any header version...),
// scaled into the unlocker's 138 by 138 box keeping its proportions, transparent parts
// made white. A refusal names the file.

#include "bitmap_writer.h"

#include "platform/result.h"

#include <filesystem>

namespace packager {

platform::Result<LogoBlock> ReadLogoPicture(const std::filesystem::path& path);

}  // namespace packager
