/*
 * Assembles unlocker files and bitmaps as byte strings, numbers in little-endian order.
 * BuildUnlocker settles the text and extra block first, since the header carries their sizes, then
 * joins the parts, fills in the checksum, cuts the tail and appends the trailer. That order lets
 * the checksum cover the undamaged length while the trailer counts what is left. Sizes overridden
 * in the description change only the stated numbers, not the bytes written.
 */
#include "support/payload_builder.h"

#include "support/temp_home.h"

#include <xxhash.h>

#include <algorithm>

namespace testsupport {
namespace {

// Overwrites in place, low byte first: 477 in two bytes becomes DD 01. The caller keeps `at +
// width` inside the string.
void Put(std::string& b, std::size_t at, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b[at + std::size_t(i)] = static_cast<char>(v >> (8 * i));
}

// Copies at most `width - 1` bytes into a field that is already zero, so a NUL always ends it: a
// 13-byte field holds 12 characters.
void PutText(std::string& b, std::size_t at, std::size_t width, const std::string& text) {
    const std::size_t n = std::min(text.size(), width - 1);
    std::copy_n(text.begin(), n, b.begin() + static_cast<std::ptrdiff_t>(at));
}

void Append(std::string& b, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b += static_cast<char>(v >> (8 * i));
}

}  // namespace

std::string WriteUnlocker(const std::filesystem::path& path, const PayloadSpec& plan) {
    WriteFileBytes(path, BuildUnlocker(plan));
    return path.string();
}

std::string BuildUnlocker(const PayloadSpec& s) {
    std::string text = s.text;
    // The NUL counts in the stated size: "A product." gives 11. With `textSize` set, text and
    // number are both taken as they stand.
    if (!s.textSize) text += '\0';
    std::string header(477, '\0');
    Put(header, 2, s.installSize, 4);
    Put(header, 13, static_cast<std::uint32_t>(s.textSize.value_or(std::int32_t(text.size()))), 4);
    std::string extra = s.extra;
    std::size_t sumAt = 0;
    if (s.checksum) {
        if (extra.empty()) extra = "KITX";
        // The explicit length 8 keeps the NULs of the entry's length field, 16. Its value starts
        // as zeros, and `sumAt` remembers where: with the default text and no extra given, 477 +
        // 11 + 12 = 500.
        extra += std::string("SUM1\x10\0\0\0", 8);
        sumAt = header.size() + text.size() + extra.size();
        extra += std::string(16, '\0');
    }
    Put(header, 17, static_cast<std::uint32_t>(s.extraSize.value_or(std::int32_t(extra.size()))), 4);
    Put(header, 21, static_cast<std::uint32_t>(s.logoSize.value_or(std::int32_t(s.logo.size()))), 4);
    Put(header, 25, s.cardFlags, 2);
    Put(header, 27, s.runOption, 2);
    PutText(header, 29, 13, s.folderName);
    PutText(header, 42, 28, s.publisherName);
    PutText(header, 70, 19, s.voicePhone);
    PutText(header, 89, 19, s.faxPhone);
    PutText(header, 108, 64, s.emailAddress);
    PutText(header, 172, 11, s.productCode);
    PutText(header, 183, 28, s.productName);
    PutText(header, 211, 8, s.priceText);
    PutText(header, 219, 256, s.cardKey);
    Put(header, 475, s.orderMethods, 2);
    if (s.checksumMark.value_or(s.checksum)) header[6] = '\1';

    std::string payload = header + text + extra + s.logo;
    for (std::size_t i = 0; i < s.items.size(); ++i) {
        const PayloadItemSpec& item = s.items[i];
        std::string record(93, '\0');
        record[0] = item.folder ? 1 : 0;
        // By default 1 for every item but the last, which gets 0.
        Put(record, 1, static_cast<std::uint16_t>(item.moreItems.value_or(i + 1 < s.items.size() ? 1 : 0)), 2);
        // A name of 80 characters fills its field with no NUL: the damage an item name can have.
        std::copy_n(item.name.begin(), std::min<std::size_t>(item.name.size(), 80), record.begin() + 5);
        Put(record, 85, item.size.value_or(std::uint32_t(item.data.size())), 4);
        Put(record, 89, item.timeStamp, 4);
        payload += record + item.data;
    }
    // The hash is taken while its own 16 bytes are still zero, so whoever recomputes it must zero
    // them first. Image and trailer are outside it.
    if (s.checksum) {
        const XXH128_hash_t h = XXH3_128bits(payload.data(), payload.size());
        Put(payload, sumAt, h.low64, 8);
        Put(payload, sumAt + 8, h.high64, 8);
    }
    payload.resize(payload.size() - std::min(s.cutTail, payload.size()));
    // Counts its own four bytes but not the image: 600 bytes of payload give 604. It is taken
    // after the cut, so a shortened payload still has a matching trailer unless `trailer`
    // overrides it.
    if (!s.noTrailer) Append(payload, s.trailer.value_or(std::uint32_t(payload.size() + 4)), 4);
    return s.image + payload;
}

std::string MakeBitmap(const BitmapSpec& s) {
    const std::uint32_t implied = s.bitsPerPixel <= 8 ? (1u << s.bitsPerPixel) : 0;
    const std::uint32_t clrUsed = s.clrUsed.value_or(0);
    const std::uint32_t colours = s.colours.value_or(clrUsed ? clrUsed : implied);
    // Rounds a row up to whole 32-bit units: 9 pixels of 24 bits are 216 bits, so 28 bytes.
    const std::size_t stride = (std::size_t(s.width) * std::size_t(s.bitsPerPixel) + 31) / 32 * 4;
    const int rows = s.height < 0 ? -s.height : s.height;
    std::string bits(stride * std::size_t(rows), '\0');
    // `colours` has no part in this, so a table made short through it leaves pixels that point
    // past its end. The lower bound of 1 avoids a division by zero at 24 bits, where no table is
    // implied.
    const std::uint32_t modulo = std::max<std::uint32_t>(1, clrUsed ? clrUsed : implied);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const unsigned v = unsigned(x + y) % modulo;
            char* row = bits.data() + stride * std::size_t(y);
            switch (s.bitsPerPixel) {
            case 1: if (v) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8))); break;
            case 4: row[x / 2] = static_cast<char>(static_cast<unsigned char>(row[x / 2]) | (x % 2 ? v : v << 4)); break;
            case 8: row[x] = static_cast<char>(v); break;
            default:
                for (int k = 0; k < s.bitsPerPixel / 8; ++k)
                    row[s.bitsPerPixel / 8 * x + k] = static_cast<char>((x * 16 + y) & 0xFF);
            }
        }
    }
    bits.resize(bits.size() - std::min(s.cutBits, bits.size()));
    std::string table;
    for (std::uint32_t k = 0; k < colours; ++k) {
        // Entry k: blue k, green 255 - k, red 128, as bytes.
        table += static_cast<char>(k & 0xFF);
        table += static_cast<char>((255 - k) & 0xFF);
        table += static_cast<char>(128);
        table += '\0';
    }
    const std::uint32_t offset = 14 + 40 + std::uint32_t(table.size());
    std::string b = "BM";
    Append(b, s.bfSize.value_or(offset + std::uint32_t(bits.size())), 4);
    Append(b, 0, 4);
    Append(b, offset, 4);
    Append(b, 40, 4);
    Append(b, static_cast<std::uint32_t>(s.width), 4);
    // A negative height goes out unchanged in two's complement, which marks the rows as top-down;
    // only the row count uses its absolute value.
    Append(b, static_cast<std::uint32_t>(s.height), 4);
    Append(b, 1, 2);
    Append(b, static_cast<std::uint32_t>(s.bitsPerPixel), 2);
    Append(b, 0, 4);
    Append(b, bits.size(), 4);
    Append(b, 2835, 4);
    Append(b, 2835, 4);
    Append(b, clrUsed, 4);
    Append(b, 0, 4);
    return b + table + bits;
}

std::uint32_t DosStamp(int year, int month, int day, int hour, int minute, int second) {
    // Seconds are halved, so an odd one is lost. 22 December 2026, 12:00:00 gives date 5D96 and
    // time 6000, together 5D966000.
    const unsigned date = unsigned(year - 1980) << 9 | unsigned(month) << 5 | unsigned(day);
    const unsigned time = unsigned(hour) << 11 | unsigned(minute) << 5 | unsigned(second / 2);
    return date << 16 | time;
}

}  // namespace testsupport
