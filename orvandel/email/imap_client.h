#pragma once

#include "email/mail_connection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvandel {

// The few IMAP commands the desk gives, over one connection (libcurl's IMAP). Folder names
// are as the server lists them.
class ImapClient {
public:
    ImapClient(const MailAccount& account, std::string password);

    struct FolderState {
        std::uint32_t uidValidity = 0;
        std::uint32_t uidNext = 0;
        std::uint32_t messages = 0;
    };

    // The folders that can be opened, as LIST gives them.
    platform::Result<std::vector<std::string>> ListFolders();
    platform::Result<FolderState> Status(const std::string& folder);
    // UID SEARCH with `criteria` (IMAP search keys, made by the desk itself) in the folder.
    platform::Result<std::vector<std::uint32_t>> SearchUids(const std::string& folder,
                                                           const std::string& criteria);
    // The whole message of `uid`; fails when the folder's UIDVALIDITY is no longer `validity`.
    platform::Status Fetch(const std::string& folder, std::uint32_t validity, std::uint32_t uid,
                           std::string& bytes);
    // Opens the folder read-only on the server (EXAMINE): reading a message then leaves its
    // \Seen flag alone. libcurl keeps the folder for selected; a new connection selects it
    // read-write again (MailConnection::NewConnection tells).
    platform::Status Examine(const std::string& folder);
    // Sets up the EXAMINE on the handle without running it; false when the name cannot be sent.
    bool PrepareExamine(const std::string& folder, std::string& answer);
    // Sets up the fetch of `uid` on the handle without running it (for a multi handle).
    void PrepareFetch(const std::string& folder, std::uint32_t validity, std::uint32_t uid, std::string& bytes);
    static std::string FetchWhat(const std::string& folder, std::uint32_t uid);
    // UID STORE `uids` `change` (e.g. "+FLAGS.SILENT (\Seen)").
    platform::Status Store(const std::string& folder, const std::vector<std::uint32_t>& uids,
                           const std::string& change);

    MailConnection& Connection() { return connection_; }
    // Another connection to the same server as the same user.
    std::unique_ptr<ImapClient> Twin() const;

private:
    // A command of our own, its untagged answers into `answer`.
    platform::Status Custom(const std::string& folder, const std::string& command,
                            const std::string& what, std::string& answer);
    void PrepareCustom(const std::string& folder, const std::string& command, std::string& answer);
    std::string command_;  // the custom command set up, kept for libcurl
    std::string FolderUrl(const std::string& folder) const;

    MailConnection connection_;
};

// A folder name as an IMAP quoted string; empty when it cannot be one (a line break in it).
std::string QuoteImapString(const std::string& text);
// The names in LIST answers, less folders that cannot be selected.
std::vector<std::string> ParseListAnswer(const std::string& answer);
// Numbers of "* SEARCH" answers.
std::vector<std::uint32_t> ParseSearchAnswer(const std::string& answer);
// A set of UIDs as IMAP writes it: ranges joined by commas ("1:4,7").
std::string UidSet(std::vector<std::uint32_t> uids);

}  // namespace orvandel
