#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

// What one e-mail message gives the import: the order file it becomes, or why it becomes
// none. Texts for the user (`reason`, `subject`) are UTF-8; the order file is Windows-1252.
struct MailOrder {
    bool hasOrder = false;
    std::string reason;       // why there is no order file (when hasOrder is false)
    bool unreadable = false;  // the message, or the text that could hold its form, cannot be
                              // read (otherwise a message without an order is ordinary mail)
    std::string subject;      // the message's subject, to name it in a report
    std::string from;         // its sender and its date in local time ("YYYY-MM-DD HH:MM"), as
    std::string date;         // a report names it; UTF-8, empty when the message has none
    std::string messageId;    // without its angle brackets; empty when the message has none
    std::string text;         // the order file's bytes: From, Date, Subject, an empty line,
                              // then the text that holds the order form; CR LF line ends
    std::string orderText;    // the order form's tagged section, from the marker line on,
                              // one line each, to tell the same order again
    std::string productCode;  // the unpacked "<QSKU>" value
    std::string dateStamp;    // the message's date in local time as YYYYMMDD; empty: none
};

// Parses one message (RFC 5322, MIME) and finds the order form in its plain-text body or a
// text attachment, decoded from its transfer encoding and character set, or else in the text
// of its HTML.
MailOrder ReadMailOrder(std::string_view message);

// Whether the message's bytes may give an order form once decoded. False only when no
// decoding the reader does could make the marker line out of them; such a message's
// plain-text parts need not be decoded to know that it holds no order (its HTML, whose
// character references could make the marker, is looked at for the marker's letters).
bool MayHoldOrderForm(std::string_view message);

// Reads message after message as ReadMailOrder does, with one parser for all of them and
// without copying a message's bytes. With `prefilter`, a message that cannot hold an order
// form (MayHoldOrderForm) is only parsed for its subject and the reason it holds none, the
// same as the full reading gives.
class MailReader {
public:
    explicit MailReader(bool prefilter = true);
    ~MailReader();
    MailReader(const MailReader&) = delete;
    MailReader& operator=(const MailReader&) = delete;

    // `message` needs to live only for the call.
    MailOrder Read(std::string_view message);

private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
    bool prefilter_;
};

// Re-joins text sent as format=flowed: a line that ends in a blank goes on with the next
// line of the same quote depth; space-stuffing is undone and, with DelSp, the blank at the
// break is removed.
std::vector<std::string> JoinFlowedLines(const std::vector<std::string>& lines, bool delSp);

}  // namespace orvandel
