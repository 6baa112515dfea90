#pragma once

// What an installation made, kept beside the product so that the same unlocker can remove
// it again: a hidden text file of our own in the installation folder, written once the
// product stands whole. Removing takes exactly what it lists and keeps what was changed
// since, so nothing of the customer's is ever lost to it.
//
// The file ("." + "unlocker-" + product code + ".manifest"): UTF-8, lines ending in CR LF
// (LF alone is read too), a tab between the fields of a line, the path always last:
//
//     # unlocker manifest 1
//     product<TAB>Tide Table
//     code<TAB>TIDE-10
//     folder<TAB>.                          the installation made the folder it lies in
//     folder<TAB>charts
//     file<TAB>SIZE<TAB>HASH<TAB>charts/harbour.txt   HASH: XXH3-128 of the data, 32 hex digits
//     menu<TAB>/home/ann/.local/share/applications/unlocker-TIDE-10.desktop
//     icon<TAB>/home/ann/.local/share/icons/hicolor/128x128/apps/unlocker-TIDE-10.png
//
// Paths of folders and files are relative to the installation folder, "/" between their
// parts, in the order they were made; "menu" and "icon" are full paths.

#include "payload/payload_checksum.h"

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace unlocker {

struct ManifestEntry {
    bool folder = false;
    std::string path;         // relative, UTF-8; "." for the installation folder itself
    std::uint64_t size = 0;   // files
    std::string hash;         // files: 32 lower-case hexadecimal digits
};

struct InstallManifest {
    std::string productName;  // UTF-8
    std::string productCode;  // UTF-8
    std::vector<ManifestEntry> entries;   // in the order made
    std::string menuEntry;    // the desktop entry's full path, when one was added
    std::string icon;         // the icon's full path, when one was added
};

// The manifest's file name for a product code: "." + MenuEntryName(code) + ".manifest".
std::string ManifestFileName(std::string_view productCode);

std::string EncodeManifest(const InstallManifest& manifest);

// The manifest's text built while the installation makes its items: a line of text for
// each rather than an entry, the same bytes EncodeManifest gives for the same product
// (no menu entry or icon yet).
class ManifestText {
public:
    ManifestText(std::string_view productName, std::string_view productCode);
    void AddFolder(std::string_view path);
    void AddFile(std::string_view path, std::uint64_t size, std::string_view hash);
    // Takes out the line of `path`: an item given twice is listed once, where its last
    // record puts it.
    void Drop(std::string_view path);
    const std::string& Text() const { return text_; }
    const std::string& ProductCode() const { return productCode_; }

private:
    std::string productCode_;
    std::string text_;
    std::vector<std::size_t> lines_;   // where each folder's or file's line begins
};
// Refuses a line it cannot read, and any path that leads out of the folder.
platform::Result<InstallManifest> ParseManifest(std::string_view text);

// Writes the manifest whole (a new file renamed into place) into `folder`.
platform::Status WriteManifest(const std::filesystem::path& folder, const InstallManifest& manifest);
// The same for a manifest's text as ManifestText or EncodeManifest gives it.
platform::Status WriteManifestText(const std::filesystem::path& folder, std::string_view productCode,
                                   std::string_view text);
// The manifest of the product of this code in `folder`. An Error with an empty reason when
// there is none.
platform::Result<InstallManifest> ReadManifest(const std::filesystem::path& folder,
                                               std::string_view productCode);
bool HasManifest(const std::filesystem::path& folder, std::string_view productCode);

// The XXH3-128 of a file's data as the manifest holds it, fed piece by piece.
class FileHash {
public:
    void Update(const char* data, std::size_t count) { hasher_.Update(data, count); }
    std::string Hex() const;

private:
    payload::PayloadHasher hasher_{-1};
};

struct RemoveReport {
    std::vector<std::string> kept;   // full paths of what was left: changed, or not empty
    std::vector<std::string> failed; // full paths that could not be removed, with the reason
    std::size_t removed = 0;
};

// Removes what the manifest of `folder` lists, the newest first: a file only while its size
// and data are still what was installed, a folder only when empty; then the menu entry, the
// icon and the manifest itself. Nothing outside the folder is reached but the menu entry and
// the icon, and no symbolic link is followed.
RemoveReport RemoveInstallation(const std::filesystem::path& folder, const InstallManifest& manifest);

// What the customer is told after a removal: "NAME was removed." and what stayed, each
// list its first ten lines and a count of the rest.
std::string DescribeRemoval(const std::string& productName, const RemoveReport& report);

// The first ten of `lines`, one a line, then "and N more" when there are more.
std::string FirstTen(const std::vector<std::string>& lines);

}  // namespace unlocker
