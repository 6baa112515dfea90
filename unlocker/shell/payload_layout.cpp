#include "shell/payload_layout.h"

#include <cstring>

namespace unlocker {
namespace {

template <std::size_t Width>
void GetText(TextField<Width>& field, const char* p) {
    std::memcpy(field.bytes, p, Width);
}

template <std::size_t Width>
void PutText(char* p, const TextField<Width>& field) {
    std::memcpy(p, field.bytes, Width);
}

std::int32_t GetI32(const char* p) { return static_cast<std::int32_t>(GetU32(p)); }

}  // namespace

std::uint32_t GetU32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t {b[0]} | std::uint32_t {b[1]} << 8 | std::uint32_t {b[2]} << 16 |
           std::uint32_t {b[3]} << 24;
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
    std::memcpy(h.reserved0, b + 0, 2);
    h.installSize = GetU32(b + 2);
    std::memcpy(h.reserved6, b + 6, 7);
    h.textSize = GetI32(b + 13);
    h.extraSize = GetI32(b + 17);
    h.logoSize = GetI32(b + 21);
    h.cardFlags = GetU16(b + 25);
    h.runOption = GetU16(b + 27);
    GetText(h.folderName, b + 29);
    GetText(h.publisherName, b + 42);
    GetText(h.voicePhone, b + 70);
    GetText(h.faxPhone, b + 89);
    GetText(h.emailAddress, b + 108);
    GetText(h.productCode, b + 172);
    GetText(h.productName, b + 183);
    GetText(h.priceText, b + 211);
    GetText(h.cardKey, b + 219);
    h.orderMethods = GetU16(b + 475);
    return h;
}

void TPayloadHeader::Encode(char (&b)[kHeaderSize]) const {
    std::memcpy(b + 0, reserved0, 2);
    PutU32(b + 2, installSize);
    std::memcpy(b + 6, reserved6, 7);
    PutU32(b + 13, static_cast<std::uint32_t>(textSize));
    PutU32(b + 17, static_cast<std::uint32_t>(extraSize));
    PutU32(b + 21, static_cast<std::uint32_t>(logoSize));
    PutU16(b + 25, cardFlags);
    PutU16(b + 27, runOption);
    PutText(b + 29, folderName);
    PutText(b + 42, publisherName);
    PutText(b + 70, voicePhone);
    PutText(b + 89, faxPhone);
    PutText(b + 108, emailAddress);
    PutText(b + 172, productCode);
    PutText(b + 183, productName);
    PutText(b + 211, priceText);
    PutText(b + 219, cardKey);
    PutU16(b + 475, orderMethods);
}

TItemRecord TItemRecord::Decode(const char (&b)[kItemRecordSize]) {
    TItemRecord r;
    r.kind = static_cast<std::uint8_t>(b[0]);
    r.moreItems = static_cast<std::int16_t>(GetU16(b + 1));
    std::memcpy(r.reserved3, b + 3, 2);
    GetText(r.name, b + 5);
    r.size = GetU32(b + 85);
    r.timeStamp = GetU32(b + 89);
    return r;
}

void TItemRecord::Encode(char (&b)[kItemRecordSize]) const {
    b[0] = static_cast<char>(kind);
    PutU16(b + 1, static_cast<std::uint16_t>(moreItems));
    std::memcpy(b + 3, reserved3, 2);
    PutText(b + 5, name);
    PutU32(b + 85, size);
    PutU32(b + 89, timeStamp);
}

}  // namespace unlocker
