#pragma once

#include "bitmap_writer.h"
#include "product_file.h"

#include "payload/payload_layout.h"

#include "platform/result.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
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

// How item times are stamped. With SOURCE_DATE_EPOCH set (a reproducible build), times
// later than it are held at it and all are taken in UTC, so the same inputs give the same
// bytes in every time zone; without it, in local time, as the layout's times are.
struct ItemClock {
    std::optional<std::time_t> epoch;
    // From SOURCE_DATE_EPOCH; a refusal when it is set but no number of seconds.
    static platform::Result<ItemClock> FromEnvironment();
    std::uint32_t Stamp(std::time_t modified) const;
};

// The items of a folder: `mainItem` (a top-level entry) first with everything inside it,
// then the other entries in byte order of their names, every folder followed by its
// contents. A refusal names the item that does not fit the layout.
platform::Result<std::vector<PackItem>> CollectItems(const std::filesystem::path& folder,
                                                     const std::string& mainItem);

// Turns a picture file into the logo the unlocker reads, or refuses it naming the file.
using LogoReader = std::function<platform::Result<LogoBlock>(const std::filesystem::path&)>;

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
// goes through `readLogo`. A refusal names the field, the file or the item.
platform::Result<PayloadParts> PreparePayload(const ProductFile& product, std::ostream& warnings,
                                              const LogoReader& readLogo);

// Refuses an output path that names one of the files the unlocker is made from: the blank,
// the product file, the logo or an item. Writing it would replace the publisher's own file,
// and the packer would read its own output.
platform::Status RefuseInputAsOutput(const std::filesystem::path& output, const std::filesystem::path& blank,
                         const std::filesystem::path& productFile, const ProductFile& product,
                         const PayloadParts& parts);

// What a pack tells while it works: each item as it goes in, and the bytes written so far
// out of all there are.
struct PackObserver {
    std::function<void(const PackItem&)> item;
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

// Writes `output`: the blank unlocker with the payload behind it, mode 0755, replacing any
// file of that name only once it is complete. A signal that ends the packer on its way
// (SIGINT, SIGTERM, SIGHUP) takes the unfinished file with it. A refusal names the file.
platform::Status WriteUnlocker(const std::filesystem::path& blank, const PayloadParts& parts,
                   const std::filesystem::path& output, const PackObserver& observer = {});

// The same written in order to `fd` (standard output), which is never sought: the inputs are
// read twice, first for the checksum. A refusal names the file, also one that changed
// between the two readings.
platform::Status WriteUnlockerToStream(const std::filesystem::path& blank, const PayloadParts& parts, int fd,
                           const PackObserver& observer = {});

}  // namespace packager
