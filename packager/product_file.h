#pragma once

// The publisher's description of one product, read from a small text file of "key = value"
// lines. Blank lines and lines beginning with "#" are skipped. Texts are UTF-8 in the file
// and are stored in the payload in Windows-1252.

#include "payload/payload_extra.h"

#include <cstdint>
#include <optional>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace packager {

// A refusal; the text names the file, the field or the item and what is wrong.
class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

    // Reads and checks the file; throws PackError naming the line or the field.
    static ProductFile Read(const std::filesystem::path& path);
};

// A card public key given as text; throws PackError naming `field`.
payload::CardPublicKey ReadCardPublicKey(const std::string& field, const std::string& hex);

// The keys the file understands, for the help text.
extern const char* const kProductFileHelp;

}  // namespace packager
