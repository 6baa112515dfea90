#pragma once

// Builds an unlocker file in memory from a description: an image, the 477-byte header, the
// description text, the extra block, the logo, the item records with their data and the
// 4-byte trailer. It writes the layout byte by byte on its own, so that tests compare the
// reader and the packager against an independent statement of it. Every part can be
// damaged on purpose.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct PayloadItemSpec {
    bool folder = false;
    std::string name;             // "\"-separated; a folder's begins with "\"; up to 80 bytes
    std::string data;             // a file's bytes
    std::uint32_t timeStamp = 0;  // DOS form
    std::optional<std::uint32_t> size {};      // instead of data.size()
    std::optional<std::int16_t> moreItems {};  // instead of "another follows"
};

struct PayloadSpec {
    std::string image = "\x7f" "ELF stand-in for the unlocker's own image";

    std::uint32_t installSize = 0;
    std::uint16_t cardFlags = 0;
    std::uint16_t runOption = 0;
    std::uint16_t orderMethods = 0;
    std::string folderName, publisherName, voicePhone, faxPhone, emailAddress, productCode,
        productName, priceText, cardKey;  // written into their fields, cut to fit

    std::string text = "A product.";          // a NUL is added unless textSize says otherwise
    std::optional<std::int32_t> textSize {};      // instead of text.size() + 1
    std::string extra;
    std::optional<std::int32_t> extraSize {};
    std::string logo;
    std::optional<std::int32_t> logoSize {};

    // Adds a "SUM1" entry to the extra block ("KITX" alone when `extra` is empty) and
    // writes the payload's XXH3-128 into it, before any of the damage below.
    bool checksum = false;
    // The header's checksum mark; by default set exactly when `checksum` is.
    std::optional<bool> checksumMark {};

    std::vector<PayloadItemSpec> items = {{false, "PROGRAM", "#!/bin/sh\n", 0, {}, {}}};

    std::optional<std::uint32_t> trailer {};      // instead of the payload's true length
    std::size_t cutTail = 0;                   // bytes dropped before the trailer
    bool noTrailer = false;
};

// The whole unlocker file.
std::string BuildUnlocker(const PayloadSpec& plan);

// Writes the whole unlocker file to `path`; the path back, as a string for the reader.
std::string WriteUnlocker(const std::filesystem::path& path, const PayloadSpec& plan);

// Where the payload begins in BuildUnlocker's result.
inline std::size_t PayloadOffset(const PayloadSpec& plan) { return plan.image.size(); }

// A bitmap file: 14-byte file header, 40-byte information header, the colour table
// (`colours` entries of 4 bytes), then rows of `bitsPerPixel` bits padded to four bytes,
// bottom-up; each pixel's value is (x + y) modulo the colour count (or a grey for 24 bits).
struct BitmapSpec {
    int width = 8, height = 8;
    int bitsPerPixel = 8;
    std::optional<std::uint32_t> clrUsed {};   // the header's biClrUsed; default 0
    std::optional<std::uint32_t> bfSize {};    // default: the true file size
    std::optional<std::uint32_t> colours {};   // entries written; default as biClrUsed implies
    std::size_t cutBits = 0;                // bytes dropped from the end of the bits
};
std::string MakeBitmap(const BitmapSpec& plan);

// DOS form of a local date and time.
std::uint32_t DosStamp(int year, int month, int day, int hour, int minute, int second);

}  // namespace testsupport
