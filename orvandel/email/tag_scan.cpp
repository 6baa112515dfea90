/*
 * Turns the lines of an order into tag names and unpacked values. FindOrderStart moves a line
 * source past the marker, and ScanTags then reads on from the same source, rejoining wrapped
 * values before HexDecode unpacks them for the visitor. The source only runs forward, so ScanTags
 * holds back the one line it has to read too far.
 */
#include "email/tag_scan.h"

#include <algorithm>
#include <optional>

namespace orvandel {
namespace {

int DigitValue(char c) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

std::string HexDecode(std::string_view value) {
    std::string out;
    out.reserve(value.size() / 2);
    // "4A6" gives the single byte 0x4A; the 6 has no partner and is dropped.
    for (size_t i = 0; i + 1 < value.size(); i += 2)
        out.push_back(static_cast<char>(16 * DigitValue(value[i]) + DigitValue(value[i + 1])));
    return out;
}

bool IsTagContinuation(std::string_view line) {
    // An empty line has no wrong character in it, yet it must end a value rather than continue it.
    if (line.empty()) return false;
    for (char c : line)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

bool IsOrderMarker(std::string_view line) { return line.substr(0, kOrderMarker.size()) == kOrderMarker; }

bool FindOrderStart(const LineSource& next) {
    std::string line;
    while (next(line))
        if (IsOrderMarker(line)) return true;
    return false;
}

void ScanTags(const LineSource& next, const TagVisitor& visit) {
    // The line read after a value's last piece, when it is no piece: the next to look at.
    std::optional<std::string> pending;
    std::string line;
    const auto read = [&](std::string& into) {
        if (!pending) return next(into);
        into = std::move(*pending);
        pending.reset();
        return true;
    };
    while (read(line)) {
        if (line.empty() || line[0] != '<') continue;
        const std::string name = line.substr(0, 6);
        std::string value = line.size() > 6 ? line.substr(6) : std::string();
        std::string piece;
        // Reads from `next` directly: `pending` is always empty here, since the read above has
        // just used it up.
        while (next(piece)) {
            if (!IsTagContinuation(piece)) {
                pending = std::move(piece);
                break;
            }
            // After 250 digits a piece adds at most 5. The min keeps the subtraction from wrapping
            // when the tag line alone is already over the capacity; such a value stays as long as
            // it is.
            value.append(piece, 0, kTagValueCapacity - std::min(value.size(), kTagValueCapacity));
        }
        if (visit(name, HexDecode(value)) == ScanStep::Stop) return;
    }
}

}  // namespace orvandel
