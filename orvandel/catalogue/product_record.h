#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvandel {

// One product of "product.dat": a fixed 1092-byte record, little-endian, texts in the
// Windows ANSI code page.
struct ProductRecord {
    static constexpr std::size_t kSize = 1092;
    static constexpr std::size_t kNameCapacity = 31;
    static constexpr std::size_t kPriceCapacity = 15;
    static constexpr std::size_t kCodeCapacity = 15;
    static constexpr std::size_t kDescCapacity = 1023;
    // Where the code's length byte lies: 0 there marks a free slot.
    static constexpr std::size_t kCodeOffset = 50;

    using Bytes = std::array<char, kSize>;

    std::uint16_t Reserved = 0;
    std::string Name;
    std::string Price;
    std::string Code;
    std::string Description;  // line breaks as CR LF
    // Where the record lies in the file (its index), for a change to act on that record
    // and no other; no part of its bytes. kNoPlace for a record not read from the file.
    static constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);
    std::size_t Place = kNoPlace;

    std::uint16_t DescLength() const { return static_cast<std::uint16_t>(Description.size()); }

    // The record's bytes; texts longer than their fields are cut, unused bytes are zero.
    Bytes Encode() const;
    // Reads a record; length bytes larger than their fields are taken as the field's size.
    static ProductRecord Decode(const char* bytes);
    static bool IsFreeSlot(const char* bytes) { return bytes[kCodeOffset] == 0; }
};

}  // namespace orvandel
