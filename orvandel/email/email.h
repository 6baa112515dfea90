#pragma once

#include "email/card_keys.h"
#include "email/email_ui.h"
#include "email/line_reader.h"
#include "email/sale_line.h"
#include "email/tag_scan.h"

#include "platform/file_io.h"

#include <cstdint>
#include <functional>
#include <optional>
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

    // Calls `visit` with each matching entry's full path, in the file system's order.
    void SearchFolder(const std::function<void(const std::string&)>& visit);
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

// The decode run: each order's card number is read with the desk's keys and appended as
// one readable line, every order met is logged, and the orders decoded can be printed.
// Made by a command handler, run to its end and destroyed.
class DecodeRun : public OrderScan {
public:
    // The run tries the key pairs, in their order, on sealed card numbers.
    DecodeRun(EmailUi& ui, const DeskSettings& settings, const std::string& name, bool wholeFolder,
              std::vector<CardKeyPair> keyPairs = {});

    // The unlocker's own field sizes: the decoded line carries the card data as typed.
    static constexpr size_t kCardNumberCapacity = 31;
    static constexpr size_t kCardExpirationCapacity = 7;

    // The card fields of the order decoded last.
    const std::string& CardType() const { return cardType_; }
    const std::string& CardNumber() const { return cardNumber_; }
    const std::string& CardExpiration() const { return cardExpiration_; }
    // The orders this run decoded, in their order.
    const std::vector<std::string>& DecodedFiles() const { return decoded_; }

    // The run's file, or each matching entry of its folder.
    void Decode();
    // Decodes one order file; false when it cannot be opened or read, or is no order file.
    bool DecodeOrderFile(const std::string& path);
    void PrintDecoded(LinePrinter& printer) { PrintFiles(ui_, decoded_, printer); }

    // --- the e-mail log, opened once a run, on its first order
    bool OpenLog();
    bool WriteLogLine(const std::string& line);
    void CloseLog() { logFile_.Reset(); }
    const std::string& LogName() const { return logName_; }

private:
    // An order file open for its decode: one descriptor for the scan and the decoded line.
    // Where the file cannot be written it is open for reading only, and `writeError` tells
    // why, for the write that then fails.
    struct OrderFile {
        platform::UniqueFd fd;
        std::int64_t size = 0;
        int writeError = 0;
    };
    static OrderFile OpenOrderFile(const std::string& path);
    // The decoded line the desk writes for the order just read.
    std::string DecodedLine() const;
    // Puts `bytes` in place of the file's bytes from `from` up to `end` (where a reader's
    // view of it ends: its size, or a Ctrl+Z), keeping what follows `end`; throws when it
    // cannot be written, leaving the file as it was. An order that may not be written
    // (read-only) is told, and the run goes on.
    void WriteDecodedEnd(const std::string& path, OrderFile& file, std::int64_t from,
                         std::int64_t end, const std::string& bytes);
    // Where the log ends and whether its last line is whole.
    void CheckLogEnd();
    // The card number an unpacked "<CCNO>" value holds: empty for an empty value; a sealed
    // box (48 bytes or more) opened with a key pair, as the customer typed it; else the value
    // deciphered with CardKey or the default key text where that looks like a card number.
    // Nothing when no key reads it.
    std::optional<std::string> ReadCardNumber(const std::string& value) const;

    const std::vector<CardKeyPair> keyPairs_;
    std::vector<std::string> decoded_;
    std::string cardType_;
    std::string cardNumber_;
    std::string cardExpiration_;
    SaleLine sale_;

    // The log stays open from the first order logged to the end of the run.
    std::string logName_;
    platform::UniqueFd logFile_;
    std::int64_t logSize_ = 0;
    bool logEndsLine_ = true;
    std::int64_t lineAt_ = 0;  // where the line written last starts
    LogNotesWriter notes_;
};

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
    // Replies to each gathered order that was decoded, then shows the results.
    void ReplyAll();
    // Reads the order's tags; true when it was decoded ("<CCLR>" met).
    bool ReadOrderTags(const std::string& path);
    bool WriteReply(const std::string& path, const std::string& boilerplateName);

private:
    std::vector<std::string> gathered_;
};

}  // namespace orvandel
