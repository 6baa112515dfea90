// Replying: every decoded order is rewritten in place as the answer to send back, the
// publisher's boilerplate followed by the order's letter, quoted.
#include "email/reply_run.h"
#include "shell/boilerplate.h"
#include "platform/atomic_file.h"
#include "shell/desk_settings.h"

namespace orvandel {

ReplyRun::ReplyRun(EmailUi& ui, const DeskSettings& settings, const std::string& name,
                   bool wholeFolder)
    : OrderScan(ui, settings, name, wholeFolder) {}

bool ReplyRun::GatherFiles() {
    if (!wholeFolder_) {
        gathered_.push_back(name_);
        filesExamined_ = 1;
    } else {
        SearchFolder([this](const std::string& path) {
            Count(filesExamined_);
            gathered_.push_back(path);
            return true;
        });
    }
    return !gathered_.empty();
}

platform::Status ReplyRun::ReplyAll() {
    {
        BusyGuard busy(ui_);
        for (const std::string& path : gathered_) {
            if (!ReadOrderTags(path)) continue;
            if (auto written = WriteReply(path, settings_.email); !written) return written.GetError();
        }
    }
    ShowResults();
    return {};
}

bool ReplyRun::ReadOrderTags(const std::string& path) {
    LineReader order;
    if (!OpenOrder(path, order)) return false;
    const TagsEnd end = ReadTags(path, order, [](const std::string&, const std::string&) {});
    order.Close();
    Count(emailFiles_);
    return end == TagsEnd::Cleared;
}

platform::Result<bool> ReplyRun::WriteReply(const std::string& path, const std::string& boilerplateName) {
    // Read whole first: a boilerplate the reply cannot carry leaves the order untouched.
    const auto boilerplate = ReadBoilerplate(boilerplateName);
    if (!boilerplate) {
        ui_.Message(boilerplate.GetError().what);
        return false;
    }
    LineReader order;
    if (!order.Open(path)) {
        ui_.Message("Error opening " + path);
        return false;
    }
    // The letter only: the separator, the tags and the card line are never quoted.
    std::vector<std::string> quoted;
    std::string line;
    while (quoted.size() < kQuoteLines && order.ReadLine(line)) {
        if (line.find(kSeparatorText) != std::string::npos) break;
        line.insert(line.begin(), '>');
        if (line.size() > kQuoteWidth) line.resize(kQuoteWidth);
        quoted.push_back(std::move(line));
    }
    order.Close();
    // The reply replaces the order: it is written from the whole letter or not at all.
    if (order.Failed()) {
        ui_.Message("Error reading " + path);
        return false;
    }

    // The boilerplate in the reply's own character set, Windows-1252, as the letter quoted.
    std::string reply;
    for (const std::string& l : *boilerplate) reply.append(l).append("\r\n");
    reply.append("\r\n").append(62, '-').append("\r\n").append("\r\n");
    for (const std::string& q : quoted) reply.append(q).append("\r\n");

    // The reply replaces the order whole: a full disk or a crash leaves one or the other.
    if (platform::Status written = platform::WriteFileAtomically(path, reply); !written)
        return platform::Error{"Unable to write to", path, written.GetError().reason};
    Count(filesProcessed_);
    return true;
}

}  // namespace orvandel
