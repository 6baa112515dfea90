// Replying: every decoded order is rewritten in place as the answer to send back, the
// publisher's boilerplate followed by the order's letter, quoted.
#include "email/email.h"
#include "platform/atomic_file.h"
#include "shell/desk_settings.h"

#include <stdexcept>

namespace orvandel {

void TEmail::ReplyAll() {
    {
        BusyGuard busy(ui_);
        for (size_t i = 0; i < FileList.size(); ++i)
            if (ReadOrderTags(i)) WriteReply(i, settings_.email);
    }
    ShowResults();
}

bool TEmail::ReadOrderTags(size_t index) {
    OrderFileName = FileList.at(index);
    if (!OpenOrderFile()) return false;
    bool clearSeen = false;
    while (ReadTagLine()) {
        if (TagName.size() < 6) break;
        if (TagName == kClearTag) {
            clearSeen = true;
            break;
        }
        HexDecode();
    }
    OrderFile.Close();
    Count(EmailFiles);
    return clearSeen;
}

bool TEmail::WriteReply(size_t index, const std::string& boilerplateName) {
    OrderFileName = FileList.at(index);
    LineReader boilerplate;
    if (!boilerplate.Open(boilerplateName)) {
        ui_.Message("Cannot open " + boilerplateName);
        return false;
    }
    boilerplate.Close();
    if (!OrderFile.Open(OrderFileName)) {
        ui_.Message("Error opening " + OrderFileName);
        return false;
    }
    // The letter only: the separator, the tags and the card line are never quoted.
    std::vector<std::string> quoted;
    std::string line;
    while (quoted.size() < kQuoteLines && OrderFile.ReadLine(line)) {
        if (line.find(kSeparatorText) != std::string::npos) break;
        line.insert(0, ">");
        if (line.size() > kQuoteWidth) line.resize(kQuoteWidth);
        quoted.push_back(std::move(line));
    }
    OrderFile.Close();

    std::string reply;
    if (!boilerplate.Open(boilerplateName))
        throw std::runtime_error("Cannot open " + boilerplateName);
    while (boilerplate.ReadLine(line)) reply.append(line).append("\r\n");
    boilerplate.Close();
    reply.append("\r\n").append(62, '-').append("\r\n").append("\r\n");
    for (const std::string& q : quoted) reply.append(q).append("\r\n");

    // The reply replaces the order whole: a full disk or a crash leaves one or the other.
    if (std::error_code ec = platform::WriteFileAtomically(OrderFileName, reply))
        throw std::runtime_error("Unable to write to " + OrderFileName + ": " + ec.message());
    Count(FilesProcessed);
    return true;
}

}  // namespace orvandel
