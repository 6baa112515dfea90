#pragma once

// The publisher's description of one product, read from a small text file of "key = value"
// lines. Blank lines and lines beginning with "#" are skipped. Texts are UTF-8 in the file
// and are stored in the payload in Windows-1252.

#include "payload/payload_extra.h"

#include "platform/result.h"

#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace packager {

// A refusal: `text` names the file, the field or the item and what is wrong, `reason` is the
// system's when there is one. Its Describe() is the whole message: "text: reason".
inline platform::Error Refusal(std::string text, std::error_code reason = {}) {
    return platform::Error{std::move(text), {}, reason};
}

// The same refusal told as part of something larger: "prefix: " before its text.
inline platform::Error Within(const std::string& prefix, platform::Error error) {
    error.what = prefix + ": " + error.what;
    return error;
}

// The reason a file read with platform::ReadSmallFile could not be read: "is not a regular
// file" for a folder, a FIFO or a device, else the system's words.
std::string ReadFailure(const std::error_code& reason);

struct ProductFile {
    std::string publisherName, voicePhone, faxPhone, emailAddress;
    std::string productCode, productName, priceText;
    std::uint16_t cardFlags = 0;
    std::uint16_t orderMethods = 0;
    std::uint16_t runOption = 0;
    std::string folderName;
    std::string cardKey;            // empty: the shared default
    bool hasCardKey = false;
    std::optional<payload::CardPublicKey> cardPublicKey;  // seals card numbers when given
    std::filesystem::path description;  // relative paths are taken from the file's folder
    std::filesystem::path logo;         // empty: no logo
    std::filesystem::path items;        // the folder of items
    std::string mainItem;               // a top-level entry of `items`, packed first

    // Reads and checks the file; a refusal names the line or the field.
    static platform::Result<ProductFile> Read(const std::filesystem::path& path);
};

// A card public key given as text; a refusal names `field`.
platform::Result<payload::CardPublicKey> ReadCardPublicKey(const std::string& field, const std::string& hex);

// The keys the file understands, for the help text.
extern const char* const kProductFileHelp;

}  // namespace packager
