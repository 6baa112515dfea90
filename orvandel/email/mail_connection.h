#pragma once

#include "email/mail_account.h"
#include "platform/result.h"

#include <functional>
#include <string>

typedef void CURL;

namespace orvandel {

// One connection to a server of the mail account, through libcurl: TLS always (from the
// start or by STARTTLS), the certificate verified by libcurl unless the account accepts one
// certificate by its fingerprint, the password given to libcurl and to nothing else (the
// protocol trace is read for the server's words only, never for what the desk sends). One
// easy handle, kept, so that transfer after transfer goes over the same connection.
class MailConnection {
public:
    enum class Server { Imap, Smtp };

    MailConnection(const MailAccount& account, Server server, std::string password);
    ~MailConnection();
    MailConnection(const MailConnection&) = delete;
    MailConnection& operator=(const MailConnection&) = delete;

    const MailAccount& Account() const { return account_; }
    // For a second connection of the same account (never shown, never written).
    const std::string& Password() const { return password_; }
    // "imaps://host:port" and the like, without a path.
    const std::string& BaseUrl() const { return baseUrl_; }
    // The handle, set up for the server, to add a transfer's own options to. Perform resets
    // those before the next transfer.
    CURL* Handle() { return curl_; }
    // Runs the transfer set on the handle. On failure: what failed, the server, libcurl's
    // reason and the server's last words; a certificate that does not verify and a refused
    // login each say so.
    platform::Status Perform(const std::string& what);
    // The same in two halves, for a transfer that a curl multi handle runs: Begin before it
    // is added, Finish with its CURLcode once it is done.
    platform::Status Begin(const std::string& what);
    platform::Status Finish(int curlCode, const std::string& what);
    // Whether the transfer run last had to connect anew (the connection had been lost).
    bool NewConnection() const { return newConnection_; }
    // The server's answer to the transfer run last: its last line that says no (a refusal
    // is followed by the answer to the goodbye), else its last line.
    const std::string& LastServerLine() const { return lastRefusal_.empty() ? lastLine_ : lastRefusal_; }
    // Asked now and then while a transfer waits; false ends the transfer (cancelled).
    void SetKeepGoing(std::function<bool()> keepGoing) { keepGoing_ = std::move(keepGoing); }
    const std::function<bool()>& KeepGoing() const { return keepGoing_; }
    bool Cancelled() const { return cancelled_; }

private:
    friend struct MailConnectionHooks;
    void SetUp();

    const MailAccount account_;
    const Server server_;
    std::string password_;
    std::string host_;
    unsigned port_ = 0;
    std::string baseUrl_;
    std::string pin_;  // the accepted certificate's SHA-256, raw bytes; empty: verify
    CURL* curl_ = nullptr;
    char errorBuffer_[256] = {};
    std::string lastLine_;
    std::string lastRefusal_;
    std::string partialLine_;
    std::function<bool()> keepGoing_;
    bool cancelled_ = false;
    bool newConnection_ = false;
};

// Whether `address` can be put into an SMTP envelope as it stands: one "@", no blanks,
// angle brackets or control characters.
bool IsMailAddress(const std::string& address);

}  // namespace orvandel
