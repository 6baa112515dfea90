#pragma once

#include <cstdint>
#include <string>

namespace orvandel {

// Whether an order has been answered, as its order file tells.
enum class ReplyState : std::uint8_t {
    Unknown,     // no order file known, or it is gone or holds something else now
    NotWritten,  // the file still holds the order's tagged section
    Written,     // the file is the reply: the order quoted below the line of hyphens
};

// Reads the order file that a log line came from. A reply run rewrites an order file as
// its reply, which loses the marker line; so a file with the marker is not answered, and
// one without it but with the reply's line of 62 hyphens is.
ReplyState ReadReplyState(const std::string& orderPath);

}  // namespace orvandel
