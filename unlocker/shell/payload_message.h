#pragma once

#include "payload/infile.h"

#include "platform/result.h"

#include <string>

namespace unlocker {

// What the customer is told of a payload that cannot be used: the reader's message, and for
// a damaged one the advice to fetch it again, the only mend a customer has.
inline std::string PayloadMessage(const platform::Error& error) {
    std::string text = error.Describe();
    if (payload::IsDamage(error)) text += std::string(" ") + payload::kDownloadAgain;
    return text;
}

// What the customer is told of any other failure the unlocker's core reports ("Cannot
// write to FILE: reason"): every box and line that shows one makes it here.
inline std::string FailureMessage(const platform::Error& error) { return error.Describe(); }

}  // namespace unlocker
