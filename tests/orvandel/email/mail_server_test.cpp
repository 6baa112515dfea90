// Fetching orders from a real IMAP server and sending replies through a real SMTP server,
// both started on loopback for the test (tests/support/mail_servers.py).
#include "email/imap_fetch.h"
#include "email/reply_mail.h"
#include "email/smtp_send.h"
#include "support/mail_folder_test.h"
#include "support/mail_servers.h"
#include "support/mail_shapes.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <set>

namespace {

using namespace orvandel;
using namespace support;
namespace fs = std::filesystem;
using support::MailServers;

std::vector<std::string> Head(const std::string& id, const std::string& subject, const std::string& type,
                              const std::string& encoding = "") {
    std::vector<std::string> h = {"From: Ada Quill <ada@quill.example>", "To: orders@example.test",
                                  "Date: Tue, 22 Dec 2026 12:00:00 +0000", "Subject: " + subject,
                                  "Message-ID: <" + id + "@quill.example>", "MIME-Version: 1.0",
                                  "Content-Type: " + type};
    if (!encoding.empty()) h.push_back("Content-Transfer-Encoding: " + encoding);
    return h;
}

// The shapes customers' mail comes in: three orders and two messages without one.
std::vector<std::string> MixedMailbox() {
    Order second, third;
    third.productCode = "TT-300";
    // \xC3\xA9 is e with acute in UTF-8; the order file must hold it as the single byte \xE9. The
    // literal is split so that the e after it is not read as part of the escape.
    second.name = "Ren\xC3\xA9" "e Quill";  // typed as UTF-8 into the mail
    second.productCode = "KT-100";
    const std::string form = OrderForm(Order{});
    // The order of this list matters: appended to an empty folder the messages get UIDs 1 to 5,
    // and the tests count on 1 to 3 being the orders and 4 and 5 being none.
    return {
        Message(Head("plain", "Order", "text/plain; charset=us-ascii"), form),
        Message(Head("qp", "Order 2", "text/plain; charset=utf-8", "quoted-printable"), QuotedPrintable(OrderForm(second))),
        Message(Head("attached", "Order 3", "multipart/mixed; boundary=\"b\""),
                "--b\r\nContent-Type: text/plain\r\n\r\nAttached.\r\n--b\r\nContent-Type: text/plain; name=\"ORDER.TXT\"\r\n"
                "Content-Disposition: attachment; filename=\"ORDER.TXT\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                    Base64(OrderForm(third)) + "--b--\r\n"),
        Message(Head("html", "Newsletter", "text/html; charset=utf-8"), "<html><body><p>News</p></body></html>\r\n"),
        Message(Head("chat", "Question", "text/plain"), "Do you ship to Norway?\r\n"),
    };
}

// Each test starts with servers of its own and an empty orders folder. Fetch runs the whole path
// from mailbox to order files, and the two record files under settings_.Data carry the state from
// one Fetch to the next.
class MailServerTest : public MailFolderTest {
protected:
    void SetUp() override {
        MailFolderTest::SetUp();
        servers_ = std::make_unique<MailServers>(WithPostfix());
        if (!servers_->Ready()) GTEST_SKIP() << "mail servers: " << servers_->Error();
        orders_ = env_.Home() / "orders";
        fs::create_directories(orders_);
        account_.imapHost = "localhost";
        account_.imapPort = servers_->Imaps();
        account_.smtpHost = "localhost";
        account_.smtpPort = servers_->Submission();
        account_.user = MailServers::Address("orders");
        account_.senderAddress = account_.user;
        account_.senderName = "Harbour Lane Software";
        // Accepts the servers' self-signed certificate by its fingerprint; without it the
        // connection is refused, as a test below shows.
        account_.pinnedFingerprint = *ParseFingerprint(servers_->Fingerprint());
    }
    // Called from SetUp and not from a constructor, so an override in a derived fixture takes
    // effect.
    virtual bool WithPostfix() const { return false; }

    // Client, fetch and import are made anew on each call, so a second call knows only what the
    // first left in the record files, as a later run of the desk would.
    ImportReport Fetch(const MailAccount& account, ImportProgress* progress = nullptr,
                       const std::string& password = MailServers::Password("orders")) {
        ImapClient client(account, password);
        ImapFetch fetch(client, account, fs::path(settings_.Data) / kFetchRecordName);
        MailImport import(orders_, fs::path(settings_.Data) / kImportRecordName, "20270101");
        auto report = fetch.Run(import, progress);
        // A lost connection or a refused login still yields a report, with the reason in
        // stoppedBy. An error in place of a report is unexpected in these tests and fails them
        // here.
        if (!report) ADD_FAILURE() << report.GetError().Describe();
        return report ? std::move(report).Value() : ImportReport{};
    }
    ImportReport Fetch() { return Fetch(account_); }
    std::size_t OrderFiles() const {
        std::size_t n = 0;
        // Counts every entry in the folder, so a stray file left beside the orders would show as a
        // wrong number.
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(orders_)) ++n;
        return n;
    }

    std::unique_ptr<MailServers> servers_;
    fs::path orders_;
    MailAccount account_;
};

TEST_F(MailServerTest, FetchImportsTheOrdersOnceAndLeavesTheMailboxAsItWas) {
    for (const std::string& m : MixedMailbox()) ASSERT_TRUE(servers_->Append("orders", "INBOX", m));
    const ImportReport r = Fetch();
    EXPECT_EQ(r.stoppedBy, "");
    EXPECT_EQ(r.messagesRead, 5u);
    EXPECT_EQ(r.ordersImported, 3u);
    EXPECT_EQ(r.unreadable.size(), 0u);
    ASSERT_EQ(r.withoutOrder.size(), 2u);
    EXPECT_EQ(r.withoutOrder[0].where, "INBOX on localhost, message 4");
    EXPECT_EQ(r.withoutOrder[1].subject, "Question");
    // The order files carry the message's own lines, Message-ID among them, for the reply.
    ASSERT_EQ(r.files.size(), 3u);
    const std::string first = ReadFileBytes(r.files[0]);
    EXPECT_NE(first.find("Subject: Order\r\nMessage-ID: <plain@quill.example>\r\n\r\n"), std::string::npos) << first;
    // The UTF-8 name of the quoted-printable message has become Latin-1: \xC3\xA9 in the mail,
    // \xE9 in the file.
    EXPECT_NE(ReadFileBytes(r.files[1]).find("Ren\xE9" "e Quill"), std::string::npos);
    // Nothing was moved, deleted or marked seen.
    EXPECT_EQ(servers_->Count("orders", "INBOX"), 5);
    // Reading a message body over IMAP can set \Seen by itself, so this shows that the fetch reads
    // without doing so.
    EXPECT_EQ(servers_->Command("flags orders INBOX").find("Seen"), std::string::npos);

    const ImportReport again = Fetch();
    EXPECT_EQ(again.stoppedBy, "");
    // Nothing is even read again: the fetch record tells where the last run ended in this folder.
    EXPECT_EQ(again.messagesRead, 0u);
    EXPECT_EQ(OrderFiles(), 3u);

    // The same messages in another folder are known by their Message-ID.
    ASSERT_EQ(servers_->Command("copy orders INBOX Orders"), "ok");
    MailAccount other = account_;
    other.folder = "Orders";
    const ImportReport copied = Fetch(other);
    EXPECT_EQ(copied.stoppedBy, "");
    // That position does not hold for another folder, so all five are read: three are known by
    // their Message-ID and two have no order, which leaves none to import.
    EXPECT_EQ(copied.messagesRead, 5u);
    EXPECT_EQ(copied.ordersImported, 0u);
    EXPECT_EQ(copied.alreadyImported, 3u);
    EXPECT_EQ(OrderFiles(), 3u);
}

TEST_F(MailServerTest, FoldersAreListedAndStartTlsWorksAsTls) {
    ASSERT_TRUE(servers_->Append("orders", "Shop Orders", MixedMailbox()[0]));
    MailAccount starttls = account_;
    // This port begins in plain text and turns to TLS by the STARTTLS command; the pinned
    // fingerprint is the same one.
    starttls.imapPort = servers_->Imap();
    starttls.imapSecurity = MailSecurity::StartTls;
    for (const MailAccount& a : {account_, starttls}) {
        ImapClient client(a, MailServers::Password("orders"));
        auto folders = client.ListFolders();
        ASSERT_TRUE(folders) << folders.GetError().what;
        // Compared as sets, since the order in which a server lists its folders is not fixed.
        EXPECT_EQ(std::set<std::string>(folders->begin(), folders->end()),
                  (std::set<std::string>{"INBOX", "Shop Orders"}));
    }
    // The space in the name also checks that the folder is quoted when it is opened.
    starttls.folder = "Shop Orders";
    EXPECT_EQ(Fetch(starttls).ordersImported, 1u);
}

TEST_F(MailServerTest, SeenAndKeywordOnlyOnTheOrdersWhenAsked) {
    for (const std::string& m : MixedMailbox()) ASSERT_TRUE(servers_->Append("orders", "INBOX", m));
    account_.markSeen = true;
    account_.keyword = "OrderImported";
    EXPECT_EQ(Fetch().ordersImported, 3u);
    const std::string flags = servers_->Command("flags orders INBOX");
    // UIDs 1-3 are the orders, 4 and 5 the others.
    for (const char* uid : {"UID 1 ", "UID 2 ", "UID 3 "}) {
        // The blank after the number belongs to the search text, so that UID 1 could not match a
        // UID 10.
        const size_t at = flags.find(uid);
        ASSERT_NE(at, std::string::npos) << flags;
        // Cuts out this message's part, from its UID to the bracket that closes its flags, so that
        // a neighbour's flags cannot satisfy the checks.
        const std::string entry = flags.substr(at, flags.find(')', at) - at);
        // The literal stands for two backslashes before Seen, as the helper's answer shows the
        // flag's single one doubled.
        EXPECT_NE(entry.find("\\\\Seen"), std::string::npos) << entry;
        EXPECT_NE(entry.find("OrderImported"), std::string::npos) << entry;
    }
    for (const char* uid : {"UID 4 ", "UID 5 "}) {
        const size_t at = flags.find(uid);
        ASSERT_NE(at, std::string::npos) << flags;
        EXPECT_EQ(flags.substr(at, flags.find(')', at) - at).find("Seen"), std::string::npos) << flags;
    }
}

// Stops the server after `after` messages, as a dropped connection.
class StopServer : public ImportProgress {
public:
    StopServer(MailServers& servers, std::size_t after) : servers_(servers), after_(after) {}
    // Returns true even after the stop, so that the fetch ends by the lost connection and not by a
    // cancel. stopped_ keeps the command from being sent again on later calls.
    bool Progress(std::size_t done, std::size_t) override {
        if (done >= after_ && !stopped_) {
            stopped_ = true;
            servers_.Command("stop-imap");
        }
        return true;
    }

private:
    MailServers& servers_;
    std::size_t after_;
    bool stopped_ = false;
};

TEST_F(MailServerTest, ACutConnectionKeepsWhatWasFetchedAndTheNextFetchGoesOn) {
    std::vector<std::string> messages;
    // Enough that the connections cannot have read them all when the server stops.
    for (int i = 0; i < 2000; ++i)
        messages.push_back(Message(Head("m" + std::to_string(i), "Order", "text/plain"), OrderForm(Order{})));
    ASSERT_TRUE(servers_->Fill("orders", messages));
    StopServer stop(*servers_, 50);
    const ImportReport cut = Fetch(account_, &stop);
    EXPECT_NE(cut.stoppedBy.find("The orders fetched so far are kept"), std::string::npos) << cut.stoppedBy;
    // A lower bound only: the server stops once 50 are done, but messages already read ahead may
    // still be imported.
    EXPECT_GE(cut.ordersImported, 50u);
    EXPECT_LT(cut.ordersImported, 2000u);
    EXPECT_EQ(OrderFiles(), cut.ordersImported);

    ASSERT_EQ(servers_->Command("start-imap"), "ok");
    const ImportReport rest = Fetch();
    EXPECT_EQ(rest.stoppedBy, "");
    EXPECT_EQ(rest.alreadyImported, 0u);  // it went on after the last message recorded
    // The two runs must add up exactly: a message lost at the cut would make the sum smaller, and
    // one imported twice would make it larger.
    EXPECT_EQ(cut.ordersImported + rest.ordersImported, 2000u);
    EXPECT_EQ(OrderFiles(), 2000u);
}

// Says no once `after` messages are done, as Cancel pressed during a fetch.
class CancelAfter : public ImportProgress {
public:
    explicit CancelAfter(std::size_t after) : after_(after) {}
    // With after_ at 100 the answer is yes up to 99 done and no at 100, so exactly 100 orders are
    // imported.
    bool Progress(std::size_t done, std::size_t) override { return done < after_; }

private:
    std::size_t after_;
};

// The connections read ahead of the import: a cancel must neither lose the messages read
// ahead (the next fetch reads them) nor import them twice.
TEST_F(MailServerTest, ACancelledFetchKeepsWhatItImportedAndTheNextFetchGoesOn) {
    std::vector<std::string> messages;
    for (int i = 0; i < 1000; ++i)
        messages.push_back(Message(Head("c" + std::to_string(i), "Order", "text/plain"), OrderForm(Order{})));
    ASSERT_TRUE(servers_->Fill("orders", messages));
    CancelAfter cancel(100);
    const ImportReport cancelled = Fetch(account_, &cancel);
    EXPECT_TRUE(cancelled.cancelled);
    // A cancel is the user's wish and not a fault, so it has its own flag and leaves stoppedBy
    // empty.
    EXPECT_EQ(cancelled.stoppedBy, "");
    EXPECT_EQ(cancelled.ordersImported, 100u);
    EXPECT_EQ(OrderFiles(), 100u);

    const ImportReport rest = Fetch();
    EXPECT_FALSE(rest.cancelled);
    EXPECT_EQ(rest.alreadyImported, 0u);
    // 1000 less the 100 imported: messages read ahead but not imported must not count as fetched,
    // or fewer would come here.
    EXPECT_EQ(rest.ordersImported, 900u);
    EXPECT_EQ(OrderFiles(), 1000u);
    EXPECT_EQ(servers_->Command("flags orders INBOX").find("Seen"), std::string::npos);
}

TEST_F(MailServerTest, AnUnverifiedCertificateAndAWrongPasswordAreRefused) {
    ASSERT_TRUE(servers_->Append("orders", "INBOX", MixedMailbox()[0]));
    MailAccount verified = account_;
    // Without a pin the usual certificate check applies, which a self-signed certificate fails.
    verified.pinnedFingerprint.clear();
    const ImportReport unverified = Fetch(verified);
    EXPECT_NE(unverified.stoppedBy.find("The certificate of localhost (port " + std::to_string(servers_->Imaps()) +
                                        ") was refused: SSL certificate problem: self-signed certificate"),
              std::string::npos)
        << unverified.stoppedBy;
    MailAccount otherPin = account_;
    // 64 hex digits make a well-formed SHA-256 fingerprint, so it is the comparison with the
    // server's certificate that refuses it and not its form.
    otherPin.pinnedFingerprint = std::string(64, 'a');
    EXPECT_NE(Fetch(otherPin).stoppedBy.find("not the certificate whose fingerprint the mail account accepts"),
              std::string::npos);
    const ImportReport wrong = Fetch(account_, nullptr, "not-the-password");
    EXPECT_NE(wrong.stoppedBy.find("refused the login of orders@example.test"), std::string::npos) << wrong.stoppedBy;
    EXPECT_NE(wrong.stoppedBy.find("Authentication failed"), std::string::npos) << wrong.stoppedBy;
    EXPECT_EQ(OrderFiles(), 0u);
}

// Every accepted form comes out as 64 lower-case hex digits. Of the refused ones, substr(3) drops
// the first pair with its colon and leaves 62 digits, the added 00 makes 66, and g is no hex
// digit.
TEST(Fingerprint, TypedAsOpensslPrintsItOrAsHex) {
    const std::string hex(64, 'a');
    const std::string pairs = FormatFingerprint(hex);
    const struct { std::string in; bool ok; } cases[] = {
        {pairs, true}, {"SHA256 Fingerprint=" + pairs, true}, {hex, true}, {"  " + std::string(64, 'A') + "\n", true},
        {pairs.substr(3), false}, {hex + "00", false}, {std::string(63, 'a') + "g", false}, {"", false},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseFingerprint(c.in);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.in;
        if (parsed) {
            EXPECT_EQ(*parsed, hex) << c.in;
        }
    }
}

TEST(ImapAnswers, ListSearchAndUidSets) {
    // A \Noselect entry only groups other folders and cannot be opened, so it is left out. Escaped
    // quotes in a name come back as plain ones.
    EXPECT_EQ(ParseListAnswer("* LIST (\\HasNoChildren) \".\" INBOX\r\n* LIST (\\Noselect) \"/\" \"[Gmail]\"\r\n"
                              "* LIST () \"/\" \"Shop \\\"Orders\\\"\"\r\n"),
              (std::vector<std::string>{"INBOX", "Shop \"Orders\""}));
    EXPECT_EQ(ParseSearchAnswer("* SEARCH 4 2 3\r\n"), (std::vector<std::uint32_t>{2, 3, 4}));
    EXPECT_EQ(ParseSearchAnswer("* SEARCH\r\n"), (std::vector<std::uint32_t>{}));
    // The numbers may come unsorted, and each unbroken run becomes a range: 1, 2, 3 give 1:3, 7
    // stands alone, and 9, 10 give 9:10.
    EXPECT_EQ(UidSet({7, 1, 2, 3, 9, 10}), "1:3,7,9:10");
    EXPECT_EQ(QuoteImapString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // A line break inside the string would end the IMAP command and let the rest run as another.
    // The answer is then wholly empty, without even the quotes, which sets it apart from a quoted
    // string.
    EXPECT_EQ(QuoteImapString("line\r\nA1 DELETE INBOX"), "");
}

}  // namespace
