/*
 * Converts a product between its strings in memory and the fixed record on disk, using the same
 * offsets both ways, so a text that fits its field comes back unchanged. Decode leaves Place at
 * kNoPlace, since the position is not in the bytes.
 */
#include "catalogue/product_record.h"

#include <algorithm>
#include <cstring>

namespace orvandel {
namespace {

// A short text takes a length byte plus its capacity, so the name ends at 2 + 1 + 31 = 34, where
// the price begins.
constexpr std::size_t kReservedOffset = 0;
constexpr std::size_t kNameOffset = 2;
constexpr std::size_t kPriceOffset = 34;
constexpr std::size_t kDescLengthOffset = 66;
constexpr std::size_t kDescOffset = 68;

void PutShort(char* at, const std::string& text, std::size_t capacity) {
    const std::size_t n = std::min(text.size(), capacity);
    at[0] = static_cast<char>(n);
    std::memcpy(at + 1, text.data(), n);
}

std::string GetShort(const char* at, std::size_t capacity) {
    const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(at[0]), capacity);
    return std::string(at + 1, n);
}

void PutWord(char* at, std::uint16_t v) {
    at[0] = static_cast<char>(v & 0xFF);
    at[1] = static_cast<char>(v >> 8);
}

std::uint16_t GetWord(const char* at) {
    // Without the unsigned casts a signed char would spread its sign: 1023 is stored as FF 03 and
    // would read back as 65535.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(at[0]) |
                                      (static_cast<unsigned char>(at[1]) << 8));
}

}  // namespace

ProductRecord::Bytes ProductRecord::Encode() const {
    Bytes b{};
    PutWord(b.data() + kReservedOffset, Reserved);
    PutShort(b.data() + kNameOffset, Name, kNameCapacity);
    PutShort(b.data() + kPriceOffset, Price, kPriceCapacity);
    // An empty Code writes length 0, which IsFreeSlot takes for a free slot.
    PutShort(b.data() + kCodeOffset, Code, kCodeCapacity);
    const std::size_t n = std::min(Description.size(), kDescCapacity);
    PutWord(b.data() + kDescLengthOffset, static_cast<std::uint16_t>(n));
    std::memcpy(b.data() + kDescOffset, Description.data(), n);
    // At the full 1023 characters this lands on byte 1091, the record's last.
    b[kDescOffset + n] = '\0';
    return b;
}

ProductRecord ProductRecord::Decode(const char* bytes) {
    ProductRecord r;
    r.Reserved = GetWord(bytes + kReservedOffset);
    r.Name = GetShort(bytes + kNameOffset, kNameCapacity);
    r.Price = GetShort(bytes + kPriceOffset, kPriceCapacity);
    r.Code = GetShort(bytes + kCodeOffset, kCodeCapacity);
    const std::size_t n = std::min<std::size_t>(GetWord(bytes + kDescLengthOffset), kDescCapacity);
    r.Description.assign(bytes + kDescOffset, n);
    return r;
}

}  // namespace orvandel
