#pragma once

// Reads a logo from any picture that Qt reads (PNG, JPEG, BMP of any header version...),
// scaled into the unlocker's 138 by 138 box keeping its proportions, transparent parts
// made white. Throws PackError naming the file.

#include "bitmap_writer.h"

#include <filesystem>

namespace packager {

LogoBlock ReadLogoPicture(const std::filesystem::path& path);

}  // namespace packager
