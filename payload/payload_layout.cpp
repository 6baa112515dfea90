/*
 * Turns the header and item records of a payload block into structs and back. Decode and Encode
 * walk one table of offsets and hand each field to a FieldReader or a FieldWriter, which picks at
 * compile time, by the field's type, how the bytes move. Numbers are put together byte by byte
 * with shifts, so neither the host's byte order nor the buffer's alignment matters. Sizes and
 * texts are not judged here.
 */
#include "payload/payload_layout.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <type_traits>

namespace payload {
namespace {

// Each record's fields at their offsets, written once for decoding and encoding alike:
// `field(offset, member)` is called for every field in file order.
template <class Header, class Field>
void HeaderFields(Header& h, Field&& field) {
    // Each offset is the one before plus that field's width, up to 475 + 2 = 477, so Encode fills
    // the whole buffer and leaves no byte unset. Resizing a field moves all that follow it.
    field(0, h.reserved0);
    field(2, h.installSize);
    field(6, h.reserved6);
    field(13, h.textSize);
    field(17, h.extraSize);
    field(21, h.logoSize);
    field(25, h.cardFlags);
    field(27, h.runOption);
    field(29, h.folderName);
    field(42, h.publisherName);
    field(70, h.voicePhone);
    field(89, h.faxPhone);
    field(108, h.emailAddress);
    field(172, h.productCode);
    field(183, h.productName);
    field(211, h.priceText);
    field(219, h.cardKey);
    field(475, h.orderMethods);
}

// The item record's name in its fixed field.
template <class Record>
struct ItemName {
    // Const for Encode, mutable for Decode: the two resulting types are what FieldWriter and
    // FieldReader test for.
    std::conditional_t<std::is_const_v<Record>, const std::string&, std::string&> text;
};

template <class Record, class Field>
void ItemFields(Record& r, Field&& field) {
    field(0, r.kind);
    field(1, r.moreItems);
    field(3, r.reserved3);
    field(5, ItemName<Record> {r.name});
    field(85, r.size);
    field(89, r.timeStamp);
}

// A text field's or reserved field's bytes, copied as they are.
template <std::size_t N>
std::span<char, N> RawBytes(char (&raw)[N]) { return raw; }
template <std::size_t N>
std::span<const char, N> RawBytes(const char (&raw)[N]) { return raw; }
template <std::size_t Width>
std::span<char, Width> RawBytes(TextField<Width>& text) { return text.bytes; }
template <std::size_t Width>
std::span<const char, Width> RawBytes(const TextField<Width>& text) { return text.bytes; }

// Reads one field from the record's bytes: a number little-endian, as wide as its type.
struct FieldReader {
    const char* bytes;

    template <class F>
    void operator()(std::size_t at, F&& field) const {
        using T = std::remove_cvref_t<F>;
        if constexpr (std::is_same_v<T, ItemKind>) {
            // Any non-zero byte becomes Folder and is written back as 1, so a kind byte of 5 does
            // not survive a round trip.
            field = bytes[at] == 0 ? ItemKind::File : ItemKind::Folder;
        } else if constexpr (std::is_same_v<T, ItemName<TItemRecord>>) {
            const char* end = std::find(bytes + at, bytes + at + kItemNameWidth, '\0');
            field.text.assign(bytes + at, end);
        } else if constexpr (!std::is_integral_v<T>) {
            // The whole field is copied, bytes behind the NUL included, so they are still there
            // when the header is encoded again.
            const auto raw = RawBytes(field);
            std::memcpy(raw.data(), bytes + at, raw.size());
        } else if constexpr (sizeof(T) == 1) {
            field = static_cast<T>(bytes[at]);
        } else if constexpr (sizeof(T) == 2) {
            field = static_cast<T>(GetU16(bytes + at));
        } else {
            static_assert(sizeof(T) == 4);
            field = static_cast<T>(GetU32(bytes + at));
        }
    }
};

// Writes one field into the record's bytes, as FieldReader reads it.
struct FieldWriter {
    char* bytes;

    template <class F>
    void operator()(std::size_t at, const F& field) const {
        using T = F;
        if constexpr (std::is_same_v<T, ItemKind>) {
            bytes[at] = field == ItemKind::File ? 0 : 1;
        } else if constexpr (std::is_same_v<T, ItemName<const TItemRecord>>) {
            // A name of 80 or more characters fills the field and leaves no NUL; a shorter one is
            // padded with zeros, so nothing old in the buffer gets into the record.
            const std::size_t n = std::min(field.text.size(), kItemNameWidth);
            std::memcpy(bytes + at, field.text.data(), n);
            std::memset(bytes + at + n, 0, kItemNameWidth - n);
        } else if constexpr (!std::is_integral_v<T>) {
            const auto raw = RawBytes(field);
            std::memcpy(bytes + at, raw.data(), raw.size());
        } else if constexpr (sizeof(T) == 1) {
            bytes[at] = static_cast<char>(field);
        } else if constexpr (sizeof(T) == 2) {
            PutU16(bytes + at, static_cast<std::uint16_t>(field));
        } else {
            static_assert(sizeof(T) == 4);
            PutU32(bytes + at, static_cast<std::uint32_t>(field));
        }
    }
};

}  // namespace

std::uint32_t GetU32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // Unsigned bytes keep 0x80 and above from sign-extending, and widening before the shift keeps
    // the top byte out of a signed int's sign bit. Bytes 78 56 34 12 give 0x12345678.
    return std::uint32_t {b[0]} | std::uint32_t {b[1]} << 8 | std::uint32_t {b[2]} << 16 |
           std::uint32_t {b[3]} << 24;
}

bool IsFreePrice(std::string_view priceText) {
    // Compared as signed, bytes from 0x80 up are negative and do not count as above '0'. "$0.00"
    // is free as well, while "USD 0" is not because of its letters.
    return std::none_of(priceText.begin(), priceText.end(),
                        [](char c) { return static_cast<signed char>(c) > '0'; });
}

std::uint16_t GetU16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

void PutU32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

void PutU16(char* p, std::uint16_t v) {
    p[0] = static_cast<char>(v);
    p[1] = static_cast<char>(v >> 8);
}

TPayloadHeader TPayloadHeader::Decode(const char (&b)[kHeaderSize]) {
    TPayloadHeader h;
    HeaderFields(h, FieldReader {b});
    return h;
}

void TPayloadHeader::Encode(char (&b)[kHeaderSize]) const {
    HeaderFields(*this, FieldWriter {b});
}

TItemRecord TItemRecord::Decode(const char (&b)[kItemRecordSize]) {
    TItemRecord r;
    ItemFields(r, FieldReader {b});
    return r;
}

void TItemRecord::Encode(char (&b)[kItemRecordSize]) const {
    ItemFields(*this, FieldWriter {b});
}

}  // namespace payload
