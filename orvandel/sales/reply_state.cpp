#include "sales/reply_state.h"

#include "email/line_reader.h"
#include "email/tag_scan.h"

namespace orvandel {

ReplyState ReadReplyState(const std::string& orderPath) {
    // A reply is the boilerplate, the hyphens and at most 20 quoted lines; an order file
    // holds its letter and a dozen tags. Far more lines than that is some other file.
    constexpr int kMostLines = 2000;
    const std::string hyphens(62, '-');
    LineReader reader;
    if (orderPath.empty() || !reader.Open(orderPath)) return ReplyState::Unknown;
    bool hyphenLine = false;
    std::string line;
    for (int n = 0; n < kMostLines && reader.ReadLine(line); ++n) {
        if (IsOrderMarker(line)) return ReplyState::NotWritten;
        if (line == hyphens) hyphenLine = true;
    }
    if (reader.Failed()) return ReplyState::Unknown;
    return hyphenLine ? ReplyState::Written : ReplyState::Unknown;
}

}  // namespace orvandel
