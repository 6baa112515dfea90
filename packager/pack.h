#pragma once

#include "bitmap_writer.h"
#include "product_file.h"

#include "payload/payload_layout.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace packager {


// One item as it goes into the payload.
struct PackItem {
    bool folder = false;
    std::string name;               // Windows-1252, "\" separated; a folder's begins with "\"
    std::filesystem::path source;   // the file or folder it comes from
    std::uint32_t size = 0;
    std::uint32_t timeStamp = 0;    // DOS form, from the modification time
};

// The items of a folder: `mainItem` (a top-level entry) first with everything inside it,
// then the other entries in byte order of their names, every folder followed by its
// contents. Throws PackError naming the item that does not fit the layout.
std::vector<PackItem> CollectItems(const std::filesystem::path& folder,
                                   const std::string& mainItem);

// Turns a picture file into the logo the unlocker reads; throws PackError.
using LogoReader = std::function<LogoBlock(const std::filesystem::path&)>;

// The checked header for a product, its description text (Windows-1252, CR LF, with its
// NUL) and its logo block. Warnings go to `warnings`.
struct PayloadParts {
    payload::TPayloadHeader header;
    std::string text;
    std::string extra;   // this kit's extra block: the card public key, the checksum's place
    std::string logo;
    std::string logoSummary;   // what the logo became, for the publisher; empty without one
    std::vector<PackItem> items;
};
// A logo that is already a bitmap the unlocker reads as it stands (40-byte header, bits right
// behind the colour table, inside the 138 by 138 box) goes in unchanged; any other picture
// goes through `readLogo`.
PayloadParts PreparePayload(const ProductFile& product, std::ostream& warnings,
                            const LogoReader& readLogo);

// Refuses (PackError) an output path that names one of the files the unlocker is made
// from: the blank, the product file, the logo or an item. Writing it would replace the
// publisher's own file, and the packer would read its own output.
void RefuseInputAsOutput(const std::filesystem::path& output, const std::filesystem::path& blank,
                         const std::filesystem::path& productFile, const ProductFile& product,
                         const PayloadParts& parts);

// Writes `output`: the blank unlocker with the payload behind it, mode 0755, replacing any
// file of that name only once it is complete. Throws PackError.
void WriteUnlocker(const std::filesystem::path& blank, const PayloadParts& parts,
                   const std::filesystem::path& output);

}  // namespace packager
