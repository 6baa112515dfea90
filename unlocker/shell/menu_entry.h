#pragma once

// The installed product in the desktop's applications menu: a desktop entry in the user's
// applications folder and an icon in the user's icon theme folder, both in the data home
// ($XDG_DATA_HOME, else ~/.local/share), named after the product's code.

#include "platform/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace unlocker {

// The entry's and the icon's name: "unlocker-" and the code's letters, digits, ".", "-" and
// "_", anything else as "_".
std::string MenuEntryName(std::string_view productCode);
std::filesystem::path MenuEntryPath(std::string_view productCode);
// The icon's side in pixels, and where it goes in the hicolor theme.
inline constexpr int kMenuIconSide = 128;
std::filesystem::path MenuIconPath(std::string_view productCode);

// The desktop entry: `name` (UTF-8) as its Name, `program` started with `folder` as its
// working folder, `iconName` (empty: none). Lines end in a line feed, as the format wants.
std::string DesktopEntryText(std::string_view name, const std::filesystem::path& program,
                             const std::filesystem::path& folder, std::string_view iconName);

// Writes a file of the menu whole, making its folders.
platform::Status WriteMenuFile(const std::filesystem::path& path, std::string_view bytes);

// Adds the product installed in `installFolder` to the applications menu: the icon (PNG
// bytes; none when empty) and the desktop entry starting `program`, both recorded in the
// installation's manifest, so that removing the product takes them along.
platform::Status AddToMenu(const std::filesystem::path& installFolder, std::string_view productCode,
                           std::string_view productName, const std::filesystem::path& program,
                           std::string_view iconPng);

}  // namespace unlocker
