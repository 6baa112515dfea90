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

// A counter as the results dialog shows it: decimal, filled on the left to seven places.
std::string PadCounter(std::uint16_t value);

// Whether a folder entry's name matches "*.txt", the extension in any case.
bool MatchesTxtPattern(std::string_view name);

// Prints every line of the files, in their order, indented; stops at a file that cannot be
// opened or read, with a message.
void PrintFiles(EmailUi& ui, const std::vector<std::string>& paths, LinePrinter& printer);

// One e-mail job over one order file or every ".txt" file of a folder: decoding, replying,
// and the e-mail log. Made by a command handler, run to its end and destroyed.
class TEmail {
public:
    // `name` is the order file, or the folder when `wholeFolder`. The settings must outlive
    // the job; a decode job tries the key pairs, in their order, on sealed card numbers.
    TEmail(EmailUi& ui, const DeskSettings& settings, const std::string& name, bool wholeFolder,
           std::vector<CardKeyPair> keyPairs = {});
    TEmail(const TEmail&) = delete;
    TEmail& operator=(const TEmail&) = delete;

    // The unlocker's own field sizes: the decoded line carries the card data as typed.
    static constexpr size_t kCardNumberCapacity = 31;
    static constexpr size_t kCardExpirationCapacity = 7;
    static constexpr size_t kQuoteLines = 20;
    static constexpr size_t kQuoteWidth = 79;

    // --- what the job found, for the results and the printout
    std::uint16_t FilesExamined() const { return filesExamined_; }
    std::uint16_t EmailFiles() const { return emailFiles_; }
    std::uint16_t FilesProcessed() const { return filesProcessed_; }
    // The card fields of the order decoded last.
    const std::string& CardType() const { return cardType_; }
    const std::string& CardNumber() const { return cardNumber_; }
    const std::string& CardExpiration() const { return cardExpiration_; }
    // The orders this job decoded, in their order.
    const std::vector<std::string>& DecodedFiles() const { return decoded_; }
    // The files a reply job goes over.
    const std::vector<std::string>& GatheredFiles() const { return gathered_; }
    // Shows the counters modally; returns FilesProcessed.
    std::uint16_t ShowResults();

    // --- decoding
    // The job's file, or each matching entry of its folder.
    void Decode();
    // Decodes one order file; false when it cannot be opened or read, or is no order file.
    bool DecodeOrderFile(const std::string& path);
    void PrintDecoded(LinePrinter& printer) { PrintFiles(ui_, decoded_, printer); }

    // --- replying
    // Reply jobs: the one file, or every matching entry of the folder; true when any.
    bool GatherFiles();
    // Replies to each gathered order that was decoded, then shows the results.
    void ReplyAll();
    // Reads the order's tags; true when it was decoded ("<CCLR>" met).
    bool ReadOrderTags(const std::string& path);
    bool WriteReply(const std::string& path, const std::string& boilerplateName);

    // --- the e-mail log, opened once a job, on its first order
    bool OpenLog();
    bool WriteLogLine(const std::string& line);
    void CloseLog() { logFile_.Reset(); }
    const std::string& LogName() const { return logName_; }

private:
    // How an order's tag scan ended.
    enum class TagsEnd { Cleared, Ended, Unreadable };
    // The decoded line the desk writes for the order just read.
    std::string DecodedLine() const;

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
    // An order file open for its decode: one descriptor for the scan and the decoded line.
    // Where the file cannot be written it is open for reading only, and `writeError` tells
    // why, for the write that then fails.
    struct OrderFile {
        platform::UniqueFd fd;
        std::int64_t size = 0;
        int writeError = 0;
    };
    static OrderFile OpenOrderFile(const std::string& path);
    // Puts `bytes` in place of the file's bytes from `from` up to `end` (where a reader's
    // view of it ends: its size, or a Ctrl+Z), keeping what follows `end`; throws when it
    // cannot be written, leaving the file as it was.
    static void WriteDecodedEnd(const std::string& path, OrderFile& file, std::int64_t from,
                                std::int64_t end, const std::string& bytes);
    // Where the log ends and whether its last line is whole.
    void CheckLogEnd();
    // The card number an unpacked "<CCNO>" value holds: a sealed box (48 bytes or more)
    // opened with a key pair, else the value deciphered with CardKey or the default key
    // text; nothing when no key gives what looks like a card number.
    std::optional<std::string> ReadCardNumber(const std::string& value) const;
    static void Count(std::uint16_t& counter);

    EmailUi& ui_;
    const DeskSettings& settings_;
    const std::vector<CardKeyPair> keyPairs_;
    const std::string name_;
    const bool wholeFolder_;

    std::uint16_t filesExamined_ = 0;
    std::uint16_t emailFiles_ = 0;
    std::uint16_t filesProcessed_ = 0;
    std::vector<std::string> decoded_;
    std::vector<std::string> gathered_;
    std::string cardType_;
    std::string cardNumber_;
    std::string cardExpiration_;
    SaleLine sale_;

    // The log stays open from the first order logged to the end of the job.
    std::string logName_;
    platform::UniqueFd logFile_;
    std::int64_t logSize_ = 0;
    bool logEndsLine_ = true;
};

}  // namespace orvandel
