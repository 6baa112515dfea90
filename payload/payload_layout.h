#pragma once

// The payload block that travels behind the unlocker's own image, byte for byte. The
// unlocker reads it and the packager writes it from these definitions only.

#include "platform/card_cipher.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace payload {

inline constexpr std::size_t kHeaderSize = 477;
inline constexpr std::size_t kItemRecordSize = 93;
inline constexpr std::size_t kTrailerSize = 4;
// An item record's name field: 79 characters and the NUL.
inline constexpr std::size_t kItemNameWidth = 80;

// The bound on the description text, its NUL included, of the blank unlocker that
// publishers append their products to, and of the demonstration build.
inline constexpr std::int32_t kBlankMaxTextSize = 8192;
inline constexpr std::int32_t kDemoMaxTextSize = 1024;

// An item of this name ends the list as the end of the items does.
inline constexpr std::string_view kEndOfItems = "**";

// The shared default card key, used when a payload carries none.
using platform::kDefaultCardKey;

// Bits of `cardFlags` and `orderMethods`.
inline constexpr std::uint16_t kCardVisa = 1, kCardMasterCard = 2, kCardAmex = 4,
                               kCardDiscover = 8;
inline constexpr std::uint16_t kOrderByPhone = 1, kOrderByFax = 2, kOrderByEmail = 4;

// Byte 6 of the header, the first of the seven that earlier layouts reserve and leave zero:
// bit 0 marks that the extra block carries the payload's checksum ("SUM1"). A payload
// with the mark and no readable checksum is damaged (the mark keeps damage to the extra
// block from passing for an older packer's payload, which has no checksum); one without
// the mark is read as an older packer's. The checksum covers the mark itself.
inline constexpr std::uint8_t kChecksumMark = 1;

// `runOption` values after a successful installation.
inline constexpr std::uint16_t kRunAtOnce = 1, kRunAsk = 3;

// A text field of the header: `Width` bytes on disk, at most Width - 1 characters and a NUL.
template <std::size_t Width>
struct TextField {
    static constexpr std::size_t width = Width;
    char bytes[Width] = {};

    // The text up to its NUL, at most Width - 1 characters even when the NUL is missing.
    std::string Text() const;
    // False, leaving the field as it was, when the text does not fit.
    bool Set(std::string_view text);
};

// The 477-byte header. Offsets are those of `Encode` and `Decode`.
struct TPayloadHeader {
    std::uint32_t installSize = 0;   // 2
    std::int32_t textSize = 0;       // 13, NUL included
    std::int32_t extraSize = 0;      // 17
    std::int32_t logoSize = 0;       // 21
    std::uint16_t cardFlags = 0;     // 25
    std::uint16_t runOption = 0;     // 27
    TextField<13> folderName;        // 29, an 8.3 name or empty
    TextField<28> publisherName;     // 42
    TextField<19> voicePhone;        // 70
    TextField<19> faxPhone;          // 89
    TextField<64> emailAddress;      // 108
    TextField<11> productCode;       // 172
    TextField<28> productName;       // 183
    TextField<8> priceText;          // 211
    TextField<256> cardKey;          // 219, the card number key text; empty = the default
    std::uint16_t orderMethods = 0;  // 475
    // The reserved bytes at 0 and 6, kept so that a header survives a round trip; the
    // first byte at 6 carries the checksum mark.
    char reserved0[2] = {};
    char reserved6[7] = {};

    bool MarksChecksum() const { return static_cast<std::uint8_t>(reserved6[0]) & kChecksumMark; }
    void MarkChecksum() { reserved6[0] = static_cast<char>(static_cast<std::uint8_t>(reserved6[0]) | kChecksumMark); }

    static TPayloadHeader Decode(const char (&bytes)[kHeaderSize]);
    void Encode(char (&bytes)[kHeaderSize]) const;
};

// What an item record's kind byte means.
enum class ItemKind { File, Folder };

// One 93-byte item record; `size` data bytes follow it. The walk hands out each record as
// it reads it.
struct TItemRecord {
    ItemKind kind = ItemKind::File;  // 0 a file, any other byte a folder
    std::int16_t moreItems = 0;      // 1 or more: another record follows this item's data
    char reserved3[2] = {};
    // Relative to the install folder, "\" separated, Windows-1252: up to its NUL, or all
    // kItemNameWidth bytes when the field has none (a name CheckItemName refuses).
    std::string name;
    std::uint32_t size = 0;
    std::uint32_t timeStamp = 0;     // DOS time word then date word

    static TItemRecord Decode(const char (&bytes)[kItemRecordSize]);
    // A name longer than its field is cut to it; the packer checks names first.
    void Encode(char (&bytes)[kItemRecordSize]) const;
};

// Whether the unlocker takes a price text as free, and so asks for no card and writes the
// free order form: no character above "0" in it ("0", "0.00", an empty price).
bool IsFreePrice(std::string_view priceText);

// Little-endian numbers in a byte buffer.
std::uint32_t GetU32(const char* p);
std::uint16_t GetU16(const char* p);
void PutU32(char* p, std::uint32_t v);
void PutU16(char* p, std::uint16_t v);

template <std::size_t Width>
std::string TextField<Width>::Text() const {
    std::size_t n = 0;
    while (n < Width - 1 && bytes[n] != '\0') ++n;
    return std::string(bytes, n);
}

template <std::size_t Width>
bool TextField<Width>::Set(std::string_view text) {
    if (text.size() > Width - 1 || text.find('\0') != std::string_view::npos) return false;
    std::fill(std::begin(bytes), std::end(bytes), '\0');
    std::copy(text.begin(), text.end(), bytes);
    return true;
}

}  // namespace payload
