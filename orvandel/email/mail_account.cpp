// The mail account's settings, kept in their own section of the desk's settings file.
#include "email/mail_account.h"

#include "platform/atomic_file.h"
#include "shell/ini_file.h"

#include <cctype>

namespace orvandel {
namespace {

const char* SecurityName(MailSecurity s) { return s == MailSecurity::Tls ? "tls" : "starttls"; }

// The match is exact and in lower case: "TLS" or an unknown word gives the fallback, as a missing
// key does.
MailSecurity ReadSecurity(const std::optional<std::string>& text, MailSecurity fallback) {
    if (!text) return fallback;
    if (*text == "tls") return MailSecurity::Tls;
    if (*text == "starttls") return MailSecurity::StartTls;
    return fallback;
}

// Five digits at most keep the sum far from overflow (99999 is the largest) and leave the range to
// the last line: "00993" gives 993, while "0", "65536" and "99a" give the fallback.
std::uint16_t ReadPort(const std::optional<std::string>& text, std::uint16_t fallback) {
    if (!text || text->empty() || text->size() > 5) return fallback;
    unsigned value = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return fallback;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535 ? static_cast<std::uint16_t>(value) : fallback;
}

}  // namespace

// Starts from the member defaults and lets each key present replace its own, so a partly filled
// section still gives a usable account.
MailAccount MailAccount::Load(const std::filesystem::path& settingsFile) {
    MailAccount a;
    IniFile ini;
    if (!ini.Load(settingsFile)) return a;
    const auto get = [&ini](const char* key) { return ini.Get(kSection, key); };
    const auto text = [&get](const char* key, std::string& into) {
        if (auto v = get(key)) into = *v;
    };
    text("ImapHost", a.imapHost);
    a.imapPort = ReadPort(get("ImapPort"), a.imapPort);
    a.imapSecurity = ReadSecurity(get("ImapSecurity"), a.imapSecurity);
    text("SmtpHost", a.smtpHost);
    a.smtpPort = ReadPort(get("SmtpPort"), a.smtpPort);
    a.smtpSecurity = ReadSecurity(get("SmtpSecurity"), a.smtpSecurity);
    text("User", a.user);
    text("SenderAddress", a.senderAddress);
    text("SenderName", a.senderName);
    text("Folder", a.folder);
    // A Folder key that is present but empty has just overwritten the default, so it is put back.
    if (a.folder.empty()) a.folder = "INBOX";
    a.markSeen = get("MarkSeen").value_or("0") == "1";
    text("Keyword", a.keyword);
    // An empty keyword passes the check and goes on meaning none.
    if (!IsImapKeyword(a.keyword)) a.keyword.clear();
    // A fingerprint that does not parse leaves the pin empty, and the connection then keeps
    // libcurl's ordinary certificate checks.
    if (auto v = get("AcceptCertificate")) a.pinnedFingerprint = ParseFingerprint(*v).value_or("");
    return a;
}

platform::Status MailAccount::Save(const std::filesystem::path& settingsFile) const {
    IniFile ini;
    // The whole text is written back below, so the other sections must be read in first or they
    // would be lost.
    ini.Load(settingsFile);
    ini.Set(kSection, "ImapHost", imapHost);
    ini.Set(kSection, "ImapPort", std::to_string(imapPort));
    ini.Set(kSection, "ImapSecurity", SecurityName(imapSecurity));
    ini.Set(kSection, "SmtpHost", smtpHost);
    ini.Set(kSection, "SmtpPort", std::to_string(smtpPort));
    ini.Set(kSection, "SmtpSecurity", SecurityName(smtpSecurity));
    ini.Set(kSection, "User", user);
    ini.Set(kSection, "SenderAddress", senderAddress);
    ini.Set(kSection, "SenderName", senderName);
    ini.Set(kSection, "Folder", folder);
    ini.Set(kSection, "MarkSeen", markSeen ? "1" : "0");
    ini.Set(kSection, "Keyword", keyword);
    ini.Set(kSection, "AcceptCertificate", pinnedFingerprint.empty() ? "" : FormatFingerprint(pinnedFingerprint));
    if (platform::Status saved = platform::WriteFileAtomically(settingsFile, ini.Text()); !saved)
        return platform::Error{"Unable to write to", settingsFile, saved.GetError().reason};
    return {};
}

// Drops everything up to the first "=", then gathers digits and skips separators wherever they
// stand, so "AB:CD" and "ab cd" both become "abcd". Only the final count of 64 decides whether the
// length is right.
std::optional<std::string> ParseFingerprint(std::string_view typed) {
    if (const size_t eq = typed.find('='); eq != std::string_view::npos) typed.remove_prefix(eq + 1);
    std::string hex;
    for (char c : typed) {
        // The character tests are undefined for negative values, which a plain char can hold.
        const auto u = static_cast<unsigned char>(c);
        if (std::isxdigit(u)) hex.push_back(static_cast<char>(std::tolower(u)));
        else if (c != ':' && c != ' ' && c != '\t' && c != '\r' && c != '\n') return std::nullopt;
    }
    if (hex.size() != 64) return std::nullopt;
    return hex;
}

// Takes the digits in pairs: "abcd" becomes "AB:CD", and 64 digits become 95 characters. An odd
// last digit would be left out.
std::string FormatFingerprint(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (!out.empty()) out.push_back(':');
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i]))));
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i + 1]))));
    }
    return out;
}

bool IsImapKeyword(std::string_view keyword) {
    for (char c : keyword) {
        const auto u = static_cast<unsigned char>(c);
        // Refuses control characters and the space below, DEL and all non-ASCII bytes above.
        if (u <= 0x20 || u >= 0x7F) return false;
        if (std::string_view("(){%*\"\\]").find(c) != std::string_view::npos) return false;
    }
    return true;
}

}  // namespace orvandel
