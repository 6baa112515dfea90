#pragma once

#include "email/imap_client.h"
#include "email/mail_import.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace orvandel {

// The fetch's record of how far it has read each folder, in the data folder beside the
// import's record: one line per account and folder, its UIDVALIDITY and the last UID read.
inline constexpr const char* kFetchRecordName = "emailfetch.txt";

// Reads the messages of the account's folder that the desk has not read yet, oldest first,
// into the same import as mailbox files (same order files, same record by Message-ID, same
// reasons). It only reads: no message is deleted or moved, and every message keeps its
// flags unless the account asks for \Seen or a keyword on the orders imported. A failure
// part way (the connection lost) keeps what was fetched and recorded so far; the next fetch
// goes on after it.
class ImapFetch {
public:
    ImapFetch(ImapClient& client, const MailAccount& account, std::filesystem::path fetchRecord);

    // `import` must not have begun. Fails as MailImport::Run does when the orders folder is
    // unusable; every other failure is in the report's stoppedBy.
    platform::Result<ImportReport> Run(MailImport& import, ImportProgress* progress = nullptr);

private:
    class Reader;
    struct Place {
        std::uint32_t validity = 0;
        std::uint32_t lastUid = 0;
    };
    std::string RecordKey() const;
    Place LoadPlace() const;
    std::string SavePlace(const Place& place) const;
    // Puts the flags back as they were on the messages read since the last call (reading a
    // message sets \Seen), and marks the orders as the account asks.
    std::string SettleFlags();

    ImapClient& client_;
    const MailAccount account_;
    const std::filesystem::path record_;
    std::vector<std::uint32_t> unseenRead_;    // read now, unseen before, and now maybe seen
    std::vector<std::uint32_t> ordersRead_;    // read now, imported as orders
};

}  // namespace orvandel
