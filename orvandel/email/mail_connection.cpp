// The desk's connections to its mail servers, made by libcurl.
#include "email/mail_connection.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sodium.h>

#include <cstring>
#include <mutex>

namespace orvandel {

// libcurl's callbacks, which reach into the connection.
struct MailConnectionHooks {
    // Keeps the server's response lines, to quote the last one in an error. What the desk
    // sends (the login among it) is never looked at.
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        // libcurl hands over pieces that need not match lines and carry no closing zero, so
        // partialLine_ collects them across calls: "A3 N" followed by "O x\r\n" gives the one line
        // "A3 NO x".
        auto* c = static_cast<MailConnection*>(self);
        if (type != CURLINFO_HEADER_IN) return 0;
        c->partialLine_.append(data, size);
        size_t end;
        while ((end = c->partialLine_.find('\n')) != std::string::npos) {
            std::string line = c->partialLine_.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            c->partialLine_.erase(0, end + 1);
            // The tests of line[0] below need at least one character.
            if (line.empty()) continue;
            // SMTP says no with 4xx and 5xx, IMAP with a tagged NO or BAD.
            const size_t tagEnd = line.find(' ');
            // The four characters after the tag: "A3 NO [X] y" gives "NO [" and "A3 BAD x" gives
            // "BAD ". An untagged "* NO" is only a warning in IMAP and does not count as a
            // refusal.
            const std::string_view status =
                tagEnd == std::string::npos ? std::string_view() : std::string_view(line).substr(tagEnd + 1, 4);
            const bool refusal = line[0] == '4' || line[0] == '5' ||
                                 (line[0] != '*' && (status == "NO [" || status.substr(0, 3) == "NO " ||
                                                     status.substr(0, 4) == "BAD "));
            if (refusal) c->lastRefusal_ = line;
            // Comes last because status is a view into line, which the move empties.
            c->lastLine_ = std::move(line);
        }
        return 0;
    }

    // libcurl calls this regularly during a transfer, and a result other than 0 aborts it.
    // cancelled_ lets Finish report a cancellation instead of a failure; with no keepGoing_ set,
    // the transfer runs on.
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* c = static_cast<MailConnection*>(self);
        if (c->keepGoing_ && !c->keepGoing_()) {
            c->cancelled_ = true;
            return 1;
        }
        return 0;
    }

    // The one certificate the account accepts: its fingerprint decides, nothing else. Only
    // the server's own certificate (depth 0) is compared; the rest of a chain is let pass
    // so that the comparison is reached.
    static int VerifyPinned(int, X509_STORE_CTX* store) {
        if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
        // OpenSSL passes no user pointer here, so the pin is reached from the store to its SSL,
        // and from there to the context where OnSslContext left it.
        auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        const auto* pin = static_cast<const std::string*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
        X509* cert = X509_STORE_CTX_get_current_cert(store);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // The pin holds raw bytes, 32 for SHA-256, and its size is compared first so that memcmp
        // cannot read past its end.
        if (!pin || !cert || !X509_digest(cert, EVP_sha256(), digest, &length) || length != pin->size() ||
            std::memcmp(digest, pin->data(), length) != 0) {
            X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
            return 0;
        }
        // Clears an error such as a self-signed certificate, which would otherwise remain as the
        // result of the verification.
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }

    // libcurl calls this after applying its own TLS options, so SSL_VERIFY_PEER holds here
    // although SetUp turned VERIFYPEER off; without it a client handshake would go on despite a
    // refusal. The context keeps a pointer to pin_, not a copy, so pin_ must outlive it.
    static CURLcode OnSslContext(CURL*, void* sslContext, void* self) {
        auto* c = static_cast<MailConnection*>(self);
        auto* ctx = static_cast<SSL_CTX*>(sslContext);
        SSL_CTX_set_app_data(ctx, &c->pin_);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, VerifyPinned);
        return CURLE_OK;
    }
};

namespace {

// libcurl needs its global set-up before the first handle, and call_once keeps connections made on
// several threads from running it together.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The pin hooks treat libcurl's context pointer as an OpenSSL SSL_CTX, which it is not with
// another TLS library.
bool CurlUsesOpenSsl() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->ssl_version && std::strncmp(info->ssl_version, "OpenSSL", 7) == 0;
}

// Turns "4f0a" into the two bytes 0x4F and 0x0A. It expects digits as ParseFingerprint leaves
// them, since std::stoi throws on a pair it cannot read.
std::string HexToBytes(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

MailConnection::MailConnection(const MailAccount& account, Server server, std::string password)
    : account_(account), server_(server), password_(std::move(password)) {
    GlobalInit();
    const bool imap = server_ == Server::Imap;
    host_ = imap ? account_.imapHost : account_.smtpHost;
    port_ = imap ? account_.imapPort : account_.smtpPort;
    const bool tls = (imap ? account_.imapSecurity : account_.smtpSecurity) == MailSecurity::Tls;
    // With the "s", TLS starts at the first byte; without it the connection starts plain, and
    // USE_SSL in SetUp insists on the upgrade.
    const std::string scheme = std::string(imap ? "imap" : "smtp") + (tls ? "s" : "");
    // A host that is an IPv6 address goes in brackets.
    const std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
    baseUrl_ = scheme + "://" + host + ":" + std::to_string(port_);
    if (!account_.pinnedFingerprint.empty()) pin_ = HexToBytes(account_.pinnedFingerprint);
    curl_ = curl_easy_init();
    // A handle that could not be made is not reported here: Begin turns it into an error.
    if (curl_) SetUp();
}

MailConnection::~MailConnection() {
    if (curl_) curl_easy_cleanup(curl_);
    // Overwrites the password before the string gives its memory back.
    sodium_memzero(password_.data(), password_.size());
}

// The reset drops all options but keeps open connections and their TLS sessions. Finish calls this
// after each transfer, so an option meant to last must be set here; one set elsewhere holds for a
// single transfer.
void MailConnection::SetUp() {
    curl_easy_reset(curl_);
    // Keeps libcurl from using signals for its timeouts, which is unsuited to a program with
    // threads.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(curl_, CURLOPT_USERNAME, account_.user.c_str());
    curl_easy_setopt(curl_, CURLOPT_PASSWORD, password_.c_str());
    // TLS or nothing: a server that does not offer STARTTLS is refused.
    curl_easy_setopt(curl_, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // This is the lowest version accepted; newer ones may still be agreed.
    curl_easy_setopt(curl_, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that stops answering for a minute is given up, not waited on for ever.
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, 60L);
    // Without VERBOSE libcurl never calls OnDebug, and errors could not quote the server.
    curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, &MailConnectionHooks::OnDebug);
    curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, this);
    // The progress function, and with it cancelling, works only while NOPROGRESS is 0.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &MailConnectionHooks::OnProgress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
    if (!pin_.empty()) {
        // The publisher's own server, its certificate accepted by fingerprint alone: libcurl's
        // checks give way to the comparison, which ends the handshake on any other.
        curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(curl_, CURLOPT_SSL_CTX_FUNCTION, &MailConnectionHooks::OnSslContext);
        curl_easy_setopt(curl_, CURLOPT_SSL_CTX_DATA, this);
    }
}

platform::Status MailConnection::Perform(const std::string& what) {
    if (auto ready = Begin(what); !ready) return ready;
    return Finish(curl_easy_perform(curl_), what);
}

// Checks what would make the transfer pointless, then clears what the last one left, so that an
// error cannot quote an older answer or repeat an old cancellation.
platform::Status MailConnection::Begin(const std::string& what) {
    if (!curl_) return platform::Error{what + " on " + host_ + ": libcurl cannot start", {}, {}};
    if (!pin_.empty() && !CurlUsesOpenSsl())
        return platform::Error{"A certificate accepted by its fingerprint needs libcurl built with OpenSSL", {}, {}};
    errorBuffer_[0] = 0;
    lastLine_.clear();
    lastRefusal_.clear();
    partialLine_.clear();
    cancelled_ = false;
    return {};
}

platform::Status MailConnection::Finish(int result, const std::string& what) {
    const auto code = static_cast<CURLcode>(result);
    const std::string where = host_ + " (port " + std::to_string(port_) + ")";
    long connects = 0;
    // Counts the connections this transfer had to open; 0 means that an existing one was used
    // again.
    curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &connects);
    newConnection_ = connects > 0;
    // The next transfer starts from the account's options alone (the connection stays).
    const auto next = [this] { SetUp(); };
    if (code == CURLE_OK) {
        next();
        return {};
    }
    // The buffer has the more exact text but can stay empty, and then libcurl's general wording
    // for the code serves.
    std::string reason = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(code);
    std::string text;
    // Tested first, so that a cancelled transfer is reported as such whatever code it ended with.
    if (cancelled_ || code == CURLE_ABORTED_BY_CALLBACK) {
        text = what + " on " + where + " was cancelled.";
    } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
               (code == CURLE_SSL_CONNECT_ERROR && !pin_.empty())) {
        text = "The certificate of " + where + " was refused: " + reason + ".";
        if (pin_.empty())
            text += " For a server of your own with a certificate of its own, the mail account can accept it by its fingerprint.";
        else
            text += " It is not the certificate whose fingerprint the mail account accepts.";
    } else if (code == CURLE_LOGIN_DENIED) {
        text = where + " refused the login of " + account_.user + ".";
        if (!LastServerLine().empty()) text += " The server said: " + LastServerLine();
    } else {
        text = what + " on " + where + " failed: " + reason + ".";
        if (!LastServerLine().empty()) text += " The server said: " + LastServerLine();
    }
    next();
    return platform::Error{text, {}, {}};
}

// Wants exactly one "@" with text on both sides: at index 1 of a two-byte text it fails, as 2 >= 2
// leaves nothing after it. Blanks, line breaks and the marks that delimit addresses in a header
// are refused, while bytes from 0x80 up pass.
bool IsMailAddress(const std::string& address) {
    const size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= address.size() || address.find('@', at + 1) != std::string::npos)
        return false;
    for (char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' || c == ';' ||
            c == '"' || c == '\\')
            return false;
    }
    return true;
}

}  // namespace orvandel
