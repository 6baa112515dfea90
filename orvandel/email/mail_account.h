#pragma once

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvandel {

// How a connection to a mail server is made secure: TLS from the first byte (IMAP 993,
// SMTP 465), or a plain start upgraded with STARTTLS (IMAP 143, submission 587). Neither
// goes on without TLS.
enum class MailSecurity { Tls, StartTls };

// The publisher's mail account: where orders are read from and replies sent through. The
// password is not here: it lives in the desktop's secret store (mail_secret.h).
struct MailAccount {
    std::string imapHost;
    std::uint16_t imapPort = 993;
    MailSecurity imapSecurity = MailSecurity::Tls;
    std::string smtpHost;
    std::uint16_t smtpPort = 587;
    MailSecurity smtpSecurity = MailSecurity::StartTls;
    std::string user;
    std::string senderAddress;  // the From of every reply
    std::string senderName;     // UTF-8; may be empty
    std::string folder = "INBOX";
    // After an order is imported: set the server's \Seen flag on its message, or add a
    // keyword (empty: none). Off by default: the fetch leaves every message as it was.
    bool markSeen = false;
    std::string keyword;
    // Unsafe, off when empty: the one certificate accepted without verification, as the
    // SHA-256 of its DER bytes in 64 lower-case hexadecimal digits.
    std::string pinnedFingerprint;

    bool IncomingSet() const { return !imapHost.empty() && !user.empty(); }
    bool OutgoingSet() const { return !smtpHost.empty() && !user.empty() && !senderAddress.empty(); }

    // The settings section of the account in "orvandel.ini".
    static constexpr const char* kSection = "Mail";

    // The account as the settings file holds it; an account of defaults when it holds none.
    static MailAccount Load(const std::filesystem::path& settingsFile);
    // Writes the account's keys into the file, leaving everything else in it as it was.
    platform::Status Save(const std::filesystem::path& settingsFile) const;
};

// A certificate fingerprint as the publisher types it: pairs separated by colons, as
// `openssl x509 -fingerprint -sha256` prints it ("SHA256 Fingerprint=" may stand before
// it), or 64 hexadecimal digits; either case, blanks around it ignored. Nothing when it is
// not 32 bytes of hexadecimal.
std::optional<std::string> ParseFingerprint(std::string_view typed);
// The 64 digits shown as the publisher will compare them: AB:CD:...
std::string FormatFingerprint(const std::string& hex);

// A keyword as IMAP takes it: an atom without spaces, brackets, quotes, "%", "*" or "\".
bool IsImapKeyword(std::string_view keyword);

}  // namespace orvandel
