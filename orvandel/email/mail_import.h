#pragma once

#include "platform/result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvandel {

class MailReader;

// The import's record of the messages it has turned into order files, in the data folder
// beside the e-mail log.
inline constexpr const char* kImportRecordName = "emailimport.txt";

// How the import is going, for a progress bar; false stops it after the message at hand.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    virtual bool Progress(std::size_t done, std::size_t total) = 0;
};

// What an import did. Texts are UTF-8.
struct ImportReport {
    struct Unread {
        std::string where;   // the file, or the mailbox and the message's number
        std::string reason;
        // The message as its reader knows it; empty for a source that could not be read.
        std::string date{};
        std::string from{};
        std::string subject{};
    };
    std::size_t messagesRead = 0;
    std::size_t ordersImported = 0;
    std::size_t alreadyImported = 0;
    std::vector<Unread> withoutOrder;  // ordinary mail: read, and no order form in it
    std::vector<Unread> unreadable;    // messages (and sources) that could not be read
    std::vector<std::filesystem::path> files;  // the order files written, in order
    bool cancelled = false;
    std::string stoppedBy;  // an error that ended the import early; empty when none
};

// Imports orders from mail: every message of the sources (an mbox file, a Maildir folder or
// single saved messages, told apart by what they are) that holds an order form becomes one
// order file in the orders folder. The sources are only read, never changed.
class MailImport {
public:
    // `record`: the record file; `today`: YYYYMMDD for a message without a date.
    MailImport(std::filesystem::path ordersFolder, std::filesystem::path record, std::string today);
    ~MailImport();

    // The error when the orders folder is no writable folder or the record cannot be read;
    // a failure met once the import has begun ends it and is told in the report.
    platform::Result<ImportReport> Run(const std::vector<std::filesystem::path>& sources,
                     ImportProgress* progress = nullptr);

    // Messages one at a time as they arrive (from a mail server), each read as a message of
    // a mailbox is: Begin once (it fails as Run does), then Import each, then Flush. A
    // failed Import (an order file or the record not written) should end the messages.
    platform::Status Begin();
    platform::Status Import(std::string_view message, const std::string& where, ImportReport& report);
    // Brings the record up to date.
    platform::Status Flush() { return SaveRecord(); }
    // The report's words for a failure of Import or Flush: the error, and for the record
    // what its loss means.
    std::string StopText(const platform::Error& error) const;

    // The record key of a message: its Message-ID, or its order's text when it has none.
    static std::string RecordKey(const std::string& messageId, const std::string& orderText);
    // A file name for an order: the product code (letters, digits, "-" and "_" only) and
    // the date, with "-2", "-3", ... until it is free.
    static std::string BaseName(const std::string& productCode, const std::string& date);

private:
    struct Message;
    void Plan(const std::filesystem::path& source, std::vector<Message>& messages,
              ImportReport& report);
    platform::Status ImportOne(MailReader& reader, const Message& message, ImportReport& report);
    platform::Status ImportBytes(MailReader& reader, std::string_view bytes, const std::string& where,
                     ImportReport& report);
    static bool ReadMessage(const Message& message, std::string& bytes, std::string& reason);
    platform::Result<std::filesystem::path> WriteOrderFile(const std::string& base, const std::string& text);
    platform::Status LoadRecord();
    // Appends the keys not yet in the record to it, once the order files they stand for are
    // on disk.
    platform::Status SaveRecord();

    std::filesystem::path folder_;
    std::filesystem::path record_;
    std::string today_;
    std::unordered_set<std::string> known_;       // keys in the record, and those of this run
    std::vector<std::string> newKeys_;             // this run's, not yet in the record
    std::unordered_set<std::string> names_;       // names taken in the orders folder
    std::unordered_map<std::string, unsigned> nextNumber_;
    std::chrono::steady_clock::time_point lastSave_;  // when the record was last brought up to date
    std::unique_ptr<MailReader> reader_;              // for messages given one at a time
};

// Where the publisher looks for mailboxes first: the first of the mail programs' usual
// folders under `home` that exists ("~/.thunderbird", "~/Mail",
// "~/.local/share/evolution/mail"), or else `home`.
std::filesystem::path MailProgramFolder(const std::filesystem::path& home);

}  // namespace orvandel
