#pragma once

#include "email/card_keys.h"
#include "email/order_scan.h"
#include "email/sale_line.h"

#include "platform/file_io.h"
#include "platform/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvandel {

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

    // The run's file, or each matching entry of its folder. A decoded line that cannot be
    // written ends the run with its error.
    platform::Status Decode();
    // Decodes one order file; false when it cannot be opened or read, or is no order file;
    // the error when its decoded line cannot be written.
    platform::Result<bool> DecodeOrderFile(const std::string& path);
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
    // view of it ends: its size, or a Ctrl+Z), keeping what follows `end`; the error when it
    // cannot be written, leaving the file as it was. An order that may not be written
    // (read-only) is told, and the run goes on.
    platform::Status WriteDecodedEnd(const std::string& path, OrderFile& file, std::int64_t from,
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

}  // namespace orvandel
