#pragma once

#include "email/mail_connection.h"

#include <string>
#include <string_view>

namespace orvandel {

// Sends messages through the account's outgoing server (SMTP submission, authenticated),
// one recipient each, over one connection kept from message to message.
class SmtpSender {
public:
    SmtpSender(const MailAccount& account, std::string password);

    // Hands `message` (a whole RFC 5322 message, CR LF line ends) to the server for `to`.
    // A refusal names the address and quotes the server's answer.
    platform::Status Send(const std::string& to, std::string_view message);

    MailConnection& Connection() { return connection_; }

private:
    MailConnection connection_;
    std::string from_;
};

}  // namespace orvandel
