#pragma once

#include "email/card_keys.h"
#include "email/email_ui.h"
#include "email/line_reader.h"
#include "email/sale_line.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

struct DeskSettings;

// The marker line that opens an order's tagged section, and the separator line above it.
inline constexpr std::string_view kOrderMarker = "<QVOF>";
inline constexpr std::string_view kClearTag = "<CCLR>";
inline constexpr std::string_view kSeparatorText = "Please Do Not Change Anything Below This Line";

// A tag value stands for one byte per two digits. Only "1"-"9" and "A"-"F" carry a
// value; anything else counts as 0, and an odd last digit is dropped.
std::string HexDecode(std::string_view value);

// Whether a line read after a tag line continues its value: mail clients wrap the long tag
// lines, and the piece they break off is hexadecimal digits alone ("0"-"9", "A"-"F"), a
// line the unlocker itself never writes.
bool IsTagContinuation(std::string_view line);

// A counter as the results dialog shows it: decimal, filled on the left to seven places.
std::string PadCounter(std::uint16_t value);

// Whether a folder entry's name matches "*.txt", the extension in any case.
bool MatchesTxtPattern(std::string_view name);

// One e-mail job over one order file or every ".txt" file of a folder: decoding, replying,
// and the e-mail log. Made by a command handler, run to its end and destroyed.
class TEmail {
public:
    // Create(name, wholeFolder). The settings must outlive the job; a decode job tries the
    // key pairs, in their order, on sealed card numbers.
    TEmail(EmailUi& ui, const DeskSettings& settings, const std::string& name, bool wholeFolder,
           std::vector<CardKeyPair> keyPairs = {});
    ~TEmail() { CloseLog(); }
    TEmail(const TEmail&) = delete;
    TEmail& operator=(const TEmail&) = delete;

    std::string OrderFileName;
    std::string FolderName;
    bool WholeFolder = false;
    std::vector<std::string> FileList;
    std::string TagName;
    std::string TagValue;
    std::uint16_t FilesExamined = 0;
    std::uint16_t EmailFiles = 0;
    std::uint16_t FilesProcessed = 0;

    std::string CardType;
    std::string CardNumber;
    std::string CardExpiration;

    std::string LogName;

    static constexpr size_t kCardNumberCapacity = 20;
    static constexpr size_t kCardExpirationCapacity = 6;
    static constexpr size_t kQuoteLines = 20;
    static constexpr size_t kQuoteWidth = 79;
    static constexpr size_t kTagValueCapacity = 255;

    // --- the scan shared by both jobs
    // Reply jobs: the one file, or every matching entry of the folder; true when any.
    bool GatherFiles();
    // Reads OrderFile on to the line after the marker; false when there is none.
    bool FindOrderStart();
    // Opens OrderFileName and reads on to its tags; false, with the file closed, when it
    // cannot be opened ("Error opening ") or is no order file.
    bool OpenOrderFile();
    // Reads OrderFile on to the next tag line and splits it; false at the end.
    bool ReadTagLine();
    // Replaces TagValue by its unpacked form.
    void HexDecode();
    // Shows the counters modally; returns FilesProcessed.
    std::uint16_t ShowResults();

    // --- decoding
    void Decode();
    bool DecodeOrderFile();
    void PrintDecoded(LinePrinter& printer);

    // --- replying
    void ReplyAll();
    bool ReadOrderTags(size_t index);
    bool WriteReply(size_t index, const std::string& boilerplateName);

    // --- the e-mail log
    bool OpenLog();
    bool WriteLogLine(const std::string& line);
    void CloseLog();

private:
    // Calls `visit` with each matching entry's full path, in the file system's order.
    void SearchFolder(const std::function<void(const std::string&)>& visit);
    // Whether the tag line just read ends a tag scan.
    bool EndsScan() const;
    // Appends the decoded line to the order file; throws when it cannot be written.
    void AppendDecodedLine();
    // The card number an unpacked "<CCNO>" value holds: a sealed box (48 bytes or more)
    // opened with a key pair, else the value deciphered with CardKey or the default key
    // text; nothing when no key gives what looks like a card number.
    std::optional<std::string> ReadCardNumber(const std::string& value) const;
    static void Count(std::uint16_t& counter);

    EmailUi& ui_;
    const DeskSettings& settings_;
    const std::vector<CardKeyPair> keyPairs_;
    LineReader OrderFile;
    SaleLine sale_;
    int LogFile = -1;
};

}  // namespace orvandel
