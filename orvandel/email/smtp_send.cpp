// Sending the replies: libcurl's SMTP, one message and one recipient a transfer.
#include "email/smtp_send.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace orvandel {
namespace {

struct Upload {
    std::string_view rest;
};

// libcurl calls this again and again for the next piece, up to size * count bytes. Each call cuts
// what it copied off the front of `rest`, so the 0 returned once `rest` is empty tells libcurl
// that the message is complete.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const size_t n = std::min(size * count, upload->rest.size());
    std::memcpy(buffer, upload->rest.data(), n);
    upload->rest.remove_prefix(n);
    return n;
}

}  // namespace

SmtpSender::SmtpSender(const MailAccount& account, std::string password)
    : connection_(account, MailConnection::Server::Smtp, std::move(password)),
      from_("<" + account.senderAddress + ">") {}

platform::Status SmtpSender::Send(const std::string& to, std::string_view message) {
    if (!IsMailAddress(to)) return platform::Error{"\"" + to + "\" is no e-mail address a reply can be sent to.", {}, {}};
    // `from_` carries the angle brackets that MAIL FROM needs; the check takes them off again, so
    // "<a@b>" is tested as "a@b".
    if (!IsMailAddress(from_.substr(1, from_.size() - 2)))
        return platform::Error{"The mail account's sender address is no e-mail address.", {}, {}};
    CURL* curl = connection_.Handle();
    // libcurl keeps only the pointer to this list, as it does with `upload`, so both must live
    // until Perform returns. They end with this call, which is why every Send sets them anew on
    // the shared handle.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> recipients(
        curl_slist_append(nullptr, ("<" + to + ">").c_str()), curl_slist_free_all);
    Upload upload{message};
    curl_easy_setopt(curl, CURLOPT_URL, connection_.BaseUrl().c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from_.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    auto status = connection_.Perform("Sending the reply to " + to);
    // The server's last line replaces the error only where it explains more: a refused login or a
    // certificate failure keeps its own text. Both are recognised by their wording, so rewording
    // those messages in the connection changes what is reported here.
    if (!status && !connection_.Cancelled() && !connection_.LastServerLine().empty() &&
        status.GetError().what.find("refused the login") == std::string::npos &&
        status.GetError().what.find("certificate") == std::string::npos)
        return platform::Error{"The reply to " + to + " was not sent. The server said: " + connection_.LastServerLine(), {}, {}};
    return status;
}

}  // namespace orvandel
