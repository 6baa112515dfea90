/*
 * Provides the steps that runs over order files share: finding the files in a folder, locating the
 * order in a file, handing its tags to a visitor and showing the counters. A run calls FindOrder
 * or OpenOrder first and ReadTags only when that succeeded, with the same reader, which carries
 * the position from one to the other.
 */
#include "email/email.h"

#include <dirent.h>

#include <memory>

namespace orvandel {

std::string PadCounter(RunCounter value) {
    std::string digits = std::to_string(value);
    // Pads on the left to seven places: 42 gets five blanks before it. A longer number is shown
    // whole.
    if (digits.size() < 7) digits.insert(0, 7 - digits.size(), ' ');
    return digits;
}

bool MatchesTxtPattern(std::string_view name) {
    // The test keeps the subtraction below from wrapping around. A name that is just ".txt"
    // matches, as does "A.TXT"; "a.txt~" does not.
    if (name.size() < 4) return false;
    const std::string_view ext = name.substr(name.size() - 4);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return ext[0] == '.' && lower(ext[1]) == 't' && lower(ext[2]) == 'x' && lower(ext[3]) == 't';
}

OrderScan::OrderScan(EmailUi& ui, const DeskSettings& settings, const std::string& name,
                     bool wholeFolder)
    : ui_(ui), settings_(settings), name_(name), wholeFolder_(wholeFolder) {}

DecodeRun::DecodeRun(EmailUi& ui, const DeskSettings& settings, const std::string& name,
                     bool wholeFolder, std::vector<CardKeyPair> keyPairs)
    : OrderScan(ui, settings, name, wholeFolder), keyPairs_(std::move(keyPairs)) {}

ReplyRun::ReplyRun(EmailUi& ui, const DeskSettings& settings, const std::string& name,
                   bool wholeFolder)
    : OrderScan(ui, settings, name, wholeFolder) {}

void OrderScan::SearchFolder(const std::function<void(const std::string&)>& visit) {
    std::string folder = name_;
    // The slash is added again for each entry, so one at the end is dropped here. For "/" the
    // folder becomes empty: "/" is opened, and an entry is visited as "/a.txt" rather than
    // "//a.txt".
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    const std::string dirPath = folder.empty() ? std::string("/") : folder;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dirPath.c_str()), ::closedir);
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!MatchesTxtPattern(entry->d_name)) continue;
        visit(folder + "/" + entry->d_name);
    }
}

bool OrderScan::OpenOrder(const std::string& path, LineReader& reader) {
    if (!reader.Open(path)) {
        ui_.Message("Error opening " + path);
        return false;
    }
    return FindOrder(path, reader);
}

bool OrderScan::FindOrder(const std::string& path, LineReader& reader) {
    const bool found = FindOrderStart([&reader](std::string& line) { return reader.ReadLine(line); });
    // A file that was read without trouble but holds no order is passed over without a message.
    if (!found && reader.Failed()) ui_.Message("Error reading " + path);
    if (!found) reader.Close();
    return found;
}

OrderScan::TagsEnd OrderScan::ReadTags(
    const std::string& path, LineReader& reader,
    const std::function<void(const std::string&, const std::string&)>& visit) {
    bool cleared = false;
    ScanTags([&reader](std::string& line) { return reader.ReadLine(line); },
             [&](const std::string& name, const std::string& value) {
                 // A name shorter than six characters, the length of "<CCNO>", ends the order's
                 // tags.
                 if (name.size() < 6) return ScanStep::Stop;
                 if (name == kClearTag) {
                     cleared = true;
                     return ScanStep::Stop;
                 }
                 visit(name, value);
                 return ScanStep::Next;
             });
    // Once the clear tag was met the tags are complete, so a read error counts only without it.
    if (!cleared && reader.Failed()) {
        // What was read is not the whole order: no part of it is taken for all of it.
        ui_.Message("Error reading " + path);
        return TagsEnd::Unreadable;
    }
    return cleared ? TagsEnd::Cleared : TagsEnd::Ended;
}

RunCounter OrderScan::ShowResults() {
    ui_.ShowResults(PadCounter(filesExamined_), PadCounter(emailFiles_), PadCounter(filesProcessed_));
    return filesProcessed_;
}

}  // namespace orvandel
