#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orvandel {

// The marker line that opens an order's tagged section, and the separator line above it.
inline constexpr std::string_view kOrderMarker = "<QVOF>";
inline constexpr std::string_view kClearTag = "<CCLR>";
inline constexpr std::string_view kSeparatorText = "Please Do Not Change Anything Below This Line";
// A tag value joined from wrapped pieces stops at this many digits.
inline constexpr std::size_t kTagValueCapacity = 255;

// A tag value stands for one byte per two digits. Only "1"-"9" and "A"-"F" carry a
// value; anything else counts as 0, and an odd last digit is dropped.
std::string HexDecode(std::string_view value);

// Whether a line read after a tag line continues its value: mail clients wrap the long tag
// lines, and the piece they break off is hexadecimal digits alone ("0"-"9", "A"-"F"), a
// line the unlocker itself never writes.
bool IsTagContinuation(std::string_view line);

// Whether the line opens an order's tagged section: it starts with the marker.
bool IsOrderMarker(std::string_view line);

// Where a scan gets its lines: the next one into `line`; false when there are no more.
using LineSource = std::function<bool(std::string& line)>;

// Reads on to the line after the marker; false when there is none.
bool FindOrderStart(const LineSource& next);

// What a tag visitor wants next.
enum class ScanStep { Next, Stop };
// Sees one tag line: its name (the line's first six characters, fewer on a short line) and
// its value unpacked.
using TagVisitor = std::function<ScanStep(const std::string& name, const std::string& value)>;

// The one scan over an order's tag lines, for every job that reads orders: each line that
// begins with "<" goes to `visit`, its value joined with the pieces a mail client broke off
// it; other lines are passed over. Ends at the last line or when `visit` says Stop.
void ScanTags(const LineSource& next, const TagVisitor& visit);

}  // namespace orvandel
