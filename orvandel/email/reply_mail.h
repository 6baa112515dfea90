#pragma once

#include "platform/result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

class SmtpSender;
struct MailAccount;

// The record of the replies sent, in the data folder: one line each, "date TAB Message-ID
// TAB address TAB order file", so that no reply goes out twice.
inline constexpr const char* kSentRecordName = "emailsent.txt";

// One decoded order that a reply is written for, with what sending the reply needs. Read
// from the order file before the reply replaces it (the reply no longer holds the tags).
// Texts are UTF-8.
struct ReplyOrder {
    std::filesystem::path file;
    std::string customer;     // "<NAMA>"
    std::string address;      // "<EML1>", as the customer typed it
    std::string productCode;  // "<QSKU>"
    std::string productName;  // from the catalogue; the code when it is not there
    std::string subject;      // the reply's
    std::string inReplyTo;    // the Message-ID of the order's mail, "<...>"; empty: none
};

// The order file's tags and, when it came from mail, the header lines the import put above
// its letter; nothing when it is no decoded order ("<CCLR>" not reached). `productName`
// gives the catalogue's name of a product code, or empty.
std::optional<ReplyOrder> ReadReplyOrder(
    const std::filesystem::path& file,
    const std::function<std::string(const std::string& code)>& productName);

// "Re: " + the order mail's subject ("Re: " not doubled), or "Your order of " + the
// product's name when the order did not come by mail.
std::string ReplySubject(const std::string& mailSubject, const std::string& productName);

// A reply as a message: From the account's sender (when known), To the customer, the
// Subject, In-Reply-To and References naming the order's mail, Date and a Message-ID of its
// own; the reply's text (Windows-1252, as the reply file holds it) as text/plain in UTF-8,
// quoted-printable when it is not plain short-lined ASCII. CR LF line ends.
struct ComposedReply {
    std::string messageId;  // "<...>"
    std::string bytes;
};
ComposedReply ComposeReply(const ReplyOrder& order, std::string_view replyText,
                           const std::string& senderAddress, const std::string& senderName);

// The replies sent so far, from the record.
class SentRecord {
public:
    explicit SentRecord(std::filesystem::path path);
    // Whether the reply of this order file to this address has gone out.
    bool Has(const std::filesystem::path& file, const std::string& address) const;
    // Appends one line and syncs it, once the server has taken the reply.
    platform::Status Add(const std::string& messageId, const std::string& address,
                         const std::filesystem::path& file);

private:
    std::filesystem::path path_;
    std::vector<std::pair<std::string, std::string>> sent_;  // order file, address
};

// A draft: the reply as a message in a new ".eml" file in `folder`, named after the order
// file ("-2", "-3" ... when taken). Returns its path.
platform::Result<std::filesystem::path> SaveDraft(const std::filesystem::path& folder,
                                                  const ReplyOrder& order,
                                                  const ComposedReply& reply);

// Sends the reply written for `order` (its file's text as it stands) through `sender`,
// unless the record says it went out already; records it once the server has taken it.
struct SendOutcome {
    enum { Sent, AlreadySent, Failed } result = Failed;
    // Failed: the address and the server's answer. Sent: a warning, when the record of
    // replies sent could not be written.
    std::string error;
};
SendOutcome SendReply(SmtpSender& sender, SentRecord& record, const ReplyOrder& order,
                      const MailAccount& account);
// The reply written for `order`, as a message, for a draft or for sending.
platform::Result<ComposedReply> ComposeReplyFile(const ReplyOrder& order, const MailAccount& account);

}  // namespace orvandel
