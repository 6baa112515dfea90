#pragma once

#include "email/order_scan.h"

#include "platform/result.h"

#include <string>
#include <vector>

namespace orvandel {

// The reply run: every decoded order is rewritten in place as the answer to send back.
// Made by a command handler, run to its end and destroyed.
class ReplyRun : public OrderScan {
public:
    ReplyRun(EmailUi& ui, const DeskSettings& settings, const std::string& name, bool wholeFolder);

    static constexpr size_t kQuoteLines = 20;
    static constexpr size_t kQuoteWidth = 79;

    // The files the run goes over.
    const std::vector<std::string>& GatheredFiles() const { return gathered_; }

    // The one file, or every matching entry of the folder; true when any.
    bool GatherFiles();
    // Replies to each gathered order that was decoded, then shows the results. A reply that
    // cannot be written ends the run with its error, before the results.
    platform::Status ReplyAll();
    // Reads the order's tags; true when it was decoded ("<CCLR>" met).
    bool ReadOrderTags(const std::string& path);
    // False when the order is left as it is, with a message; the error when the reply
    // cannot be written.
    platform::Result<bool> WriteReply(const std::string& path, const std::string& boilerplateName);

private:
    std::vector<std::string> gathered_;
};

}  // namespace orvandel
