// Importing orders from mail: messages in the shapes mail clients give them, mailboxes,
// the record that keeps an order from coming twice, file names, and what is reported.
#include "email/decode_run.h"
#include "email/mail_import.h"
#include "email/mail_message.h"
#include "support/mail_folder_test.h"
#include "support/mail_shapes.h"
#include "support/order_fixture.h"
#include "platform/cp1252.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <map>
#include <stdexcept>

using namespace orvandel;
using support::Base64;
using support::Flowed;
using support::HardWrapped;
using support::Mbox;
using support::Message;
using support::Order;
using support::OrderForm;
using support::QuotedPrintable;
using support::ReadFileBytes;
using support::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// Noon UTC falls on the same calendar day in every zone from UTC-12 to just short of UTC+12. The
// expected file names below all carry the stamp 20261222 taken from this header.
const char* const kDate = "Tue, 22 Dec 2026 12:00:00 +0000";
// The last line DecodeRun leaves in an order file when it has put the encrypted block together
// again. A line break, blank or byte lost or added inside the block on its way through the mail
// would show here.
const char* const kDecoded = "<CCLR> Decoded VISA number: 4111111111111111 X 08/29";
// The sentence after the greeting runs to more than 100 characters, so both HardWrapped at 72 and
// Flowed at 40 have prose to break as well as the form.
const char* const kNote = "Hello,\r\n\r\nplease find my order below; I pasted the form as the "
                          "program asked me to, and I hope it arrives in one piece.\r\n\r\n";

// The lines of a text with the blanks at their ends removed, as format=flowed sends them.
std::string TrimLineEnds(std::string_view text) {
    // In format=flowed a blank at the end of a line means that the line goes on, so a sender has
    // to strip real trailing blanks first. The expected text of the flowed cases is therefore the
    // trimmed one.
    std::string out;
    // Only lines ended by CRLF are copied: "a  \r\nb" gives "a\r\n", and the tail "b" is dropped.
    // The texts passed in end with a line break.
    for (size_t at; (at = text.find("\r\n")) != std::string_view::npos;) {
        std::string_view line = text.substr(0, at);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        out += std::string(line) + "\r\n";
        text.remove_prefix(at + 2);
    }
    return out;
}

// Headers of a customer's message; `type` and `encoding` describe its body.
std::vector<std::string> Headers(const std::string& type, const std::string& encoding,
                                 const std::string& id = "<1@quill.example>") {
    // The order here is deliberately not that of kHead: the importer writes From, Date, Subject
    // and Message-ID, and leaves out To and the MIME fields.
    std::vector<std::string> h = {"From: Ada Quill <ada@quill.example>", "To: orders@harbourlane.example",
                                  std::string("Date: ") + kDate, "Subject: Order: Tide Tables"};
    // An empty id leaves the header out altogether. The importer then has to recognise a repeated
    // order by its text, which the duplicate tests rely on.
    if (!id.empty()) h.push_back("Message-ID: " + id);
    h.push_back("MIME-Version: 1.0");
    h.push_back("Content-Type: " + type);
    // An empty encoding leaves the header out, and MIME then takes the body as 7bit. The multipart
    // messages use this, as their parts name encodings of their own.
    if (!encoding.empty()) h.push_back("Content-Transfer-Encoding: " + encoding);
    return h;
}

// The block that opens an imported order file: four fields in fixed order, then one empty line,
// after which the message text follows byte for byte. It matches Headers() only with its default
// id.
const std::string kHead = std::string("From: Ada Quill <ada@quill.example>\r\nDate: ") + kDate +
                          "\r\nSubject: Order: Tide Tables\r\nMessage-ID: <1@quill.example>\r\n\r\n";

// Gives each test a temporary home with an orders folder and a data folder. Tests write mail files
// into the home, run Import over them, and look at the report, the orders folder and, through
// DecodedLine, at whether the form still decodes.
class ImportTest : public support::MailFolderTest {
protected:
    // The orders folder has to exist before an import, since Run returns an error without it, as
    // MissingOrdersFolderIsAnError shows.
    void SetUp() override {
        MailFolderTest::SetUp();
        orders_ = env_.Home() / "orders";
        fs::create_directories(orders_);
    }
    // Each Import call builds a new MailImport, so this file is what tells a later import about
    // the orders of an earlier one.
    fs::path Record() const { return fs::path(settings_.Data) / kImportRecordName; }
    ImportReport Import(const std::vector<fs::path>& sources, ImportProgress* progress = nullptr) {
        // The last argument is the day stamp for messages without a date of their own: such an
        // order with the code TT-200 becomes TT-200-20270101.txt. A fixed value keeps the expected
        // names independent of the day the tests run.
        MailImport import(orders_, Record(), "20270101");
        auto report = import.Run(sources, progress);
        // An error fails the test but does not end it; the caller gets an empty report, so its own
        // counts fail too instead of an error being read as a value. Tests that expect an error
        // call MailImport::Run themselves.
        if (!report) ADD_FAILURE() << report.GetError().Describe();
        return report ? std::move(report).Value() : ImportReport{};
    }
    // Decodes an imported file as the desk's Decode command does; the file's last line.
    std::string DecodedLine(const fs::path& file) {
        // Decoding rewrites the file in place. Any comparison with the bytes as imported must come
        // before this call.
        DecodeRun job(ui_, settings_, file.string(), false);
        // EXPECT, because gtest's ASSERT macros can only be used in functions that return void.
        EXPECT_TRUE(job.Decode().Ok());
        const std::string bytes = ReadFileBytes(file);
        // Searching back from size - 3 skips the CRLF that ends the file, at size - 2, and finds
        // the one before the last line. For "ab\r\ncd\r\n" the size is 8 and start is 2, so
        // substr(4, 2) gives "cd". The file must end with CRLF and have another one before it.
        const size_t start = bytes.rfind("\r\n", bytes.size() - 3);
        return bytes.substr(start + 2, bytes.size() - start - 4);
    }
    std::string Log() const { return ReadFileBytes(fs::path(settings_.Data) / "emaillog.txt"); }
    // Lets one test run many cases in the same home. With the old record, a case using the same
    // Message-ID would count as already imported; with the old files, its order would be named
    // with "-2"; with the old log, a search could find an earlier case's entry.
    void Fresh() {
        fs::remove_all(orders_);
        fs::create_directories(orders_);
        // fs::remove only returns false when there is no such file, so this also works before the
        // first import.
        fs::remove(Record());
        fs::remove(fs::path(settings_.Data) / "emaillog.txt");
    }

    fs::path orders_;
};

// The reasons given: those of the messages that could not be read, then of the others.
std::vector<std::string> Reasons(const ImportReport& r) {
    std::vector<std::string> out;
    for (const auto& u : r.unreadable) out.push_back(u.reason);
    for (const auto& u : r.withoutOrder) out.push_back(u.reason);
    return out;
}

// An order form as a mail program that writes HTML only sends it: each line escaped and
// ended by "<br>", or each line in a "div" of its own with runs of blanks kept as no-break
// spaces.
std::string HtmlOrder(std::string_view text, bool divs) {
    // The title and the style rule are there to be ignored: the HTML test checks that the title's
    // word does not end up in the order file.
    std::string out = "<html><head><title>Order</title><style>p { margin: 0 }</style></head><body>\r\n";
    // As in TrimLineEnds, text after the last CRLF is dropped. The prefix is removed in the loop's
    // step, so `at` still refers to the line just handled.
    for (size_t at; (at = text.find("\r\n")) != std::string_view::npos; text.remove_prefix(at + 2)) {
        std::string line;
        for (char c : text.substr(0, at)) {
            // A blank becomes a no-break space only directly after a plain one, so a run
            // alternates: three blanks come out as blank, "&nbsp;", blank. HTML folds neighbouring
            // plain blanks into one, and this keeps the run at its full width.
            if (c == '<') line += "&lt;";
            else if (c == '>') line += "&gt;";
            else if (c == '&') line += "&amp;";
            else if (c == ' ' && divs && !line.empty() && line.back() == ' ') line += "&nbsp;";
            else line += c;
        }
        // An empty "div" takes up no line when shown, so an empty line needs a "<br>" in it, as
        // mail programs write it. Otherwise the empty lines of the form would vanish.
        out += divs ? (line.empty() ? "<div><br></div>\r\n" : "<div>" + line + "</div>\r\n")
                    : line + "<br>\r\n";
    }
    return out + "</body></html>\r\n";
}

}  // namespace

// One order goes through each transport shape, and the file must hold the text as it was before
// the mail program packed it, in Windows-1252 with CRLF. Two shapes differ: hard wrapping cannot
// be told from real line ends and stays in the file, and flowed text comes without trailing
// blanks. The form must decode in all of them.
TEST_F(ImportTest, MessagesInTheShapesMailClientsSendThem) {
    Order o;
    // A tag of this length is longer than the 72 columns HardWrapped allows.
    o.address = "The Old Granary Buildings, 12 Mill Road, Unit 4, Fairport";  // a 120-digit tag
    Order accented = o;
    // The literal is split because a hex escape takes every hex digit after it: "\xE9e" would be
    // read as one value too large for a char.
    accented.name = "Ren\xE9" "e Quill";
    const std::string form = OrderForm(o), formE9 = OrderForm(accented);
    const std::string text = kNote + form, textE9 = kNote + formE9;
    // The same text as a UTF-8 client sends it, with the single byte E9 now as C3 A9. The importer
    // has to turn it back, so the cases expect textE9 in the file.
    const std::string utf8E9 = platform::Cp1252ToUtf8(textE9);
    const std::string boundary = "------------0D2E8C1B7A";
    // The first part is readable text without a form, so the import has to go on to the
    // attachment; the expected file holds the form alone, without that sentence. The closing
    // delimiter follows Base64(form) directly and must begin a line, so Base64 has to end its
    // output with a line break.
    const std::string mixed =
        "This is a multi-part message in MIME format.\r\n--" + boundary +
        "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
        "Here is my order, as the program saved it.\r\n\r\n--" + boundary +
        "\r\nContent-Type: %TYPE%; name=\"TideTabl.TXT\"\r\nContent-Disposition: attachment; "
        "filename=\"TideTabl.TXT\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64(form) +
        "--" + boundary + "--\r\n";
    // Works on a copy, so the placeholder is still in `mixed` for the next type. The 6 is the
    // length of "%TYPE%".
    const auto withType = [&](const std::string& type) {
        std::string m = mixed;
        m.replace(m.find("%TYPE%"), 6, type);
        return m;
    };
    // The CRLF before a delimiter belongs to the delimiter, not to the part. The plain part is
    // therefore exactly `text`, and the file must not gain an empty line at its end. The HTML
    // beside it has no form, so choosing that part would lose the order.
    const std::string alternative =
        "--" + boundary + "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + QuotedPrintable(text) + "\r\n--" +
        boundary + "\r\nContent-Type: text/html; charset=\"utf-8\"\r\n\r\n<html><body><p>Hello,"
        "</p></body></html>\r\n--" + boundary + "--\r\n";

    // `file` is compared with the bytes before decoding, `customer` with the log. Both are in
    // Windows-1252, whatever character set the message used.
    const struct {
        const char* name;
        std::string message;
        std::string file;      // the order file's bytes
        std::string customer;  // the name as logged
    } cases[] = {
        {"hard-wrapped at 72",
         Message(Headers("text/plain; charset=us-ascii", "7bit"), HardWrapped(text, 72)),
         kHead + HardWrapped(text, 72), o.name},
        {"quoted-printable with soft line breaks",
         Message(Headers("text/plain; charset=us-ascii", "quoted-printable"), QuotedPrintable(text)),
         kHead + text, o.name},
        {"format=flowed",
         Message(Headers("text/plain; charset=utf-8; format=flowed", "8bit"), Flowed(text, 40)),
         kHead + TrimLineEnds(text), o.name},
        {"format=flowed with DelSp",
         Message(Headers("text/plain; charset=utf-8; format=flowed; delsp=yes", "8bit"),
                 Flowed(text, 40, true)),
         kHead + TrimLineEnds(text), o.name},
        {"base64", Message(Headers("text/plain; charset=utf-8", "base64"), Base64(text)),
         kHead + text, o.name},
        {"text attachment of a multipart message",
         Message(Headers("multipart/mixed; boundary=\"" + boundary + "\"", ""),
                 withType("text/plain; charset=UTF-8")),
         kHead + form, o.name},
        {"attachment sent as octet-stream",
         Message(Headers("multipart/mixed; boundary=\"" + boundary + "\"", ""),
                 withType("application/octet-stream")),
         kHead + form, o.name},
        {"plain text beside HTML",
         Message(Headers("multipart/alternative; boundary=\"" + boundary + "\"", ""), alternative),
         kHead + text, o.name},
        {"ISO-8859-1 with an accented name",
         Message(Headers("text/plain; charset=ISO-8859-1", "quoted-printable"),
                 QuotedPrintable(textE9)),
         kHead + textE9, accented.name},
        {"UTF-8 with an accented name",
         Message(Headers("text/plain; charset=UTF-8", "8bit"), utf8E9), kHead + textE9,
         accented.name},
        {"UTF-8, quoted-printable",
         Message(Headers("text/plain; charset=utf-8", "quoted-printable"), QuotedPrintable(utf8E9)),
         kHead + textE9, accented.name},
        {"LF line ends as saved here", support::WithLf(Message(
                                           Headers("text/plain; charset=us-ascii", "7bit"), text)),
         kHead + text, o.name},
    };
    for (const auto& c : cases) {
        Fresh();
        const fs::path eml = env_.Home() / "saved.eml";
        WriteFileBytes(eml, c.message);
        const ImportReport r = Import({eml});
        // ASSERT, since the lines below index files[0]. The message adds the importer's own reason
        // when it refused the mail.
        ASSERT_EQ(r.files.size(), 1u) << c.name << (Reasons(r).empty() ? "" : ": " + Reasons(r)[0]);
        // The name is made of the product code and the day of the Date header. There is no "-2"
        // because Fresh emptied the folder.
        EXPECT_EQ(r.files[0], orders_ / "TT-200-20261222.txt") << c.name;
        // Must stay before the DecodedLine call, which replaces the encrypted block in this file.
        EXPECT_EQ(ReadFileBytes(r.files[0]), c.file) << c.name;
        EXPECT_EQ(DecodedLine(r.files[0]), kDecoded) << c.name;
        // The tabs on both sides make this a match of whole neighbouring fields: a name cut short
        // or an address broken by wrapping would not be found.
        EXPECT_NE(Log().find("\t" + c.customer + "\tQuill & Daughters\t" + o.address + "\t"),
                  std::string::npos) << c.name << ": " << Log();
        // The import must only read the mail file, not convert or mark it.
        EXPECT_EQ(ReadFileBytes(eml), c.message) << c.name;
    }
}

// Checks both the wording of the reason and the list it lands in. Mail that simply is no order
// goes to withoutOrder; mail whose text could not be turned into characters goes to unreadable, as
// an order might be lost there.
TEST_F(ImportTest, MessagesWithoutAnOrderAreListedWithTheirReason) {
    const std::string form = OrderForm(Order{});
    // In the second row the form stands in the HTML unescaped, so its tags are markup and vanish
    // from the text. The indented marker is what a quoted reply looks like: a marker counts only
    // at the start of a line. The last three rows contain a complete form and are still refused as
    // a whole, so nothing is imported from a text that was read only in part. ED A0 80 would be
    // U+D800, half of a surrogate pair.
    const struct {
        const char* name;
        std::string message;
        std::string reason;
        bool readable;  // ordinary mail, not a failure
    } cases[] = {
        {"HTML only, no form in it",
         Message(Headers("text/html; charset=utf-8", "7bit"),
                 "<html><body><p>Merry Christmas &amp; a happy new year!</p></body></html>\r\n"),
         "HTML only, and its text holds no order form", true},
        {"a form's raw tags in HTML are tags",
         Message(Headers("text/html; charset=utf-8", "7bit"), "<p>" + form + "</p>\r\n"),
         "HTML only, and its text holds no order form", true},
        {"plain text without a form",
         Message(Headers("text/plain", ""), "Do you ship to Norway?\r\n"), "no order form in it", true},
        {"a newsletter, plain and HTML",
         Message(Headers("multipart/alternative; boundary=\"b\"", ""),
                 "--b\r\nContent-Type: text/plain\r\n\r\nNews\r\n--b\r\nContent-Type: text/html\r\n\r\n"
                 "<p>News</p>\r\n--b--\r\n"),
         "no order form in it", true},
        {"the marker indented", Message(Headers("text/plain", ""), "> <QVOF>\r\n"),
         "no order form in it", true},
        {"a picture only", Message(Headers("image/png", "base64"), Base64("\x89PNG")),
         "no text in it", true},
        {"unknown character set", Message(Headers("text/plain; charset=x-unheard-of", ""), form),
         "unknown character set \"x-unheard-of\"", false},
        // An overlong NUL would put a NUL byte into the order file.
        {"labelled UTF-8, an overlong form in it",
         Message(Headers("text/plain; charset=utf-8", "8bit"), "Gr\xC0\x80\xC3\xBC\xC3\x9F\r\n" + form),
         "its text is not valid UTF-8", false},
        {"labelled UTF-8, a surrogate in it",
         Message(Headers("text/plain; charset=utf-8", "8bit"), "\xED\xA0\x80\r\n" + form),
         "its text is not valid UTF-8", false},
    };
    for (const auto& c : cases) {
        Fresh();
        const fs::path eml = env_.Home() / "saved.eml";
        WriteFileBytes(eml, c.message);
        const ImportReport r = Import({eml});
        EXPECT_EQ(r.messagesRead, 1u) << c.name;
        EXPECT_EQ(r.ordersImported, 0u) << c.name;
        EXPECT_EQ(Reasons(r), std::vector<std::string>{c.reason}) << c.name;
        // Binds to the list in the report without a copy. The line after the size check makes sure
        // the other list is empty, so a message is not reported twice.
        const auto& listed = c.readable ? r.withoutOrder : r.unreadable;
        ASSERT_EQ(listed.size(), 1u) << c.name;
        EXPECT_EQ((c.readable ? r.unreadable : r.withoutOrder).size(), 0u) << c.name;
        // Named as the mail program lists it: date (local time), sender, subject.
        EXPECT_EQ(listed[0].where, eml.string()) << c.name;
        EXPECT_EQ(listed[0].from, "Ada Quill <ada@quill.example>") << c.name;
        EXPECT_EQ(listed[0].subject, "Order: Tide Tables") << c.name;
        // Only the length is checked, because the local time shown depends on the time zone of the
        // machine running the test.
        EXPECT_EQ(listed[0].date.size(), 16u) << c.name << ": " << listed[0].date;
        EXPECT_TRUE(fs::is_empty(orders_)) << c.name;
    }
}

// A form in a part nested past what the import walks is told as such, not as a message
// without text.
TEST_F(ImportTest, FormNestedTooDeepIsToldSo) {
    // Builds from the inside out: the plain part first, then one multipart around it for each
    // level. Each level has its own boundary, b0 innermost, so that a delimiter closes only the
    // level it belongs to.
    const auto nested = [&](int levels) {
        std::string entity = "Content-Type: text/plain\r\n\r\n" + OrderForm(Order{});
        for (int i = 0; i < levels; ++i) {
            const std::string b = "b" + std::to_string(i);
            entity = "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b + "\r\n" +
                     entity + "\r\n--" + b + "--\r\n";
        }
        return "From: Ada Quill <ada@quill.example>\r\nDate: " + std::string(kDate) +
               "\r\nSubject: Order\r\nMIME-Version: 1.0\r\n" + entity;
    };
    const fs::path eml = env_.Home() / "saved.eml";
    // Ten levels must still be read and forty must not, which leaves the exact limit to the
    // importer. The first half also shows that the message is otherwise sound, so the refusal of
    // the second is down to depth alone.
    WriteFileBytes(eml, nested(10));
    EXPECT_EQ(Import({eml}).ordersImported, 1u);
    Fresh();
    WriteFileBytes(eml, nested(40));
    const ImportReport r = Import({eml});
    EXPECT_EQ(r.ordersImported, 0u);
    EXPECT_EQ(Reasons(r), std::vector<std::string>{"too deeply nested"});
}

// A message saved with lone CR line ends (as old Macintosh mail programs did) is read as a
// mail program reads it.
TEST_F(ImportTest, LoneCarriageReturnsEndLines) {
    std::string message = Message(Headers("text/plain; charset=us-ascii", "7bit"), OrderForm(Order{}));
    // Takes the LF out after each CR: "a\r\nb" becomes "a\rb". The loop ends because every pass
    // removes one CRLF and none can arise anew.
    for (std::size_t at; (at = message.find("\r\n")) != std::string::npos;) message.erase(at + 1, 1);
    const fs::path eml = env_.Home() / "saved.eml";
    WriteFileBytes(eml, message);
    const ImportReport r = Import({eml});
    EXPECT_EQ(r.ordersImported, 1u) << (Reasons(r).empty() ? "" : Reasons(r)[0]);
    ASSERT_EQ(r.files.size(), 1u);
    // DecodedLine looks for CRLF, so this also shows that the order file got normal line ends
    // although the message had none.
    EXPECT_EQ(DecodedLine(r.files[0]), kDecoded);
}

TEST_F(ImportTest, AnOrderSentAsHtmlOnlyIsImported) {
    Order accented;
    accented.name = "Ren\xE9" "e Quill";
    const std::string text = kNote + OrderForm(accented);
    // HtmlOrder copies bytes above 127 as they are, so the text is converted first to match the
    // charset=utf-8 of the header.
    const struct { const char* name; std::string html; } cases[] = {
        {"lines ended by <br>", HtmlOrder(platform::Cp1252ToUtf8(text), false)},
        {"a div for each line", HtmlOrder(platform::Cp1252ToUtf8(text), true)},
    };
    for (const auto& c : cases) {
        Fresh();
        const fs::path eml = env_.Home() / "saved.eml";
        WriteFileBytes(eml, Message(Headers("text/html; charset=utf-8", "quoted-printable"),
                                    QuotedPrintable(c.html)));
        const ImportReport r = Import({eml});
        ASSERT_EQ(r.files.size(), 1u) << c.name << (Reasons(r).empty() ? "" : ": " + Reasons(r)[0]);
        // The text as the customer saw it: tags gone, "&lt;" and the like the characters again.
        const std::string file = ReadFileBytes(r.files[0]);
        // Needs both steps to have worked: "&lt;" and "&gt;" turned back into the characters, and
        // "<br>" or the "div" turned into a line end, so that the marker has a line to itself.
        EXPECT_NE(file.find("\r\n<QVOF>\r\n"), std::string::npos) << c.name << ": " << file;
        EXPECT_EQ(file.find("<div>"), std::string::npos) << c.name;
        EXPECT_EQ(file.find("&lt;"), std::string::npos) << c.name;
        // The Subject line contains "Order: Tide Tables", which does not match, so a hit could
        // only come from the title standing as a line of its own.
        EXPECT_EQ(file.find("Order\r\n"), std::string::npos) << c.name;  // the title is not text
        EXPECT_EQ(DecodedLine(r.files[0]), kDecoded) << c.name;
        EXPECT_NE(Log().find("\t" + accented.name + "\t"), std::string::npos) << c.name;
    }
}

TEST_F(ImportTest, MboxImportedTwiceImportsNothingTheSecondTime) {
    Order second;
    second.name = "Bo Finch";
    // Body lines beginning with "From " would look like the start of a new message, so Mbox puts a
    // ">" before them, and another one before lines that already have it. Reading must take away
    // exactly one: ">>From an earlier" becomes ">From an earlier" again.
    const std::string escaped = "From the harbour office: please send the key soon.\r\n"
                                ">From an earlier letter, quoted.\r\n\r\n";
    const std::string first = Message(Headers("text/plain; charset=us-ascii", "7bit"),
                                      escaped + OrderForm(Order{}));
    const std::string html = Message(Headers("text/html", "", "<2@quill.example>"), "<p>Hi</p>\r\n");
    // No Message-ID here, so the second import has to know this order by its text, while it knows
    // the first by its id.
    const std::string noId = Message(Headers("text/plain", "", ""), OrderForm(second));
    const std::string box = Mbox({first, html, noId});
    // Makes sure that Mbox really quoted both lines. If it did not, the comparison further down
    // would prove nothing about unquoting.
    ASSERT_NE(box.find("\n>From the harbour"), std::string::npos);
    ASSERT_NE(box.find("\n>>From an earlier"), std::string::npos);
    const fs::path mbox = env_.Home() / "Inbox";
    WriteFileBytes(mbox, box);
    const auto stamp = fs::last_write_time(mbox);

    const ImportReport r = Import({mbox});
    EXPECT_EQ(r.messagesRead, 3u);
    EXPECT_EQ(r.ordersImported, 2u);
    EXPECT_EQ(r.alreadyImported, 0u);
    EXPECT_TRUE(r.unreadable.empty());
    ASSERT_EQ(r.withoutOrder.size(), 1u);
    // Messages are counted from 1 over the whole mailbox, including those that gave an order, so
    // the number matches what a mail program shows.
    EXPECT_EQ(r.withoutOrder[0].where, mbox.string() + ", message 2");
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(ReadFileBytes(r.files[0]), kHead + escaped + OrderForm(Order{}));
    // Both orders have the same product code and day, so the second takes the next free number.
    EXPECT_EQ(r.files[1], orders_ / "TT-200-20261222-2.txt");
    EXPECT_EQ(DecodedLine(r.files[0]), kDecoded);
    EXPECT_EQ(DecodedLine(r.files[1]), kDecoded);

    // Decoding has changed the order files by now, and still both orders are recognised: the check
    // goes by the record, not by comparing files. The HTML message is listed again, since mail
    // without an order is not held back.
    const ImportReport again = Import({mbox});
    EXPECT_EQ(again.messagesRead, 3u);
    EXPECT_EQ(again.ordersImported, 0u);
    EXPECT_EQ(again.alreadyImported, 2u);
    EXPECT_EQ(again.withoutOrder.size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(orders_), fs::directory_iterator()), 2);
    EXPECT_EQ(ReadFileBytes(mbox), box);
    // The time of last change is compared as well as the bytes, as writing back identical content
    // would still look to a mail program like new mail.
    EXPECT_EQ(fs::last_write_time(mbox), stamp);
}

TEST_F(ImportTest, SameOrderWithoutMessageIdComesOnce) {
    // Without a Message-ID the order's text tells; its letter or headers may differ.
    const std::string form = OrderForm(Order{});
    const fs::path a = env_.Home() / "a.eml", b = env_.Home() / "b.eml", c = env_.Home() / "c.eml";
    WriteFileBytes(a, Message(Headers("text/plain", "", ""), "Hi!\r\n" + form));
    // Another greeting, and LF instead of CRLF in the form: neither makes it a different order.
    // With c, which differs in the card number alone, the result is two imported and one already
    // known.
    WriteFileBytes(b, Message(Headers("text/plain", "", ""), "Sent again.\r\n" + support::WithLf(form)));
    Order other;
    other.cardNumber = "4012888888881881";
    WriteFileBytes(c, Message(Headers("text/plain", "", ""), OrderForm(other)));
    const ImportReport r = Import({a, b, c});
    EXPECT_EQ(r.ordersImported, 2u);
    EXPECT_EQ(r.alreadyImported, 1u);
    // The same Message-ID is the same message, whatever it holds now.
    WriteFileBytes(a, Message(Headers("text/plain", "", "<7@x>"), form));
    WriteFileBytes(b, Message(Headers("text/plain", "", "<7@x>"), OrderForm(other)));
    // No Fresh before this: both order texts are already in the record, yet message a is imported.
    // Where there is a Message-ID it alone decides, so a customer may send the same order twice on
    // purpose. Message b has the id just recorded and is left out.
    const ImportReport s = Import({a, b});
    EXPECT_EQ(s.ordersImported, 1u);
    EXPECT_EQ(s.alreadyImported, 1u);
}

TEST_F(ImportTest, MaildirIsReadFromCurAndNewAndLeftAsItIs) {
    const fs::path box = env_.Home() / "Maildir";
    // In a Maildir, tmp holds messages whose delivery is not finished. The import must leave them
    // out, or it could read half a message.
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(box / sub);
    const std::string form = OrderForm(Order{});
    // The ":2,S" is the Maildir mark for a message already seen; such a message must be imported
    // like a new one. All the files hold the same order, and their different ids keep them from
    // counting as repeats.
    WriteFileBytes(box / "cur" / "1766404800.M1P1.host:2,S",
                   Message(Headers("text/plain", "", "<a@x>"), form));
    WriteFileBytes(box / "new" / "1766404900.M2P1.host", Message(Headers("text/plain", "", "<b@x>"), form));
    WriteFileBytes(box / "tmp" / "1766405000.M3P1.host", Message(Headers("text/plain", "", "<c@x>"), form));
    // A file whose name begins with a dot is no message. It must be neither counted nor reported
    // as unreadable.
    WriteFileBytes(box / "cur" / ".hidden", "x");
    // The snapshot maps each path to its bytes, with an empty string for folders. Comparing the
    // maps also catches a message moved from new to cur or renamed with other flags, which mail
    // programs do when they read a Maildir.
    std::map<fs::path, std::string> before;
    for (const auto& e : fs::recursive_directory_iterator(box))
        before[e.path()] = e.is_regular_file() ? ReadFileBytes(e.path()) : std::string();

    const ImportReport r = Import({box});
    EXPECT_EQ(r.messagesRead, 2u);
    EXPECT_EQ(r.ordersImported, 2u);
    EXPECT_TRUE(r.unreadable.empty());
    std::map<fs::path, std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(box))
        after[e.path()] = e.is_regular_file() ? ReadFileBytes(e.path()) : std::string();
    EXPECT_EQ(after, before);
}

// A source that cannot be used does not end the import with an error. Each is reported with its
// reason, in the order given, so that other sources in the same run would still be read.
TEST_F(ImportTest, SourcesThatCannotBeReadAreListed) {
    fs::create_directories(env_.Home() / "Plain");
    const ImportReport r = Import({env_.Home() / "gone.mbox", env_.Home() / "Plain"});
    EXPECT_EQ(r.messagesRead, 0u);
    EXPECT_EQ(Reasons(r), (std::vector<std::string>{"cannot be read (No such file or directory)",
                                                    "a folder, but no Maildir (no cur and new in it)"}));
}

TEST_F(ImportTest, FileNamesNeverOverwriteAnotherFile) {
    // Takes the first choice of name before the import begins, so the first order has to go to
    // "-2" and the second to "-3".
    WriteFileBytes(orders_ / "TT-200-20261222.txt", "the publisher's own file");
    const std::string form = OrderForm(Order{});
    Order odd;
    // A code comes from the customer's mail and becomes part of a path. Each dot, slash and blank
    // turns into "_", so "../x/y z" gives "___x_y_z" and the file stays in the orders folder.
    odd.productCode = "../x/y z";
    // The fourth message has no Date header and gets the import's own day, 20270101. The fifth has
    // its form cut off before the product code, so the name begins with "order" instead; it still
    // counts as an order because the marker is there.
    const std::vector<std::pair<std::string, std::string>> messages = {
        {"<1@x>", Message(Headers("text/plain", "", "<1@x>"), form)},
        {"<2@x>", Message(Headers("text/plain", "", "<2@x>"), form)},
        {"<3@x>", Message(Headers("text/plain", "", "<3@x>"), OrderForm(odd))},
        {"no date", "From: a@x\r\nMessage-ID: <4@x>\r\n\r\n" + form},
        {"no code", Message(Headers("text/plain", "", "<5@x>"),
                            form.substr(0, form.find("<QSKU>")))},
    };
    std::vector<fs::path> sources;
    for (size_t i = 0; i < messages.size(); ++i) {
        sources.push_back(env_.Home() / ("m" + std::to_string(i) + ".eml"));
        WriteFileBytes(sources.back(), messages[i].second);
    }
    const ImportReport r = Import(sources);
    std::vector<std::string> names;
    for (const auto& f : r.files) names.push_back(f.filename());
    // The names come in the order of the sources, so each one can be traced to its message above.
    EXPECT_EQ(names, (std::vector<std::string>{"TT-200-20261222-2.txt", "TT-200-20261222-3.txt",
                                               "___x_y_z-20261222.txt", "TT-200-20270101.txt",
                                               "order-20261222.txt"}));
    EXPECT_EQ(ReadFileBytes(orders_ / "TT-200-20261222.txt"), "the publisher's own file");
    // Only the owner may read or write an order file. The mask with perms::all leaves out the
    // set-id and sticky bits.
    for (const auto& f : r.files) EXPECT_EQ(fs::status(f).permissions() & fs::perms::all,
                                            fs::perms::owner_read | fs::perms::owner_write) << f;
}

TEST_F(ImportTest, HeadersStayOnTheirOwnLines) {
    // Encoded words decode to Windows-1252; a line break inside one cannot start a line.
    const std::string form = OrderForm(Order{});
    // The Subject hides two line breaks and two form tags in an encoded word. Written out as they
    // are, the marker would begin a line within the headers and could be taken for the start of
    // the form. Each break must become one blank. The Date is folded over two lines, which have to
    // be joined again.
    const std::string message =
        "From: =?ISO-8859-1?Q?Ren=E9e_Quill?= <renee@quill.example>\r\n"
        "Subject: =?UTF-8?Q?Commande_de_Ren=C3=A9e=0D=0A<QVOF>=0D=0A<CCLR>?=\r\n"
        "Date: Tue, 22 Dec 2026\r\n 12:00:00 +0000\r\n\r\n" + form;
    WriteFileBytes(env_.Home() / "m.eml", message);
    const ImportReport r = Import({env_.Home() / "m.eml"});
    ASSERT_EQ(r.files.size(), 1u);
    const std::string bytes = ReadFileBytes(r.files[0]);
    // Compares the whole header block, with the empty line that ends it. There is no Message-ID
    // line, because the message has none and the importer does not make one up.
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n\r\n") + 4),
              "From: Ren\xE9" "e Quill <renee@quill.example>\r\n"
              "Date: Tue, 22 Dec 2026 12:00:00 +0000\r\n"
              "Subject: Commande de Ren\xE9" "e <QVOF> <CCLR>\r\n\r\n");
    EXPECT_EQ(DecodedLine(r.files[0]), kDecoded);
}

TEST_F(ImportTest, MissingOrdersFolderIsAnError) {
    WriteFileBytes(env_.Home() / "m.eml", Message(Headers("text/plain", ""), OrderForm(Order{})));
    // Runs MailImport directly, since the fixture's Import would report the expected error as a
    // test failure.
    MailImport import(env_.Home() / "nowhere", Record(), "20270101");
    const auto report = import.Run({env_.Home() / "m.eml"});
    ASSERT_FALSE(report.Ok());
    EXPECT_EQ(report.GetError().Describe(),
              "The orders folder " + (env_.Home() / "nowhere").string() + " does not exist.");
    // A record written here would claim the order as imported although no file was made, and a
    // later import would leave it out.
    EXPECT_FALSE(fs::exists(Record()));
}

// A record that cannot be read would let every order come again: the import does not begin.
TEST_F(ImportTest, UnreadableRecordIsAnError) {
    WriteFileBytes(env_.Home() / "m.eml", Message(Headers("text/plain", ""), OrderForm(Order{})));
    // A folder where the record file should be: the path exists but cannot be read as a file.
    // Taking away permissions would not do for this, as they do not hold back root.
    fs::create_directories(Record());
    MailImport import(orders_, Record(), "20270101");
    const auto report = import.Run({env_.Home() / "m.eml"});
    ASSERT_FALSE(report.Ok());
    // rfind from position 0 only matches at the very start, so this tests the beginning of the
    // message. What follows the colon is the system's wording and is only printed.
    EXPECT_EQ(report.GetError().Describe().rfind("Cannot read " + Record().string() + ": ", 0), 0u)
        << report.GetError().Describe();
    EXPECT_TRUE(fs::is_empty(orders_));
}

TEST_F(ImportTest, ProgressIsToldAndCanStopTheImport) {
    // The same order sixty times, each with an id of its own, so that none is passed over as a
    // repeat.
    std::vector<std::string> messages;
    for (int i = 0; i < 60; ++i)
        messages.push_back(Message(Headers("text/plain", "", "<" + std::to_string(i) + "@x>"),
                                   OrderForm(Order{})));
    WriteFileBytes(env_.Home() / "Inbox", Mbox(messages));
    struct Recorder : ImportProgress {
        std::vector<std::pair<size_t, size_t>> calls;
        // More than the 60 messages, so by default the recorder never stops the import. Progress
        // returns false once `done` reaches this number, and false asks the import to stop.
        size_t stopAt = 1000;
        bool Progress(size_t done, size_t total) override {
            calls.emplace_back(done, total);
            return done < stopAt;
        }
    } all, stop;
    const ImportReport r = Import({env_.Home() / "Inbox"}, &all);
    EXPECT_EQ(r.ordersImported, 60u);
    // One call before the first message, one after every 25, and one at the end, which comes even
    // though 60 is not a multiple of 25.
    EXPECT_EQ(all.calls, (std::vector<std::pair<size_t, size_t>>{{0, 60}, {25, 60}, {50, 60}, {60, 60}}));

    Fresh();
    // At the call with done = 25 the test 25 < 25 is false and the import stops there, with 25
    // orders written. The next import finds exactly those in the record, so stopping loses nothing
    // and repeats nothing.
    stop.stopAt = 25;
    const ImportReport s = Import({env_.Home() / "Inbox"}, &stop);
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(s.ordersImported, 25u);
    // What it imported before it stopped is recorded.
    EXPECT_EQ(Import({env_.Home() / "Inbox"}).alreadyImported, 25u);
}

// A mail program that expunges or compacts the mailbox while the import reads it: the
// import tells so and ends that mailbox, keeps its record, and the next import over the
// mailbox as it is now writes every order it had not written, once.
TEST_F(ImportTest, MailboxChangingUnderTheImport) {
    std::vector<std::string> messages;
    for (int i = 0; i < 60; ++i)
        messages.push_back(Message(Headers("text/plain", "", "<" + std::to_string(i) + "@x>"),
                                   OrderForm(Order{})));
    const fs::path inbox = env_.Home() / "Inbox";
    const struct Case {
        const char* what;
        // A half-open range: 0 to 30 leaves the first thirty messages, 10 to 60 drops the first
        // ten and moves the others towards the start of the file.
        std::size_t keepFrom, keepTo;   // the messages left in the mailbox
    } cases[] = {
        {"the last messages expunged", 0, 30},
        {"the first messages expunged, the rest moved up", 10, 60},
    };
    for (const Case& c : cases) {
        Fresh();
        WriteFileBytes(inbox, Mbox(messages));
        const std::string changed = Mbox(std::vector<std::string>(
            messages.begin() + std::ptrdiff_t(c.keepFrom), messages.begin() + std::ptrdiff_t(c.keepTo)));
        // Uses the progress call as a moment inside the import at which the file can be changed,
        // which makes the clash happen at the same place in every run, without threads.
        struct Compactor : ImportProgress {
            fs::path box;
            std::string after;
            bool Progress(size_t done, size_t) override {
                // Relies on Progress being called at 25, as the test before this one checks. If
                // the import reported at other intervals the mailbox would never change, and the
                // check for one unreadable entry would fail.
                if (done == 25) WriteFileBytes(box, after);
                return true;
            }
        } compactor;
        compactor.box = inbox;
        compactor.after = changed;
        const ImportReport r = Import({inbox}, &compactor);
        // What still stood where the import had found it may have been read.
        EXPECT_GE(r.ordersImported, 25u) << c.what;
        // The report names the mailbox as a whole, without a message number, and names it once,
        // however many messages were left unread.
        ASSERT_EQ(r.unreadable.size(), 1u) << c.what;
        EXPECT_EQ(r.unreadable[0].where, inbox.string()) << c.what;
        EXPECT_EQ(r.unreadable[0].reason, "the mailbox changed while it was read; the rest of it was not read")
            << c.what;

        const ImportReport again = Import({inbox});
        EXPECT_TRUE(again.unreadable.empty()) << c.what;
        // Each message still in the mailbox is either known from the first run or imported now, so
        // the two numbers add up to 30 in the first case and 50 in the second.
        EXPECT_EQ(again.alreadyImported + again.ordersImported, c.keepTo - c.keepFrom) << c.what;
        // Say the first run wrote 25 orders. In the second case the mailbox then holds messages 10
        // to 59: 15 are known, 35 are new, and 25 + 35 makes 60. In the first case 5 are new,
        // which makes 30. The ten expunged messages had been written before they went.
        EXPECT_EQ(r.ordersImported + again.ordersImported, c.keepTo) << c.what;
        EXPECT_EQ(std::size_t(std::distance(fs::directory_iterator(orders_), fs::directory_iterator())),
                  c.keepTo) << c.what;
    }
}

// Tests the joining by itself, on lines already split and without their line ends. Lines are
// joined only when the first ends in a blank and the next has the same quote depth.
TEST(JoinFlowedLines, SoftBreaksJoin) {
    using Lines = std::vector<std::string>;
    // Of the blanks at the start of a line exactly one is taken away, so "  indented" keeps the
    // other. "-- " ends in a blank but marks a signature and is not joined. A blank that led to no
    // join stays in place, as in "> one " before an unquoted line or "one " at the end.
    const struct { const char* name; Lines in; bool delSp; Lines out; } cases[] = {
        {"soft break", {"one ", "two"}, false, {"one two"}},
        {"hard lines stay", {"one", "two"}, false, {"one", "two"}},
        {"DelSp removes the blank", {"one ", "two"}, true, {"onetwo"}},
        {"space-stuffing undone", {" From here", "  indented"}, false, {"From here", " indented"}},
        {"quote depth kept", {"> one ", "> two", ">> three"}, false, {"> one two", ">> three"}},
        {"a change of depth ends a paragraph", {"> one ", "two"}, false, {"> one ", "two"}},
        {"signature line is hard", {"-- ", "Ada"}, false, {"-- ", "Ada"}},
        {"flowed at the end", {"one "}, false, {"one "}},
        {"empty lines", {"", "a", ""}, false, {"", "a", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(JoinFlowedLines(c.in, c.delSp), c.out) << c.name;
}

TEST_F(ImportTest, MessagesThatCannotHoldAFormReadAsInFull) {
    // Each shape read with and without the byte test before parsing: the same result, and
    // orders whose marker does not stand in the bytes as such are still found.
    const std::string form = OrderForm(Order{});
    // Little-endian UTF-16 with its byte order mark: each ASCII character is followed by a zero
    // byte, so "<" is 3C 00. A search for the marker in the raw bytes finds nothing, and the
    // reader has to decode before it may say there is no order.
    const auto utf16 = [](std::string_view ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii) out += std::string(1, c) + '\0';
        return out;
    };
    std::string utf7 = form;  // "<" and ">" as UTF-7 writes them when it may not send them
    // The replacement contains no "<", so the loop ends when all have been replaced. The same
    // holds for ">" on the next line.
    for (size_t at; (at = utf7.find('<')) != std::string::npos;) utf7.replace(at, 1, "+ADw-");
    for (size_t at; (at = utf7.find('>')) != std::string::npos;) utf7.replace(at, 1, "+AD4-");
    std::string qpMarker = QuotedPrintable(form);
    // Once "=3C" is decoded and the soft break "=\r\n" removed, this is the marker again.
    // QuotedPrintable must have left the marker unencoded for find to succeed; otherwise replace
    // throws.
    qpMarker.replace(qpMarker.find("<QVOF>"), 6, "=3CQV=\r\nOF>");
    std::string delSp = form, ctrlZ = form;
    // With DelSp the blank goes and the halves join to the marker. Without it they join with the
    // blank between them, which is why the row "flowed without DelSp" expects no order.
    delSp.replace(delSp.find("<QVOF>"), 6, "<QV \r\nOF>");
    // The order is expected although a Ctrl+Z stands inside the marker, so the reader has to look
    // past that byte, and the byte test before parsing must not rule the message out.
    ctrlZ.replace(ctrlZ.find("<QVOF>"), 6, "<QV\x1AOF>");
    const std::string multipart = "multipart/mixed; boundary=\"b\"";
    // Each message has an id of its own, so that the run over all of them as one mailbox does not
    // take the repeated order for one already imported.
    const struct { const char* name; std::string message; bool order; } cases[] = {
        {"plain order", Message(Headers("text/plain; charset=us-ascii", "7bit", "<1@x>"), form), true},
        {"quoted-printable order, marker encoded",
         Message(Headers("text/plain; charset=us-ascii", "quoted-printable", "<2@x>"), qpMarker), true},
        {"base64 order", Message(Headers("text/plain; charset=utf-8", "base64", "<3@x>"), Base64(form)), true},
        {"base64 attachment",
         Message(Headers(multipart, "", "<4@x>"),
                 "--b\r\nContent-Type: text/plain\r\n\r\nAttached.\r\n--b\r\nContent-Type: "
                 "application/octet-stream; name=\"ORDER.TXT\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                     Base64(form) + "--b--\r\n"), true},
        {"UTF-16, 8bit", Message(Headers("text/plain; charset=utf-16", "binary", "<5@x>"), utf16(form)), true},
        {"UTF-7, 7bit", Message(Headers("text/plain; charset=utf-7", "7bit", "<6@x>"), utf7), true},
        {"DelSp flowed join",
         Message(Headers("text/plain; format=flowed; delsp=yes", "7bit", "<7@x>"), delSp), true},
        {"Ctrl+Z inside the marker", Message(Headers("text/plain", "", "<8@x>"), ctrlZ), true},
        {"reply", Message(Headers("text/plain; charset=us-ascii", "7bit", "<9@x>"),
                          "Thanks!\r\n> <QVO\r\n> F>\r\n"), false},
        {"flowed without DelSp",
         Message(Headers("text/plain; format=flowed", "7bit", "<10@x>"), "<QV \r\nOF>\r\n"), false},
        {"newsletter", Message(Headers("multipart/alternative; boundary=\"b\"", "", "<11@x>"),
                               "--b\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-"
                               "Encoding: quoted-printable\r\n\r\nNews=C3=A9\r\n--b\r\nContent-Type: "
                               "text/html\r\n\r\n<p>News</p>\r\n--b--\r\n"), false},
        {"HTML only", Message(Headers("text/html", "7bit", "<12@x>"), "<p>Hi</p>\r\n"), false},
        {"HTML-only order", Message(Headers("text/html", "7bit", "<17@x>"), HtmlOrder(form, false)), true},
        {"HTML-only order, numeric references",
         Message(Headers("text/html", "7bit", "<18@x>"),
                 std::regex_replace(HtmlOrder(form, true), std::regex("&lt;"), "&#60;")), true},
        {"a picture only", Message(Headers("image/png", "base64", "<13@x>"), Base64("\x89PNG")), false},
        {"unknown character set",
         Message(Headers("text/plain; charset=x-unheard-of", "", "<14@x>"), "Hi\r\n"), false},
        {"not in its character set",
         Message(Headers("text/plain; charset=iso-2022-jp", "8bit", "<15@x>"), "\x1B$B\xFF\xFF\r\n"), false},
        {"8-bit UTF-8, broken", Message(Headers("text/plain; charset=utf-8", "8bit", "<16@x>"),
                                        "<Q\xC3VOF>\r\n\xE9t\xE9\r\n"), false},
        {"no headers", "", false},
    };
    // The first reader may skip parsing when the bytes rule out a form, the second always parses.
    // Every field of their results is compared, so a shortcut that changed so much as a reason
    // would show.
    MailReader prefiltered(true), full(false);
    std::vector<std::string> messages;
    // Kept apart because Reasons gives the unreadable messages first. The two lists are joined in
    // that order at the end of the test.
    std::vector<std::string> unreadReasons, otherReasons;
    size_t orders = 0;
    for (const auto& c : cases) {
        const MailOrder a = prefiltered.Read(c.message), b = full.Read(c.message);
        EXPECT_EQ(a.unreadable, b.unreadable) << c.name;
        EXPECT_EQ(a.hasOrder, c.order) << c.name << ": " << a.reason;
        EXPECT_EQ(b.hasOrder, c.order) << c.name << ": " << b.reason;
        EXPECT_EQ(a.reason, b.reason) << c.name;
        EXPECT_EQ(a.subject, b.subject) << c.name;
        EXPECT_EQ(a.messageId, b.messageId) << c.name;
        EXPECT_EQ(a.text, b.text) << c.name;
        EXPECT_EQ(a.orderText, b.orderText) << c.name;
        EXPECT_EQ(a.productCode, b.productCode) << c.name;
        EXPECT_EQ(a.dateStamp, b.dateStamp) << c.name;
        if (c.order && a.hasOrder) {
            // Writes the text as an import would, but by hand, because here only the reader ran.
            Fresh();
            WriteFileBytes(orders_ / "o.txt", a.text);
            EXPECT_EQ(DecodedLine(orders_ / "o.txt"), kDecoded) << c.name;
        }
        // The row without any content is tested with the readers alone; it would not be a message
        // in a mailbox.
        if (!c.message.empty()) messages.push_back(c.message);
        // The reasons come from the full reading, so the import below is measured against the
        // reader that takes no shortcut.
        if (!c.message.empty() && !b.hasOrder)
            (b.unreadable ? unreadReasons : otherReasons).push_back(b.reason);
        orders += c.order;
    }
    // The same shapes as one mailbox: every order found, every other message listed as the
    // full reading lists it.
    Fresh();
    // Runs all the shapes through the real import. Message boundaries must hold even with binary
    // UTF-16 and broken bytes in the mailbox, or the counts and the order of the reasons would
    // shift.
    WriteFileBytes(env_.Home() / "Inbox", Mbox(messages));
    const ImportReport r = Import({env_.Home() / "Inbox"});
    EXPECT_EQ(r.messagesRead, messages.size());
    EXPECT_EQ(r.ordersImported, orders);
    unreadReasons.insert(unreadReasons.end(), otherReasons.begin(), otherReasons.end());
    EXPECT_EQ(Reasons(r), unreadReasons);
}

TEST(MailProgramFolder, TheFirstUsualPlaceThatExists) {
    support::TempHome env;
    const fs::path home = env.Home();
    // With no known folder the home itself is the answer. The last row creates two, and
    // .thunderbird wins over Mail, so the order of the search matters and not just whether a
    // folder is there.
    const struct { std::vector<const char*> made; fs::path found; } cases[] = {
        {{}, home},
        {{"Mail"}, home / "Mail"},
        {{".local/share/evolution/mail"}, home / ".local/share/evolution/mail"},
        {{"Mail", ".thunderbird"}, home / ".thunderbird"},
    };
    for (const auto& c : cases) {
        // All rows share one home, so folders left from the row before would change the result.
        // Removing .local takes the whole nested evolution path with it.
        for (const char* gone : {".thunderbird", "Mail", ".local"}) fs::remove_all(home / gone);
        for (const char* folder : c.made) fs::create_directories(home / folder);
        EXPECT_EQ(MailProgramFolder(home), c.found) << c.found;
    }
}
