#pragma once

#include "email/email_ui.h"
#include "email/line_reader.h"
#include "email/tag_scan.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

struct DeskSettings;

// A run's counters hold any number of files a file system can hold.
using RunCounter = std::int64_t;

// A counter as the results dialog shows it: decimal, filled on the left to seven places;
// a larger number is shown whole.
std::string PadCounter(RunCounter value);

// Whether a folder entry's name matches "*.txt", the extension in any case.
bool MatchesTxtPattern(std::string_view name);

// Prints every line of the files, in their order, indented; stops at a file that cannot be
// opened or read, with a message.
void PrintFiles(EmailUi& ui, const std::vector<std::string>& paths, LinePrinter& printer);

// What the decode and reply runs share: the walk over one order file or every ".txt" file
// of a folder, the reading of an order's tags, and the run's counters.
class OrderScan {
public:
    OrderScan(const OrderScan&) = delete;
    OrderScan& operator=(const OrderScan&) = delete;

    // --- what the run found, for the results
    RunCounter FilesExamined() const { return filesExamined_; }
    RunCounter EmailFiles() const { return emailFiles_; }
    RunCounter FilesProcessed() const { return filesProcessed_; }
    // Shows the counters modally; returns FilesProcessed.
    RunCounter ShowResults();

protected:
    // `name` is the order file, or the folder when `wholeFolder`. The settings must outlive
    // the run.
    OrderScan(EmailUi& ui, const DeskSettings& settings, const std::string& name, bool wholeFolder);
    ~OrderScan() = default;

    // How an order's tag scan ended.
    enum class TagsEnd { Cleared, Ended, Unreadable };

    // Calls `visit` with each matching entry's full path, in the file system's order, until
    // it returns false.
    void SearchFolder(const std::function<bool(const std::string&)>& visit);
    // Opens `path` and reads on to its tags; false when it cannot be opened ("Error opening "),
    // cannot be read ("Error reading ") or has no marker.
    bool OpenOrder(const std::string& path, LineReader& reader);
    // Reads on to the tags of the order `reader` holds open; false when it cannot be read
    // ("Error reading ") or has no marker.
    bool FindOrder(const std::string& path, LineReader& reader);
    // The order's tags to `visit`, up to a short tag line or "<CCLR>"; a read error is told
    // ("Error reading ").
    TagsEnd ReadTags(const std::string& path, LineReader& reader,
                     const std::function<void(const std::string&, const std::string&)>& visit);
    static void Count(RunCounter& counter) { ++counter; }

    EmailUi& ui_;
    const DeskSettings& settings_;
    const std::string name_;
    const bool wholeFolder_;

    RunCounter filesExamined_ = 0;
    RunCounter emailFiles_ = 0;
    RunCounter filesProcessed_ = 0;
};

}  // namespace orvandel
