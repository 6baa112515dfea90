/*
 * Puts an installed product in the desktop's applications menu and notes in its manifest which
 * files that took. AddToMenu drives the work: it reads the manifest, writes the icon, then the
 * entry that refers to it, and saves the manifest last. Entry and icon share one file name made
 * from the product code, which is how the entry finds its picture. The first step that fails ends
 * the work, and its error goes back to the caller.
 */
#include "shell/menu_entry.h"

#include "shell/install_manifest.h"

#include "platform/atomic_file.h"
#include "platform/config_dir.h"

namespace unlocker {
namespace fs = std::filesystem;
namespace {

// A value of the type "string": the escapes the format gives, and no control character.
std::string StringValue(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            // The cast keeps UTF-8 text whole: where char is signed, bytes from 0x80 up are
            // negative and would be dropped as if below 0x20.
            if (static_cast<unsigned char>(c) >= 0x20) out += c;
        }
    }
    return out;
}

// One argument of Exec, quoted as the format wants it: in double quotes, with """, "`",
// "$" and "\" escaped by a backslash, "%" doubled; the value's own escaping comes on top.
std::string ExecArgument(std::string_view arg) {
    std::string quoted = "\"";
    for (const char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A single "%" would start a field code such as %f, so "50%" becomes "50%%".
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The second pass doubles each backslash just added: a$b is first quoted as "a\$b" and ends up
    // in the file as "a\\$b".
    return StringValue(quoted);
}

}  // namespace

std::string MenuEntryName(std::string_view productCode) {
    std::string name = "unlocker-";
    for (const char c : productCode) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_';
        // A "/" becomes "_" too, so the result is always a single path component: "a/b 1" gives
        // "unlocker-a_b_1".
        name += plain ? c : '_';
    }
    return name;
}

fs::path MenuEntryPath(std::string_view productCode) {
    // The suffix is appended as text because a code may hold dots: for "app-1.2",
    // replace_extension would cut off ".2".
    return fs::path(platform::DataDirectory()) / "applications" / (MenuEntryName(productCode) + ".desktop");
}

fs::path MenuIconPath(std::string_view productCode) {
    const std::string side = std::to_string(kMenuIconSide);
    return fs::path(platform::DataDirectory()) / "icons" / "hicolor" / (side + "x" + side) / "apps" /
           (MenuEntryName(productCode) + ".png");
}

std::string DesktopEntryText(std::string_view name, const fs::path& program, const fs::path& folder,
                             std::string_view iconName) {
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=" + StringValue(name) + "\n"
                       "Exec=" + ExecArgument(program.string()) + "\n"
                       "Path=" + StringValue(folder.string()) + "\n";
    if (!iconName.empty()) text += "Icon=" + StringValue(iconName) + "\n";
    text += "Terminal=false\n"
            "Categories=Utility;\n";
    return text;
}

platform::Status WriteMenuFile(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    // Folders that exist already are no error here.
    fs::create_directories(path.parent_path(), ec);
    if (ec) return platform::Error{"Cannot create", path.parent_path(), ec};
    if (platform::Status written = platform::WriteFileAtomically(path, bytes, 0644); !written)
        return platform::Error{"Cannot write to", path, written.GetError().reason};
    return {};
}

platform::Status AddToMenu(const fs::path& installFolder, std::string_view productCode,
                           std::string_view productName, const fs::path& program,
                           std::string_view iconPng) {
    // Read before anything is written, so an unreadable manifest leaves the menu untouched.
    platform::Result<InstallManifest> manifest = ReadManifest(installFolder, productCode);
    if (!manifest) return manifest.GetError();
    const fs::path entry = MenuEntryPath(productCode);
    const fs::path icon = MenuIconPath(productCode);
    // Without icon bytes the manifest keeps whatever icon path it held.
    if (!iconPng.empty()) {
        if (platform::Status written = WriteMenuFile(icon, iconPng); !written) return written;
        manifest->icon = icon.string();
    }
    const std::string text = DesktopEntryText(productName, program, installFolder,
                                              iconPng.empty() ? std::string() : MenuEntryName(productCode));
    if (platform::Status written = WriteMenuFile(entry, text); !written) return written;
    manifest->menuEntry = entry.string();
    // Saved only after both writes succeeded, so the new paths it records are of files that were
    // written.
    return WriteManifest(installFolder, *manifest);
}

}  // namespace unlocker
