// Replies sent through the test's own Postfix and read back from the customer's mailbox.
#include "email/imap_client.h"
#include "email/mail_account.h"
#include "email/reply_mail.h"
#include "email/smtp_send.h"
#include "support/mail_folder_test.h"
#include "support/mail_servers.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>

namespace {

using namespace orvandel;
using namespace support;
namespace fs = std::filesystem;
using support::MailServers;

// Drops the one reference a GMime constructor hands to its caller. Pointers that GMime only lends,
// such as the address list and the body part in Parse, must not go into a GPtr.
struct GUnref {
    void operator()(gpointer p) const { if (p) g_object_unref(p); }
};
template <class T>
using GPtr = std::unique_ptr<T, GUnref>;

// A message parsed by GMime, with the headers and text a test looks at.
struct Parsed {
    // A header the message lacks leaves its field empty. contentType, encoding and text are filled
    // only when the body is a single text part, so a multipart message leaves all three empty.
    std::string to, subject, inReplyTo, references, messageId, date, contentType, encoding, text;
};

Parsed Parse(const std::string& bytes) {
    g_mime_init();
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> m(g_mime_parser_construct_message(parser.get(), nullptr));
    Parsed p;
    // Bytes that give no message return empty fields, so the test fails on its comparisons and not
    // on a null pointer.
    if (!m) return p;
    // GMime returns null for a missing header, which std::string cannot be built from. The text it
    // does return belongs to the message, hence the copy.
    const auto header = [&m](const char* name) {
        const char* v = g_mime_object_get_header(GMIME_OBJECT(m.get()), name);
        return v ? std::string(v) : std::string();
    };
    if (InternetAddressList* to = g_mime_message_get_to(m.get())) {
        // FALSE asks for the names decoded, so a test can compare plain UTF-8 and not encoded
        // words. The string is the caller's to free.
        char* s = internet_address_list_to_string(to, nullptr, FALSE);
        p.to = s;
        g_free(s);
    }
    if (const char* s = g_mime_message_get_subject(m.get())) p.subject = s;
    p.inReplyTo = header("In-Reply-To");
    p.references = header("References");
    // GMime gives the id without its angle brackets, which is why the tests add them before
    // comparing, while In-Reply-To and References are read raw and keep theirs.
    if (const char* id = g_mime_message_get_message_id(m.get())) p.messageId = id;
    p.date = header("Date");
    GMimeObject* body = g_mime_message_get_mime_part(m.get());
    if (body && GMIME_IS_TEXT_PART(body)) {
        char* type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(body));
        const char* charset = g_mime_object_get_content_type_parameter(body, "charset");
        p.contentType = std::string(type) + "; charset=" + (charset ? charset : "");
        g_free(type);
        p.encoding = g_mime_content_encoding_to_string(g_mime_part_get_content_encoding(GMIME_PART(body)));
        // The text comes back with the transfer encoding undone and the charset turned into UTF-8,
        // so the tests look for \xC3\xBC where the order file held \xFC.
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(body));
        p.text = text ? text : "";
        g_free(text);
    }
    return p;
}

// Each test gets servers of its own and sends as orders; CustomerMail then logs in as customer on
// the same host to see what arrived. Replied supplies the order and the reply file that sending
// works from.
class MailSendTest : public MailFolderTest {
protected:
    void SetUp() override {
        MailFolderTest::SetUp();
        servers_ = std::make_unique<MailServers>(true);
        // The skip returns from SetUp at once, so account_ stays without ports and the test body
        // does not run.
        if (!servers_->Ready()) GTEST_SKIP() << "mail servers: " << servers_->Error();
        account_.imapHost = account_.smtpHost = "localhost";
        account_.imapPort = servers_->Imaps();
        account_.smtpPort = servers_->Submission();
        account_.user = account_.senderAddress = MailServers::Address("orders");
        account_.senderName = "Harbour Lane Software";
        // The test servers' certificate is self-signed, so the account has to accept it by its
        // fingerprint.
        account_.pinnedFingerprint = *ParseFingerprint(servers_->Fingerprint());
    }

    // A decoded order as the import writes one, then its reply written over it, as the
    // reply job does; what sending needs, read in between.
    ReplyOrder Replied(const std::string& name, const std::string& email, bool fromMail = true) {
        Order o;
        o.free = true;
        o.email = email;
        // \xFC is a u with diaeresis as one Latin-1 byte; the reply order must hold it as the two
        // UTF-8 bytes \xC3\xBC.
        o.name = "J\xFCrgen Quill";
        const std::string head = fromMail ? "From: J\xFCrgen <" + email + ">\r\nDate: Tue, 22 Dec 2026 12:00:00 +0000\r\n"
                                            "Subject: Order: Tide Tables\r\nMessage-ID: <" + name + "@quill.example>\r\n\r\n"
                                          : "";
        const fs::path file = env_.Home() / (name + ".txt");
        WriteFileBytes(file, head + OrderForm(o));
        auto order = ReadReplyOrder(file, [](const std::string& code) {
            return code == "TT-200" ? std::string("Tide Tables") : std::string();
        });
        EXPECT_TRUE(order.has_value());
        // This overwrites the order with its mail headers, so ReadReplyOrder has to run before it.
        // The literal is split after \xDF because a hex escape would otherwise take the following
        // e as another digit.
        WriteFileBytes(file, "Thank you for your order. Gr\xFC\xDF" "e from the harbour.\r\n\r\n" +
                                 std::string(62, '-') + "\r\n\r\n>I wish to order Tide Tables for free.\r\n");
        // A function that returns a value cannot use ASSERT, so a failed read is noted above and
        // an empty order goes on.
        return order.value_or(ReplyOrder{});
    }

    // Polls up to 100 times, 100 ms apart, and returns at the first search that finds something.
    // An empty result means that nothing came in about ten seconds.
    std::vector<std::string> CustomerMail() {
        MailAccount customer = account_;
        customer.user = MailServers::Address("customer");
        ImapClient client(customer, MailServers::Password("customer"));
        std::vector<std::string> out;
        // Postfix hands the mail on to Dovecot a moment after it took it.
        for (int tries = 0; tries < 100; ++tries) {
            auto uids = client.SearchUids("INBOX", "ALL");
            if (uids && !uids->empty()) {
                for (std::uint32_t uid : *uids) {
                    // A UID holds only together with its folder's UIDVALIDITY, so Fetch is given
                    // both. A message that cannot be fetched is left out and shows as a wrong
                    // count in the test.
                    auto state = client.Status("INBOX");
                    std::string bytes;
                    if (state && client.Fetch("INBOX", state->uidValidity, uid, bytes)) out.push_back(bytes);
                }
                return out;
            }
            usleep(100000);
        }
        return out;
    }

    std::unique_ptr<MailServers> servers_;
    MailAccount account_;
};

TEST_F(MailSendTest, RepliesArriveWithTheirHeadersAndAreSentOnce) {
    const ReplyOrder order = Replied("TT-200-20261222", MailServers::Address("customer"));
    EXPECT_EQ(order.subject, "Re: Order: Tide Tables");
    EXPECT_EQ(order.customer, "J\xC3\xBCrgen Quill");
    SentRecord record(fs::path(settings_.Data) / kSentRecordName);
    SmtpSender sender(account_, MailServers::Password("orders"));
    const SendOutcome sent = SendReply(sender, record, order, account_);
    ASSERT_EQ(sent.result, SendOutcome::Sent) << sent.error;

    const std::vector<std::string> mail = CustomerMail();
    ASSERT_EQ(mail.size(), 1u);
    const Parsed p = Parse(mail[0]);
    EXPECT_EQ(p.to, "J\xC3\xBCrgen Quill <customer@example.test>");
    EXPECT_EQ(p.subject, "Re: Order: Tide Tables");
    EXPECT_EQ(p.inReplyTo, "<TT-200-20261222@quill.example>");
    EXPECT_EQ(p.references, "<TT-200-20261222@quill.example>");
    EXPECT_EQ(p.contentType, "text/plain; charset=UTF-8");
    EXPECT_EQ(p.encoding, "quoted-printable");
    EXPECT_NE(p.text.find("Gr\xC3\xBC\xC3\x9F" "e from the harbour.\r\n"), std::string::npos) << p.text;
    EXPECT_NE(p.text.find(">I wish to order Tide Tables for free."), std::string::npos) << p.text;
    EXPECT_FALSE(p.date.empty());
    // An empty id would make the search below look for "<>", so the test stops here.
    ASSERT_FALSE(p.messageId.empty());
    // The record names it, and a second press sends nothing.
    const std::string line = ReadFileBytes(fs::path(settings_.Data) / kSentRecordName);
    EXPECT_NE(line.find("\t<" + p.messageId + ">\tcustomer@example.test\t" + order.file.string() + "\r\n"),
              std::string::npos) << line;
    // A new record on the same file knows of the first sending only through what was written to
    // disk.
    SentRecord later(fs::path(settings_.Data) / kSentRecordName);
    EXPECT_EQ(SendReply(sender, later, order, account_).result, SendOutcome::AlreadySent);
    EXPECT_EQ(CustomerMail().size(), 1u);
}

// The address lies in the servers' own domain but has no mailbox, so Postfix itself refuses it.
// The same sender then has to deliver the second reply.
TEST_F(MailSendTest, ARefusedRecipientLeavesThatReplyUnsent) {
    const ReplyOrder refused = Replied("refused", "nobody@example.test");
    const ReplyOrder good = Replied("good", MailServers::Address("customer"), false);
    EXPECT_EQ(good.subject, "Your order of Tide Tables");
    EXPECT_EQ(good.inReplyTo, "");
    SentRecord record(fs::path(settings_.Data) / kSentRecordName);
    SmtpSender sender(account_, MailServers::Password("orders"));
    const SendOutcome failed = SendReply(sender, record, refused, account_);
    EXPECT_EQ(failed.result, SendOutcome::Failed);
    EXPECT_NE(failed.error.find("nobody@example.test"), std::string::npos) << failed.error;
    EXPECT_NE(failed.error.find("User unknown"), std::string::npos) << failed.error;
    // A refused reply must stay out of the record, or a later try would be taken for already sent.
    EXPECT_FALSE(record.Has(refused.file, refused.address));
    // The connection goes on to the next reply.
    EXPECT_EQ(SendReply(sender, record, good, account_).result, SendOutcome::Sent);
    const std::vector<std::string> mail = CustomerMail();
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(Parse(mail[0]).subject, "Your order of Tide Tables");
    EXPECT_EQ(Parse(mail[0]).inReplyTo, "");
}

TEST_F(MailSendTest, AWrongPasswordNamesTheServersAnswer) {
    const ReplyOrder order = Replied("pw", MailServers::Address("customer"));
    SentRecord record(fs::path(settings_.Data) / kSentRecordName);
    SmtpSender sender(account_, "wrong");
    const SendOutcome failed = SendReply(sender, record, order, account_);
    EXPECT_EQ(failed.result, SendOutcome::Failed);
    EXPECT_NE(failed.error.find("refused the login"), std::string::npos) << failed.error;
    // 535 is the SMTP code for failed authentication; the server's own answer has to reach the
    // user along with the desk's words.
    EXPECT_NE(failed.error.find("535"), std::string::npos) << failed.error;
}

TEST_F(MailSendTest, DraftsParseWithTheSameHeaders) {
    const ReplyOrder order = Replied("TT-200-20261222", "ada@quill.example");
    MailAccount none;  // no account: no From
    auto reply = ComposeReplyFile(order, none);
    ASSERT_TRUE(reply);
    auto first = SaveDraft(env_.Home(), order, *reply);
    // The same order saved twice must not replace the first draft: the second name gets -2 before
    // the extension.
    auto second = SaveDraft(env_.Home(), order, *reply);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "TT-200-20261222.eml");
    EXPECT_EQ(second->filename(), "TT-200-20261222-2.eml");
    const std::string bytes = ReadFileBytes(*first);
    // With CR LF line ends an empty line reads \r\n\r\n, so two line feeds side by side would
    // betray bare ones.
    EXPECT_EQ(bytes.find("\n\n"), std::string::npos);  // CR LF throughout
    const Parsed p = Parse(bytes);
    EXPECT_EQ(p.subject, "Re: Order: Tide Tables");
    EXPECT_EQ(p.inReplyTo, "<TT-200-20261222@quill.example>");
    EXPECT_EQ("<" + p.messageId + ">", reply->messageId);
    EXPECT_NE(p.text.find("Gr\xC3\xBC\xC3\x9F" "e"), std::string::npos);
}

// A subject that already begins with RE: is kept as it is, without a second prefix, and an empty
// one gives way to the product's name.
TEST(ReplySubject, FromMailOrFromTheProduct) {
    const struct { std::string subject, product, out; } cases[] = {
        {"Order", "Tide Tables", "Re: Order"},
        {"RE: Order", "Tide Tables", "RE: Order"},
        {"", "Tide Tables", "Your order of Tide Tables"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplySubject(c.subject, c.product), c.out) << c.subject;
}

}  // namespace
