/*
 * Turns the payload's fixed-size header and item records into structs and back. Two field lists
 * give members their offsets, and Decode and Encode walk a list with a visitor that copies in one
 * direction, so reading and writing cannot disagree on a position. The visitors pick the
 * conversion from the member's type and pass wider numbers through the little-endian helpers,
 * which makes the result independent of the host's byte order and alignment.
 */
#include "shell/payload_layout.h"

#include <cstring>

namespace unlocker {
namespace {

// Each record's fields at their offsets, written once for decoding and encoding alike:
// `field(offset, member)` is called for every field in file order.
template <class Header, class Field>
void HeaderFields(Header& h, Field&& field) {
    // Numbers sit at unaligned offsets such as 13 and 17, so copying the struct as a whole would
    // not match the file. A member left out of this list would be neither read nor written.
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

template <class Record, class Field>
void ItemFields(Record& r, Field&& field) {
    field(0, r.kind);
    field(1, r.moreItems);
    field(3, r.reserved3);
    field(5, r.name);
    field(85, r.size);
    field(89, r.timeStamp);
}

// Reads one field from its bytes: numbers little-endian, texts and reserved bytes as they are.
struct FieldReader {
    const char* bytes;

    template <std::size_t N>
    void operator()(std::size_t at, char (&raw)[N]) const { std::memcpy(raw, bytes + at, N); }
    template <std::size_t Width>
    void operator()(std::size_t at, TextField<Width>& text) const {
        std::memcpy(text.bytes, bytes + at, Width);
    }
    // The integer overloads take non-const references, so a member binds only to the overload of
    // its exact type; its declared type thus decides how many bytes are read.
    void operator()(std::size_t at, std::uint8_t& v) const {
        v = static_cast<std::uint8_t>(bytes[at]);
    }
    void operator()(std::size_t at, std::uint16_t& v) const { v = GetU16(bytes + at); }
    void operator()(std::size_t at, std::int16_t& v) const {
        v = static_cast<std::int16_t>(GetU16(bytes + at));
    }
    void operator()(std::size_t at, std::uint32_t& v) const { v = GetU32(bytes + at); }
    void operator()(std::size_t at, std::int32_t& v) const {
        v = static_cast<std::int32_t>(GetU32(bytes + at));
    }
};

// Writes one field into its bytes, the reverse of FieldReader.
struct FieldWriter {
    char* bytes;

    template <std::size_t N>
    void operator()(std::size_t at, const char (&raw)[N]) const {
        std::memcpy(bytes + at, raw, N);
    }
    template <std::size_t Width>
    void operator()(std::size_t at, const TextField<Width>& text) const {
        std::memcpy(bytes + at, text.bytes, Width);
    }
    void operator()(std::size_t at, std::uint8_t v) const { bytes[at] = static_cast<char>(v); }
    void operator()(std::size_t at, std::uint16_t v) const { PutU16(bytes + at, v); }
    // The cast keeps the bit pattern: -2 becomes 65534 and is stored as FE FF, which FieldReader
    // turns back into -2.
    void operator()(std::size_t at, std::int16_t v) const {
        PutU16(bytes + at, static_cast<std::uint16_t>(v));
    }
    void operator()(std::size_t at, std::uint32_t v) const { PutU32(bytes + at, v); }
    void operator()(std::size_t at, std::int32_t v) const {
        PutU32(bytes + at, static_cast<std::uint32_t>(v));
    }
};

}  // namespace

std::uint32_t GetU32(const char* p) {
    // Unsigned bytes keep a value such as 0xFF from sign-extending over its neighbours, and
    // widening before the shift keeps a top byte of 128 or more out of an int's sign bit.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t {b[0]} | std::uint32_t {b[1]} << 8 | std::uint32_t {b[2]} << 16 |
           std::uint32_t {b[3]} << 24;
}

std::uint16_t GetU16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

void PutU32(char* p, std::uint32_t v) {
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

void PutU16(char* p, std::uint16_t v) {
    p[0] = static_cast<char>(v);
    p[1] = static_cast<char>(v >> 8);
}

// The array reference makes the compiler reject a buffer of another declared size.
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

}  // namespace unlocker
