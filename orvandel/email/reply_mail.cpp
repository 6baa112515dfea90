// Replies as mail: what the reply to an order needs, the message made of it with GMime, the
// record of those sent and the drafts saved instead.
#include "email/reply_mail.h"

#include "email/gmime_handles.h"
#include "email/line_reader.h"
#include "email/mail_account.h"
#include "email/smtp_send.h"
#include "email/tag_scan.h"
#include "platform/cp1252.h"
#include "platform/file_io.h"

#include <gmime/gmime.h>

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <memory>
#include <mutex>

namespace orvandel {
namespace fs = std::filesystem;
namespace {

// Turns an order file into a reply message and either sends it or saves it as a draft. Reading the
// order gives the recipient, product, subject and the id of the mail it answers; composing makes
// these and the reply text into the bytes of a message. Sending asks the record first, then
// composes, sends and adds a line to the record, in that order, so that only a message that went
// out counts as sent. File text is Windows-1252 and is converted to UTF-8 before it reaches the
// message.
std::string Utf8(const std::string& cp1252) { return platform::Cp1252ToUtf8(cp1252); }

// The casts to unsigned char are needed because tolower is undefined for negative values, which
// bytes from 0x80 up can be as plain char.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || s[start] == '\t')) ++start;
    return s.substr(start);
}

}  // namespace

// Gives nothing when the file cannot be opened, has no order start, fails while being read or ends
// before the clear tag. The mail's header lines are picked up on the way, by the same line source
// that feeds the search for the order.
std::optional<ReplyOrder> ReadReplyOrder(const fs::path& file,
                                         const std::function<std::string(const std::string&)>& productName) {
    LineReader reader;
    if (!reader.Open(file)) return std::nullopt;
    ReplyOrder order;
    order.file = file;
    std::string mailSubject;
    bool fromMail = false;
    // The header lines the import puts above the letter, up to the first empty line.
    bool inHead = true;
    // Each line is passed on unchanged, header or not; the head is only looked at in passing. The
    // first line that is empty or is none of the four known headers ends it, so a "Subject: "
    // further down in the letter is not taken.
    const LineSource next = [&](std::string& out) {
        if (!reader.ReadLine(out)) return false;
        if (inHead) {
            if (out.empty()) {
                inHead = false;
            } else if (StartsWithNoCase(out, "Subject: ")) {
                // 9 is the length of "Subject: " with its blank; below, 12 is that of "Message-ID:
                // ".
                mailSubject = Trimmed(out.substr(9));
                fromMail = true;
            } else if (StartsWithNoCase(out, "Message-ID: ")) {
                order.inReplyTo = Trimmed(out.substr(12));
                fromMail = true;
            } else if (StartsWithNoCase(out, "From: ") || StartsWithNoCase(out, "Date: ")) {
                fromMail = true;
            } else {
                inHead = false;
            }
        }
        return true;
    };
    if (!FindOrderStart(next)) return std::nullopt;
    bool cleared = false;
    ScanTags(next, [&](const std::string& name, const std::string& value) {
        // A complete tag such as "<NAMA>" has six characters. Stopping at a shorter one leaves
        // `cleared` false, so the order is refused below.
        if (name.size() < 6) return ScanStep::Stop;
        if (name == kClearTag) {
            cleared = true;
            return ScanStep::Stop;
        }
        if (name == "<NAMA>") order.customer = Utf8(value);
        else if (name == "<EML1>") order.address = Trimmed(Utf8(value));
        else if (name == "<QSKU>") order.productCode = Utf8(value);
        return ScanStep::Next;
    });
    // Without the clear tag the order may be cut off, and the values read so far are not to be
    // relied on.
    if (!cleared || reader.Failed()) return std::nullopt;
    // A Message-ID is only taken as one when it looks like one.
    if (order.inReplyTo.size() < 3 || order.inReplyTo.front() != '<' || order.inReplyTo.back() != '>' ||
        order.inReplyTo.find_first_of(" \t\r\n") != std::string::npos)
        order.inReplyTo.clear();
    // An empty std::function would throw when called, hence the test. An unknown name falls back
    // to the code, and this must be settled before the subject is made from it.
    order.productName = productName ? productName(order.productCode) : std::string();
    if (order.productName.empty()) order.productName = order.productCode;
    order.subject = ReplySubject(fromMail ? Utf8(mailSubject) : std::string(), order.productName);
    return order;
}

// "Order 12" becomes "Re: Order 12", while "RE: Order 12" stays as it is, so answers do not pile
// up prefixes. Without a mail subject the product names the reply.
std::string ReplySubject(const std::string& mailSubject, const std::string& productName) {
    if (mailSubject.empty()) return "Your order of " + productName;
    if (StartsWithNoCase(mailSubject, "Re:")) return mailSubject;
    return "Re: " + mailSubject;
}

// `replyText` is Windows-1252; the addresses, names and subject are already UTF-8. An empty
// `senderAddress` gives a message without a From header.
ComposedReply ComposeReply(const ReplyOrder& order, std::string_view replyText,
                           const std::string& senderAddress, const std::string& senderName) {
    InitMime();
    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    if (!senderAddress.empty())
        g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM,
                                   senderName.empty() ? nullptr : senderName.c_str(), senderAddress.c_str());
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_TO,
                               order.customer.empty() ? nullptr : order.customer.c_str(), order.address.c_str());
    g_mime_message_set_subject(message.get(), order.subject.c_str(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);
    // The last "@" counts, and both a missing one and one with nothing after it leave the domain
    // empty.
    const size_t at = senderAddress.rfind('@');
    const std::string domain = at == std::string::npos ? std::string() : senderAddress.substr(at + 1);
    // Without a sender, not the host's own name: GMime would add "(none)" for a host without
    // a domain, which readers take for a comment.
    GText id(g_mime_utils_generate_message_id(domain.empty() ? "localhost" : domain.c_str()));
    g_mime_message_set_message_id(message.get(), id.get());
    if (!order.inReplyTo.empty()) {
        g_mime_object_set_header(GMIME_OBJECT(message.get()), "In-Reply-To", order.inReplyTo.c_str(), nullptr);
        g_mime_object_set_header(GMIME_OBJECT(message.get()), "References", order.inReplyTo.c_str(), nullptr);
    }

    // The text with LF line ends; GMime writes them as CR LF.
    std::string text;
    // Stays true only while the text can go out as 7bit: no byte from 0x80 up and no line over 76
    // bytes. A line of 76 keeps it, the 77th byte turns the whole part to quoted-printable, which
    // breaks long lines softly.
    bool plainAscii = true;
    size_t column = 0;
    for (char c : Utf8(std::string(replyText))) {
        // Dropped so that the DOS newline format, set further down, is the one place that makes CR
        // LF.
        if (c == '\r') continue;
        if (static_cast<unsigned char>(c) >= 0x80) plainAscii = false;
        column = c == '\n' ? 0 : column + 1;
        if (column > 76) plainAscii = false;
        text.push_back(c);
    }
    GPtr<GMimeTextPart> part(g_mime_text_part_new_with_subtype("plain"));
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
    GPtr<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(part.get()), content.get());
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset", "UTF-8");
    g_mime_part_set_content_encoding(GMIME_PART(part.get()), plainAscii ? GMIME_CONTENT_ENCODING_7BIT
                                                                        : GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(part.get()));

    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GText bytes(g_mime_object_to_string(GMIME_OBJECT(message.get()), options));
    g_mime_format_options_free(options);
    // GMime handles the id without its angle brackets; they are added here, so the record holds it
    // in the form the header shows.
    return {"<" + std::string(id.get()) + ">", bytes ? std::string(bytes.get()) : std::string()};
}

// A record file that does not exist yet simply reads as empty. Each line splits at its tabs into
// date, message id, address and file, the order in which Add writes them; a line with fewer than
// four fields is passed over.
SentRecord::SentRecord(fs::path path) : path_(std::move(path)) {
    std::ifstream in(path_, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        if (fields.size() >= 4) sent_.emplace_back(fields[3], fields[2]);
    }
}

// Both must match exactly, as text: the same file under another spelling of its path, or the
// address in another case, counts as not sent.
bool SentRecord::Has(const fs::path& file, const std::string& address) const {
    for (const auto& [f, a] : sent_)
        if (f == file.string() && a == address) return true;
    return false;
}

// The entry reaches `sent_` only after write, fsync and close have all succeeded, so the memory
// does not claim more than the file. O_APPEND leaves earlier lines alone, and mode 0600 keeps a
// new file to its owner.
platform::Status SentRecord::Add(const std::string& messageId, const std::string& address, const fs::path& file) {
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    const std::string line = std::string(date) + "\t" + messageId + "\t" + address + "\t" + file.string() + "\r\n";
    platform::UniqueFd fd = platform::OpenFd(path_, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (!fd) return platform::Error::FromErrno("Cannot write the record of replies sent", path_);
    if (!platform::WriteAll(fd.Get(), line) || ::fsync(fd.Get()) != 0)
        return platform::Error::FromErrno("Cannot write the record of replies sent", path_);
    if (!fd.Close()) return platform::Error::FromErrno("Cannot write the record of replies sent", path_);
    sent_.emplace_back(file.string(), address);
    return {};
}

// For an order file "17.txt" the names tried are "17.eml", "17-2.eml", "17-3.eml" and so on.
// O_EXCL makes the test for a free name and its creation one step, so an existing draft is not
// overwritten.
platform::Result<fs::path> SaveDraft(const fs::path& folder, const ReplyOrder& order, const ComposedReply& reply) {
    const std::string stem = order.file.stem().string();
    for (unsigned n = 1;; ++n) {
        const fs::path path = folder / (stem + (n < 2 ? std::string() : "-" + std::to_string(n)) + ".eml");
        platform::UniqueFd fd = platform::OpenFd(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (!fd && errno == EEXIST) continue;
        if (!fd) return platform::Error::FromErrno("Cannot create the draft", path);
        const bool ok = platform::WriteAll(fd.Get(), reply.bytes);
        // Close stands first so that it runs even after a failed write.
        if (!fd.Close() || !ok) {
            // Taken before the unlink, which may change errno. The partial draft is then removed.
            const platform::Error error = platform::Error::FromErrno("Cannot write the draft", path);
            ::unlink(path.c_str());
            return error;
        }
        return path;
    }
}

// The reply's text is the whole content of `order.file`. An empty file is no error: it sets the
// fail state of `text` only, not of `in`, and gives an empty letter.
platform::Result<ComposedReply> ComposeReplyFile(const ReplyOrder& order, const MailAccount& account) {
    std::ifstream in(order.file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) return platform::Error::FromErrno("Cannot read the reply", order.file);
    return ComposeReply(order, text.str(), account.senderAddress, account.senderName);
}

SendOutcome SendReply(SmtpSender& sender, SentRecord& record, const ReplyOrder& order, const MailAccount& account) {
    // Makes a repeated run harmless for replies already recorded, before anything is composed or
    // sent.
    if (record.Has(order.file, order.address)) return {SendOutcome::AlreadySent, {}};
    auto reply = ComposeReplyFile(order, account);
    if (!reply) return {SendOutcome::Failed, reply.GetError().Describe()};
    if (auto sent = sender.Send(order.address, reply->bytes); !sent) return {SendOutcome::Failed, sent.GetError().what};
    // The mail is out by now, so a failing record cannot turn the outcome into Failed; the text
    // tells the user about it instead.
    if (auto kept = record.Add(reply->messageId, order.address, order.file); !kept)
        return {SendOutcome::Sent, "The reply to " + order.address + " was sent, but " + kept.GetError().Describe()};
    return {SendOutcome::Sent, {}};
}

}  // namespace orvandel
