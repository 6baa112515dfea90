// Decoding order files: the decoded line's bytes, the counters, the log, the card cipher's
// shared vectors, and what reaches the printer.
#include "email/decode_run.h"
#include "email/reply_run.h"
#include "support/mail_folder_test.h"
#include "support/order_fixture.h"
#include "shell/desk_settings.h"
#include "support/card_vectors.h"
#include "support/mode_bits.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

using namespace orvandel;
using support::Hex;
using support::Order;
using support::OrderForm;
using support::ReadFileBytes;
using support::WriteFileBytes;

namespace {

// The key-text cipher's bytes; the cryptography library starts in every test.
std::string DecipherCardNumber(std::string_view value, std::string_view key) {
    // The cipher undoes itself: run over plain text it gives the bytes an order carries, run over
    // those bytes it gives the text back. That is why the tests below also use it to make "<CCNO>"
    // values.
    return platform::DecipherCardNumber(value, key).Value();
}

}  // namespace

namespace {

// Every helper works on real files in the fixture's folder and hands the finished run back, so a
// test can check both the bytes on disk and the run's own counters. The messages gather in `ui_`
// over the whole test, so a test with several cases clears them between cases.
class DecodeTest : public support::MailFolderTest {
protected:
    // A log that does not exist yet reads as empty text, so a test can take its size before the
    // first decode and compare afterwards.
    std::string Log() const {
        const auto p = std::filesystem::path(settings_.Data) / "emaillog.txt";
        return std::filesystem::exists(p) ? ReadFileBytes(p) : std::string();
    }
    // Decodes one file the way the File... command does.
    // A run that fails is a fault of the test unless `failure` takes the error's text.
    std::unique_ptr<DecodeRun> DecodeOne(const std::string& path, std::string* failure = nullptr) {
        // The last argument tells the run whether the path is a folder: false here for one file,
        // true in DecodeFolder.
        auto job = std::make_unique<DecodeRun>(ui_, settings_, path, false);
        // The run is returned even when Decode fails, so its counters can still be read.
        Check(job->Decode(), failure);
        return job;
    }
    std::unique_ptr<DecodeRun> DecodeFolder() {
        auto job = std::make_unique<DecodeRun>(ui_, settings_, dir_.string(), true);
        // With no place for an error text, a failed status fails the test. Every test that decodes
        // through here therefore also states that the folder run as a whole succeeded, whatever
        // single files did.
        Check(job->Decode(), nullptr);
        return job;
    }
    // On success `failure` is left untouched, so a caller's empty string stays empty. ADD_FAILURE
    // does not stop the test, so the checks after it still run and show more of what went wrong.
    static void Check(const platform::Status& status, std::string* failure) {
        if (status) return;
        if (failure) *failure = status.GetError().Describe();
        else ADD_FAILURE() << status.GetError().Describe();
    }
    // The three counts narrow down: files the run took up, those of them that proved to be orders,
    // and those orders this run dealt with anew. An order that was already decoded adds to the
    // first two but not to the third.
    void ExpectCounters(const DecodeRun& job, int examined, int email, int processed,
                        const char* what) {
        EXPECT_EQ(job.FilesExamined(), examined) << what;
        EXPECT_EQ(job.EmailFiles(), email) << what;
        EXPECT_EQ(job.FilesProcessed(), processed) << what;
    }

};

// Stands in for the printer and keeps what it was sent. Set `opens` to false before the call to
// play a printer that cannot be reached.
struct RecordingPrinter : LinePrinter {
    bool opens = true;
    bool open = false, closed = false;
    std::vector<std::string> lines;
    // The assignment both records the outcome and returns it, so `open` is true only after an Open
    // that succeeded.
    bool Open() override { return open = opens; }
    void PrintLine(const std::string& l) override { lines.push_back(l); }
    void Close() override { closed = true; }
};

// What a default Order gains when decoded: brand, number and expiry set into fixed words, CR LF
// included, 54 bytes in all. Tests that change the brand, number or expiry build their own line
// instead.
const char* const kDecodedVisa = "<CCLR> Decoded VISA number: 4111111111111111 X 08/29\r\n";

}  // namespace

// The counters are no longer 16 bits wide: a folder of 70,000 orders counts 70,000, each.
TEST_F(DecodeTest, CountersHoldMoreThanSixteenBits) {
    // The count has to pass 65535 to prove anything: a 16-bit counter would come back round to
    // 70000 - 65536 = 4464.
    const std::string form = OrderForm(Order{});
    constexpr int kOrders = 70000;
    for (int i = 0; i < kOrders; ++i) Put("o" + std::to_string(i) + ".txt", form);
    auto job = DecodeFolder();
    ExpectCounters(*job, kOrders, kOrders, kOrders, "70,000 orders");
    EXPECT_EQ(job->ShowResults(), kOrders);
    ASSERT_EQ(ui_.results.size(), 1u);
    // The shown count is padded on the left: two blanks and five digits make seven characters.
    EXPECT_EQ(ui_.results[0].processed, "  70000");
}

TEST_F(DecodeTest, OrderWithCardGetsTheDecodedLineAppended) {
    const std::string form = OrderForm(Order{});
    const std::string path = Put("order.txt", form);
    auto job = DecodeOne(path);
    // The old bytes must come first and unchanged; decoding adds at the end and rewrites nothing
    // before it.
    EXPECT_EQ(ReadFileBytes(path), form + kDecodedVisa);
    ExpectCounters(*job, 1, 1, 1, "one order");
    EXPECT_EQ(job->DecodedFiles(), std::vector<std::string>{path});
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_TRUE(ui_.results.empty());  // the command shows the results, not Decode
}

TEST_F(DecodeTest, DecodedLineGoesOnItsOwnLine) {
    const std::string form = OrderForm(Order{});
    // Takes off the CR LF that ends the form, leaving the last tag's text as the file's last byte.
    const std::string noEnd = form.substr(0, form.size() - 2);
    // A line end is put in before the decoded line when the file does not end with one, and a lone
    // CR already counts as one. The added line ends in CR LF whatever the file uses, so an LF file
    // ends up with both kinds.
    const struct { const char* name; std::string bytes; std::string after; } cases[] = {
        {"CR LF at the end", form, form + kDecodedVisa},
        {"no line end after the last tag", noEnd, noEnd + "\r\n" + kDecodedVisa},
        {"LF line ends", support::WithLf(form), support::WithLf(form) + kDecodedVisa},
        {"lone CR at the end", noEnd + "\r", noEnd + "\r" + kDecodedVisa},
    };
    for (const auto& c : cases) {
        const std::string path = Put("order.txt", c.bytes);
        auto job = DecodeOne(path);
        EXPECT_EQ(ReadFileBytes(path), c.after) << c.name;
        EXPECT_EQ(job->FilesProcessed(), 1) << c.name;
        // Decoding again changes nothing: the appended line carries "<CCLR>".
        auto again = DecodeOne(path);
        EXPECT_EQ(ReadFileBytes(path), c.after) << c.name;
        // The second run still knows the file as an order, so examined and email are 1, but it has
        // nothing left to do and processed is 0.
        ExpectCounters(*again, 1, 1, 0, c.name);
        EXPECT_TRUE(again->DecodedFiles().empty()) << c.name;
    }
}

TEST_F(DecodeTest, OrderWrappedByAMailClientDecodesWhole) {
    // A 60-character address makes a 126-character "<ADD1>" line; wrapped at 72 (and at
    // 40, which breaks the name and card lines too) it still decodes and logs whole.
    Order o;
    o.name = "Ada Quill-Montgomery of Fairport";
    o.address = "The Old Granary Buildings, 12 Mill Road, Unit 4, Fairport";
    for (const size_t width : {size_t{72}, size_t{40}}) {
        // The wrapped text is what goes on disk, and it must stay wrapped there: the run joins the
        // pieces for reading, while the file gains just the decoded line.
        const std::string form = support::HardWrapped(OrderForm(o), width);
        const std::string path = Put("order.txt", form);
        // Each width needs a fresh log, because the check below compares the whole log with a
        // single line; the line left by width 72 would make the pass for 40 fail.
        std::filesystem::remove(std::filesystem::path(settings_.Data) / "emaillog.txt");
        auto job = DecodeOne(path);
        EXPECT_EQ(ReadFileBytes(path), form + kDecodedVisa) << width;
        ExpectCounters(*job, 1, 1, 1, "wrapped order");
        // Fields are parted by tabs, and an empty field keeps its place: the two tabs in a row
        // before "TT-200" enclose one. The name and address must come out in one piece although
        // their lines were broken in the file.
        EXPECT_EQ(Log(), "22/12/2026\t" + o.name + "\tQuill & Daughters\t" + o.address +
                             "\tFairport, NY 14450\tada@quill.example\t555-0199\t\tTT-200\r\n")
            << width;
    }
}

TEST_F(DecodeTest, SecondDecodeLogsAgainButChangesNothing) {
    const std::string path = Put("order.txt", OrderForm(Order{}));
    DecodeOne(path);
    const std::string once = ReadFileBytes(path);
    DecodeOne(path);
    EXPECT_EQ(ReadFileBytes(path), once);
    const std::string line =
        "22/12/2026\tAda Quill\tQuill & Daughters\t12 Mill Road, Unit 4\tFairport, NY 14450\t"
        "ada@quill.example\t555-0199\t\tTT-200\r\n";
    // The log records each time an order is met, not each order, so two runs over one file leave
    // two equal lines.
    EXPECT_EQ(Log(), line + line);
}

TEST_F(DecodeTest, OrdersWithoutCardData) {
    Order free;
    free.free = true;
    const std::string cardless = OrderForm(free);
    std::string noCard = OrderForm(Order{});
    // Cuts the form off where the card tags begin, so the file holds neither a number nor a clear
    // tag.
    noCard = noCard.substr(0, noCard.find("<CTYP>"));

    const std::string a = Put("free.txt", cardless);
    auto job = DecodeOne(a);
    EXPECT_EQ(ReadFileBytes(a), cardless);
    // A clear tag marks the order as dealt with, so processed stays 0 although the desk added
    // nothing.
    ExpectCounters(*job, 1, 1, 0, "the unlocker's bare <CCLR>");
    EXPECT_TRUE(job->DecodedFiles().empty());

    const std::string b = Put("nocard.txt", noCard);
    auto job2 = DecodeOne(b);
    EXPECT_EQ(ReadFileBytes(b), noCard);
    // Without a clear tag the order counts as processed and is listed as decoded, even though
    // there was no number to decode and the file keeps its bytes. Compare the free order above,
    // which counts 0.
    ExpectCounters(*job2, 1, 1, 1, "neither <CCLR> nor <CCNO>");
    EXPECT_EQ(job2->DecodedFiles(), std::vector<std::string>{b});
    const std::string log = Log();
    // Both orders are logged, one line each, card data or not.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

TEST_F(DecodeTest, CardDataAsTypedUpToTheUnlockersFields) {
    // The number is kept up to 31 characters and the expiry up to 7; what is longer is cut, not
    // refused. So forty fives come out as thirty-one, and "08/20299" as "08/2029". Blanks count as
    // characters: the first number has 19 digits and 4 blanks, 23 in all, and fits.
    const struct { const char* what; std::string number, expiration, wantNumber, wantExpiration; } cases[] = {
        {"seven-character expiry, 23-character number", "6011 0000 0000 0000 004", "12/2029",
         "6011 0000 0000 0000 004", "12/2029"},
        {"the unlocker's 31 and 7", std::string(31, '4'), "08/2029", std::string(31, '4'), "08/2029"},
        {"longer than the unlocker lets anyone type", std::string(40, '5'), "08/20299",
         std::string(31, '5'), "08/2029"},
    };
    for (const auto& c : cases) {
        Order o;
        o.expiration = c.expiration;
        o.cardNumber = c.number;
        o.brand = "DISCOVER";
        const std::string form = OrderForm(o);
        const std::string path = Put("order.txt", form);
        auto job = DecodeOne(path);
        EXPECT_EQ(job->CardNumber(), c.wantNumber) << c.what;
        EXPECT_EQ(job->CardExpiration(), c.wantExpiration) << c.what;
        // The line on disk must carry the same shortened values that the run reports.
        EXPECT_EQ(ReadFileBytes(path), form + "<CCLR> Decoded DISCOVER number: " + c.wantNumber +
                                           " X " + c.wantExpiration + "\r\n")
            << c.what;
    }
}

// An order sent with empty card tags (a free product by an earlier unlocker, a publisher who
// takes no card) is decoded with nothing between the line's pieces, and answered after.
TEST_F(DecodeTest, EmptyCardTagsAreDecodedCountedAndAnswered) {
    Order o;
    o.brand = o.cardNumber = o.expiration = "";
    const std::string form = OrderForm(o);
    // Makes sure the form really holds the three tags with nothing after them. If empty fields
    // were left out of the form, the test would take the path of an order without card tags and
    // prove nothing about empty ones.
    ASSERT_NE(form.find("<CTYP>\r\n<CCNO>\r\n<CEXP>\r\n"), std::string::npos);
    const std::string path = Put("order.txt", form);
    auto job = DecodeOne(path);
    // The fixed words stay with nothing between them, which gives two blanks after "Decoded" and
    // after "number:", and one blank before the line end.
    EXPECT_EQ(ReadFileBytes(path), form + "<CCLR> Decoded  number:  X \r\n");
    ExpectCounters(*job, 1, 1, 1, "empty card tags");
    EXPECT_EQ(job->DecodedFiles(), std::vector<std::string>{path});
    EXPECT_TRUE(ui_.messages.empty());
    const std::string log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);

    const std::string boilerplate = Put("thanks.txt", "Thank you.\r\n");
    settings_.email = boilerplate;
    // The reply run gets the very file that was just decoded, so this also checks that an empty
    // decoded line is good enough for the order to be answered.
    ReplyRun reply(ui_, settings_, path, false);
    ASSERT_TRUE(reply.GatherFiles());
    EXPECT_TRUE(reply.ReplyAll().Ok());
    EXPECT_EQ(reply.FilesProcessed(), 1);
    // Searching backwards from position 0 can match at the start of the file only, so the check is
    // that the answer now stands ahead of everything else.
    EXPECT_EQ(ReadFileBytes(path).rfind("Thank you.\r\n\r\n---", 0), 0u);
}

// Older tools end a file with Ctrl+Z, after which a reader sees nothing: the decoded line
// goes before it, so the next runs see the order decoded.
TEST_F(DecodeTest, CtrlZAtTheEndStaysLast) {
    const std::string form = OrderForm(Order{});
    const std::string noEnd = form.substr(0, form.size() - 2);
    // The Ctrl+Z and whatever follows it keep their place behind the new line. In the second case
    // the missing line end is supplied too, and it goes before the decoded line, not before the
    // Ctrl+Z.
    const struct { const char* what; std::string bytes, after; } cases[] = {
        {"after the last line end", form + "\x1A", form + kDecodedVisa + "\x1A"},
        {"right after the last tag", noEnd + "\x1A", noEnd + "\r\n" + kDecodedVisa + "\x1A"},
        {"and a line end after it", form + "\x1A\r\n", form + kDecodedVisa + "\x1A\r\n"},
    };
    for (const auto& c : cases) {
        const std::string path = Put("order.txt", c.bytes);
        int processed = 0;
        // Three runs over one file must add up to one decode. If the line went in after the
        // Ctrl+Z, the later runs would not see it and would decode again.
        for (int run = 0; run < 3; ++run) processed += DecodeOne(path)->FilesProcessed();
        EXPECT_EQ(ReadFileBytes(path), c.after) << c.what;
        EXPECT_EQ(processed, 1) << c.what;
    }
    const std::string log = Log();
    // Three cases with three runs each: the log grows on every run, also on those that leave the
    // order alone.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 9);
}

TEST_F(DecodeTest, CardDataOfOneOrderDoesNotLeakIntoTheNext) {
    Put("a.txt", OrderForm(Order{}));
    std::string bare = OrderForm(Order{});
    // The second order has a number but no brand and no expiry, so a value left over from the
    // first order would show up in its decoded line.
    bare = bare.substr(0, bare.find("<CTYP>")) +
           support::Tag("<CCNO>", DecipherCardNumber("55000000", ""));
    Put("b.txt", bare);
    // One run object takes both files, in a fixed order, by way of DecodeOrderFile. Two separate
    // runs could not show anything carried over.
    DecodeRun job(ui_, settings_, dir_.string(), true);
    ASSERT_TRUE(job.DecodeOrderFile((dir_ / "a.txt").string()));
    ASSERT_TRUE(job.DecodeOrderFile((dir_ / "b.txt").string()));
    // Brand and expiry are empty here; with values carried over the line would read "VISA" and
    // "08/29".
    EXPECT_EQ(ReadFileBytes(dir_ / "b.txt"), bare + "<CCLR> Decoded  number: 55000000 X \r\n");
}

TEST_F(DecodeTest, SharedCardVectorsDecipher) {
    int count = 0;
    for (const auto& [key, card, hex, line] : support::ReadCardVectors()) {
        // Checks the cipher by itself first; the rest of the loop sends the same vector through a
        // whole order file, so a failure shows which of the two is at fault.
        EXPECT_EQ(DecipherCardNumber(HexDecode(hex), key), card) << line;

        settings_.CardKey = key;
        std::string form = OrderForm(Order{});
        // Tag values stand in the file as hex digits, so the vector's own hex goes in as it is.
        // "3038" is the two characters "08", which is the expiry expected further down.
        form = form.substr(0, form.find("<CCNO>")) + "<CCNO>" + hex + "\r\n<CEXP>3038\r\n";
        const std::string path = Put("v.txt", form);
        auto job = DecodeOne(path);
        // Too few digits to pass for a card number: the order stays undecoded. An empty
        // value is an order sent without card data.
        if (!card.empty() &&
            std::count_if(card.begin(), card.end(), [](char d) { return d >= '0' && d <= '9'; }) < 8) {
            EXPECT_EQ(ReadFileBytes(path), form) << line;
            EXPECT_EQ(job->FilesProcessed(), 0) << line;
            continue;
        }
        EXPECT_EQ(job->CardNumber(), card) << line;
        EXPECT_EQ(ReadFileBytes(path),
                  form + "<CCLR> Decoded VISA number: " + card + " X 08\r\n")
            << line;
        ++count;
    }
    // Vectors refused for having too few digits do not count here. The lower bound keeps the test
    // from passing when the vector file is empty or nearly so.
    EXPECT_GE(count, 10);
}

// Which key reads a "<CCNO>" value, and what happens to an order that none reads.
TEST_F(DecodeTest, CardNumberKeyDecisions) {
    const CardKeyPair right = support::MakePair("this desk");
    const CardKeyPair other = support::MakePair("another desk");
    // One byte below the length at which a value is taken as sealed, so it still goes to the key
    // text. It also passes the limit of 31 characters, so its decoded number is cut.
    const std::string digits47(47, '4');
    // Length decides first. A value of 48 bytes or more is taken as sealed: the desk's pairs are
    // tried, and when none opens it the key text is not tried after them. A shorter value goes to
    // CardKey and then to the default key text, and the outcome must look like a card number, with
    // at least 8 digits and no control character, since a wrong key gives bytes too. A sealed
    // number needs no such test: opening it is proof enough, so dots, letters and even an empty
    // number pass.
    const struct {
        const char* name;
        std::string value;                 // the "<CCNO>" value's bytes
        std::string cardKey;               // the desk's CardKey setting
        std::vector<CardKeyPair> pairs;    // the desk's key pairs
        bool fits;                         // whether a key of the desk reads it
        std::string number;                // the decoded number
    } cases[] = {
        {"sealed for this desk's second pair", support::Seal("4111 1111 1111 1111", right), "",
         {other, right}, true, "4111 1111 1111 1111"},
        // A sealed number is the customer's, as typed: only the right pair opens it.
        {"sealed, with dots", support::Seal("4111.1111.1111.1111", right), "", {right}, true,
         "4111.1111.1111.1111"},
        {"sealed, with slashes", support::Seal("4111/1111/1111/1111", right), "", {right}, true,
         "4111/1111/1111/1111"},
        {"sealed, with a letter", support::Seal("4111 1111 1111 111O", right), "", {right}, true,
         "4111 1111 1111 111O"},
        {"sealed, with dots, for another desk", support::Seal("4111.1111.1111.1111", other), "",
         {right}, false, ""},
        {"sealed for another desk", support::Seal("4111111111111111", other), "", {right}, false, ""},
        {"sealed, the desk has no pair", support::Seal("4111111111111111", right), "", {}, false, ""},
        {"48 bytes: a sealed empty number", support::Seal("", right), "", {right}, true, ""},
        {"48 bytes: taken as sealed", DecipherCardNumber(std::string(48, '4'), ""), "", {right},
         false, ""},
        {"key text right", DecipherCardNumber("5500-0000-0000-0004", "ours"), "ours", {}, true,
         "5500-0000-0000-0004"},
        {"key text wrong", DecipherCardNumber("5500-0000-0000-0004", "ours"), "theirs", {}, false, ""},
        {"default key text after CardKey", DecipherCardNumber("55000000", ""), "theirs", {right},
         true, "55000000"},
        {"key text, with dots", DecipherCardNumber("4111.1111.1111.1111", ""), "", {}, true,
         "4111.1111.1111.1111"},
        {"key text, fewer than 8 digits", DecipherCardNumber("4111 ABCD", ""), "", {}, false, ""},
        {"key text, a control character", DecipherCardNumber("41111111\t1111", ""), "", {}, false, ""},
        {"47 bytes: a key-text number", DecipherCardNumber(digits47, ""), "", {}, true,
         digits47.substr(0, 31)},
        // Sent without card data: nothing to decipher, decoded with an empty number.
        {"an empty value", "", "theirs", {right}, true, ""},
    };
    for (const auto& c : cases) {
        settings_.CardKey = c.cardKey;
        ui_.messages.clear();
        const std::string form = support::WithCardValue(OrderForm(Order{}), c.value);
        const std::string path = Put("order.txt", form);
        const std::size_t logBefore = Log().size();
        // The pairs go straight into the run, so no key file is needed for these cases.
        DecodeRun job(ui_, settings_, path, false, c.pairs);
        // A number that no key reads is not a failed run: Decode still succeeds, and the order is
        // told of in a message.
        EXPECT_TRUE(job.Decode().Ok());
        EXPECT_GT(Log().size(), logBefore) << c.name << ": every order met is logged";
        if (c.fits) {
            EXPECT_EQ(ReadFileBytes(path),
                      form + "<CCLR> Decoded VISA number: " + c.number + " X 08/29\r\n")
                << c.name;
            ExpectCounters(job, 1, 1, 1, c.name);
            EXPECT_EQ(job.DecodedFiles(), std::vector<std::string>{path}) << c.name;
            EXPECT_TRUE(ui_.messages.empty()) << c.name;
        } else {
            EXPECT_EQ(ReadFileBytes(path), form) << c.name;
            // The file is still an order, so it counts as email; processed stays 0, and with its
            // bytes unchanged a later run can take it up again.
            ExpectCounters(job, 1, 1, 0, c.name);
            EXPECT_TRUE(job.DecodedFiles().empty()) << c.name;
            EXPECT_EQ(ui_.messages, std::vector<std::string>{"Cannot read the card number in " + path +
                                                             ": no card key of this desk fits it."})
                << c.name;
        }
    }
}

TEST_F(DecodeTest, UnreadOrderIsDecodedOnceTheRightKeyIsThere) {
    const CardKeyPair pair = support::MakePair("");
    const std::string form =
        support::WithCardValue(OrderForm(Order{}), support::Seal("4111111111111111", pair));
    // One order that needs the pair beside one that does not, so the first run has to get past an
    // unreadable order and still decode the other.
    Put("a.txt", form);
    Put("b.txt", OrderForm(Order{}));
    auto job = DecodeFolder();
    ExpectCounters(*job, 2, 2, 1, "without the pair");
    EXPECT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ReadFileBytes(dir_ / "a.txt"), form);

    DecodeRun again(ui_, settings_, dir_.string(), true, {pair});
    EXPECT_TRUE(again.Decode().Ok());
    // Processed is 1 in both runs but for different files: first b.txt, and now a.txt, while b.txt
    // already carries its decoded line.
    ExpectCounters(again, 2, 2, 1, "with the pair: only a.txt is new");
    EXPECT_EQ(again.DecodedFiles(), std::vector<std::string>{(dir_ / "a.txt").string()});
    EXPECT_EQ(ReadFileBytes(dir_ / "a.txt"), form + kDecodedVisa);
}

TEST_F(DecodeTest, ValueSealedOutsideTheKitOpens) {
    std::ifstream in(support::TestDataDir() / "data" / "sealed_cards.txt", std::ios::binary);
    ASSERT_TRUE(in) << "tests/data/sealed_cards.txt";
    std::string line;
    std::vector<CardKeyPair> pairs;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // An empty `pairs` doubles as the mark that the key line is still to come: the first line
        // that is neither blank nor a comment is the key pair, and each one after it is a number,
        // a tab and its sealed bytes in hex.
        if (pairs.empty()) {
            // The key pair line has the key file's form.
            const std::string keyFile = (env_.Home() / "k.keys").string();
            WriteFileBytes(keyFile, line + "\n");
            // Setting the bits outright gives the key file the same mode whatever umask the tests
            // run under.
            std::filesystem::permissions(keyFile, std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_write);
            CardKeyStore store;
            std::vector<std::string> problems;
            ASSERT_TRUE(store.Load(keyFile, problems));
            ASSERT_TRUE(problems.empty()) << problems.front();
            // Exactly one pair must come out of the line; with none, the next data line would be
            // taken for a key line as well.
            ASSERT_EQ(store.Pairs().size(), 1u);
            pairs = store.Pairs();
            continue;
        }
        const size_t tab = line.find('\t');
        const std::string number = line.substr(0, tab);
        // Opens the value directly before the same value goes through an order file below.
        EXPECT_EQ(OpenSealedCardNumber(HexDecode(line.substr(tab + 1)), pairs), number);
        std::string form = OrderForm(Order{});
        form = form.substr(0, form.find("<CCNO>")) + "<CCNO>" + line.substr(tab + 1) +
               "\r\n<CEXP>3038\r\n";
        const std::string path = Put("sealed.txt", form);
        DecodeRun job(ui_, settings_, path, false, pairs);
        EXPECT_TRUE(job.Decode().Ok());
        EXPECT_EQ(ReadFileBytes(path), form + "<CCLR> Decoded VISA number: " + number + " X 08\r\n");
        ++count;
    }
    // An exact count, so a value lost from the data file or skipped by the loop fails the test.
    EXPECT_EQ(count, 4);
}

TEST_F(DecodeTest, FolderOfDecodedUndecodedAndNonOrder) {
    const std::string undecoded = OrderForm(Order{});
    Put("undecoded.txt", undecoded);
    Put("decoded.txt", OrderForm(Order{}) + kDecodedVisa);
    Put("letter.txt", "Dear publisher,\r\nthanks.\r\n");
    Put("other.doc", OrderForm(Order{}));
    auto job = DecodeFolder();
    // Four files lie in the folder but three are examined: "other.doc" holds a proper order and is
    // passed over for its name. The letter is examined but is no order, and one of the two orders
    // is decoded already.
    ExpectCounters(*job, 3, 2, 1, "three files");
    EXPECT_EQ(job->DecodedFiles(), std::vector<std::string>{(dir_ / "undecoded.txt").string()});
    EXPECT_EQ(ReadFileBytes(dir_ / "undecoded.txt"), undecoded + kDecodedVisa);
    EXPECT_EQ(ReadFileBytes(dir_ / "letter.txt"), "Dear publisher,\r\nthanks.\r\n");
    EXPECT_EQ(ReadFileBytes(dir_ / "other.doc"), OrderForm(Order{}));
}

TEST_F(DecodeTest, EmptyFolderCountsNothing) {
    auto job = DecodeFolder();
    ExpectCounters(*job, 0, 0, 0, "empty folder");
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(job->ShowResults(), 0);
}

TEST_F(DecodeTest, FileThatCannotBeOpenedIsReportedAndSkipped) {
    Put("a.txt", OrderForm(Order{}));
    // A link to nothing shows up in the folder but fails to open for every user, root included,
    // which taking away read permission would not ensure.
    std::filesystem::create_symlink(dir_ / "gone", dir_ / "b.txt");  // cannot be opened
    Put("c.txt", OrderForm(Order{}));
    auto job = DecodeFolder();
    // The file that would not open still counts as examined, but not as an order.
    ExpectCounters(*job, 3, 2, 2, "second cannot be opened");
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"Error opening " + (dir_ / "b.txt").string()});
    EXPECT_EQ(ReadFileBytes(dir_ / "a.txt"), OrderForm(Order{}) + kDecodedVisa);
    EXPECT_EQ(ReadFileBytes(dir_ / "c.txt"), OrderForm(Order{}) + kDecodedVisa);
}

TEST_F(DecodeTest, OneFileJobCountsItsFileEvenWhenMissing) {
    auto job = DecodeOne((dir_ / "missing.txt").string());
    // The one named file counts as examined before it is known to exist. DecodeOne would fail the
    // test on an error status, so a missing file has to end in a message and a run that succeeds.
    ExpectCounters(*job, 1, 0, 0, "missing file");
    EXPECT_EQ(ui_.messages.size(), 1u);
}

TEST_F(DecodeTest, FailedAppendEndsTheCommandAndLeavesTheFileWhole) {
    const std::string form = OrderForm(Order{});
    const std::string path = Put("order.txt", form);
    std::string error;
    {
        // Room for part of the line only: what was written is taken back.
        support::FileSizeLimit limit(form.size() + 10);
        // Ten of the line's 54 bytes fit under the limit, so the write breaks off part way. Unlike
        // an order that cannot be opened, this ends the run with an error status, and `error`
        // takes its text.
        DecodeOne(path, &error);
    }
    EXPECT_EQ(error.rfind("Unable to write to " + path, 0), 0u) << error;
    EXPECT_EQ(ReadFileBytes(path), form);
}

// A read-only order is read, logged and counted all the same; only its decoded line
// cannot go on, which is told, and the run goes on with the next order.
TEST_F(DecodeTest, ReadOnlyOrderIsLoggedAndOnlyItsDecodedLineFails) {
    Order free;
    free.free = true;
    const std::string form = OrderForm(Order{});
    // `appends` tells whether the run has anything to write to the file. Where it has not, the
    // missing write permission must go unnoticed, with no message at all.
    const struct { const char* what; std::string bytes; bool appends; } cases[] = {
        {"undecoded", form, true},
        {"decoded already", form + kDecodedVisa, false},
        {"card-less", OrderForm(free), false},
        // Its mending cannot be written either.
        {"decoded line cut short", form + std::string(kDecodedVisa).substr(0, 25), true},
    };
    for (const auto& c : cases) {
        const std::string path = Put("a-order.txt", c.bytes);
        const std::string next = Put("b-order.txt", form);
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        const std::size_t logBefore = Log().size();
        ui_.messages.clear();
        {
            support::HeldToModeBits held;
            // A refused write must not turn into an error status here, or DecodeFolder would fail
            // the test. That differs from a write that breaks off part way, which ends the run.
            DecodeFolder();
        }
        EXPECT_EQ(ReadFileBytes(path), c.bytes) << c.what;
        EXPECT_GT(Log().size(), logBefore) << c.what;
        std::vector<std::string> expected;
        if (c.appends) expected.push_back("Unable to write to " + path + ": Permission denied");
        EXPECT_EQ(ui_.messages, expected) << c.what;
        EXPECT_EQ(ReadFileBytes(next), form + kDecodedVisa) << c.what << ": the next order";
        // The read-only file has to go before the next case puts its own under the same name.
        // Removing it takes write permission on the folder, not on the file.
        std::filesystem::remove(path);
        std::filesystem::remove(next);
    }
}

TEST_F(DecodeTest, LogFailuresAreReportedAndDecodingGoesOn) {
    const std::string form = OrderForm(Order{});
    {
        settings_.Data = (env_.Home() / "no-such-folder").string() + "/";
        const std::string path = Put("order.txt", form);
        auto job = DecodeOne(path);
        EXPECT_EQ(ui_.messages, std::vector<std::string>{"Error creating Email log file"});
        EXPECT_EQ(ReadFileBytes(path), form + kDecodedVisa);
        EXPECT_EQ(job->FilesProcessed(), 1);
    }
    {
        ui_.messages.clear();
        settings_.Data = (env_.Home() / "data").string() + "/";
        // A folder under the log's name makes the open fail although the data folder is there. The
        // run tells this apart from the missing data folder above by a different message.
        std::filesystem::create_directory(std::filesystem::path(settings_.Data) / "emaillog.txt");
        const std::string path = Put("order2.txt", form);
        DecodeOne(path);
        EXPECT_EQ(ui_.messages, std::vector<std::string>{"Error opening Email log file"});
        EXPECT_EQ(ReadFileBytes(path), form + kDecodedVisa);
        // Clears the name again, so that the next block can put a real log file there.
        std::filesystem::remove(std::filesystem::path(settings_.Data) / "emaillog.txt");
    }
    {
        ui_.messages.clear();
        const auto log = std::filesystem::path(settings_.Data) / "emaillog.txt";
        WriteFileBytes(log, std::string(100, 'L'));
        // A free order gains no decoded line, so the size limit below can hit nothing but the log.
        Order free;
        free.free = true;
        const std::string path = Put("free.txt", OrderForm(free));
        {
            support::FileSizeLimit limit(120);  // the log is full
            DecodeOne(path);
        }
        EXPECT_EQ(ui_.messages, std::vector<std::string>{"Unable to save sale info to " +
                                                         log.string()});
        // Only 20 bytes were free, less than a log line needs. What was written of it is taken
        // back, so the log is again exactly its first 100 bytes.
        EXPECT_EQ(ReadFileBytes(log), std::string(100, 'L'));  // no half line left
    }
}

// One log for a folder's orders: a cut last line is ended once and every order adds a
// whole line; a log that cannot be opened is reported for each order, which still decodes.
TEST_F(DecodeTest, FolderJobLogsEveryOrderOnALineOfItsOwn) {
    const auto log = std::filesystem::path(settings_.Data) / "emaillog.txt";
    // Also called before the second half, to put undecoded orders back; the first run has decoded
    // these files, and decoding them again would count 0.
    const auto putOrders = [&] {
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) Put(name, OrderForm(Order{}));
    };
    putOrders();
    WriteFileBytes(log, "22/12/2026\tAda Q");
    DecodeFolder();
    const std::string after = ReadFileBytes(log);
    ASSERT_EQ(after.rfind("22/12/2026\tAda Q\r\n", 0), 0u) << after;
    std::size_t lines = 0;
    // Walks the log line by line, stepping over each CR LF. Every line must begin with the date
    // and its tab, 11 characters, so two entries run together or a stray blank line would be
    // caught.
    for (std::size_t at = 0; at < after.size(); ++lines) {
        const std::size_t end = after.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << after;
        EXPECT_EQ(after.compare(at, 11, "22/12/2026\t"), 0) << after.substr(at, end - at);
        at = end + 2;
    }
    // The cut line that was there before plus one for each of the three orders.
    EXPECT_EQ(lines, 4u);

    std::filesystem::remove(log);
    std::filesystem::create_directory(log);
    putOrders();
    auto job = DecodeFolder();
    // One message for each order, not one for the run, and all three orders are still decoded.
    EXPECT_EQ(ui_.messages, std::vector<std::string>(3, "Error opening Email log file"));
    EXPECT_EQ(job->FilesProcessed(), 3);
}

TEST_F(DecodeTest, PrintsEveryLineOfEveryDecodedFile) {
    Order second;
    second.name = "Bo Lind";
    const std::string a = Put("a.txt", "Hi\r\n" + OrderForm(Order{}));
    const std::string b = Put("b.txt", OrderForm(second));
    RecordingPrinter printer;
    PrintFiles(ui_, {a, b}, printer);

    // Three empty lines open the whole printout; they are not repeated before the second file.
    std::vector<std::string> expected(3, "");
    for (const auto& path : {a, b}) {
        std::string bytes = ReadFileBytes(path);
        // Builds the expected print from the files themselves: each line loses its CR LF and gains
        // six blanks in front. The loop relies on both files ending in CR LF, as text after the
        // last one would not be expected.
        for (size_t at; (at = bytes.find("\r\n")) != std::string::npos;) {
            expected.push_back("      " + bytes.substr(0, at));
            bytes.erase(0, at + 2);
        }
    }
    EXPECT_EQ(printer.lines, expected);
    EXPECT_TRUE(printer.closed);
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(DecodeTest, PrintingStopsAtAFileThatIsGone) {
    const std::string a = Put("a.txt", "one\r\ntwo\r\n");
    const std::string b = (dir_ / "b.txt").string();
    const std::string c = Put("c.txt", "three\r\n");
    RecordingPrinter printer;
    PrintFiles(ui_, {a, b, c}, printer);
    // The first file is printed whole, and "three" is missing because the job stops at the gap
    // instead of passing over it. The printer is closed all the same.
    EXPECT_EQ(printer.lines, (std::vector<std::string>{"", "", "", "      one", "      two"}));
    EXPECT_TRUE(printer.closed);
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"Cannot open " + b + " for printing"});
}

TEST_F(DecodeTest, PrinterThatCannotOpenPrintsNothing) {
    RecordingPrinter printer;
    printer.opens = false;
    PrintFiles(ui_, {Put("a.txt", "one\r\n")}, printer);
    EXPECT_TRUE(printer.lines.empty());
    // Close belongs to an Open that succeeded, so it must not be called here.
    EXPECT_FALSE(printer.closed);
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"Cannot open connection to printer"});
}

TEST_F(DecodeTest, PrintingStopsAtAFileThatCannotBeRead) {
    const std::string a = Put("a.txt", "one\r\n");
    RecordingPrinter printer;
    // On Linux this path opens but a read from its start fails, which sets an error in reading
    // apart from one in opening. The first file is named again after it to show that nothing
    // further is printed.
    PrintFiles(ui_, {a, "/proc/self/mem", a}, printer);
    EXPECT_EQ(printer.lines, (std::vector<std::string>{"", "", "", "      one"}));
    EXPECT_TRUE(printer.closed);
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"Error reading /proc/self/mem"});
}

// What a run killed while appending leaves: a decoded line without its line end passes for
// no decoded line, so the order is decoded again in its place; a log line without its end
// is ended before the next one.
// A last line without its line end: a decoded line that a killed run cut or an editor saved
// again. Only a true prefix of the line the desk writes now is replaced; the desk's own whole
// line is completed, and a line it cannot write again is never touched.
TEST_F(DecodeTest, LastLineWithoutItsEndIsCompletedNeverCut) {
    const std::string form = OrderForm(Order{});
    const std::string whole = kDecodedVisa;
    // The decoded line without its CR LF, as an editor might save it.
    const std::string bare = whole.substr(0, whole.size() - 2);
    Order free;
    free.free = true;
    std::string freeForm = OrderForm(free);
    // Drops the CR LF, so the file ends right after its clear tag. Those bytes also begin a
    // decoded line, which makes this the case where a plain prefix test would go wrong.
    freeForm.resize(freeForm.size() - 2);
    // `processed` tells replacing from completing. A line cut short counts as a decode, 1; a line
    // that lacks nothing but its end is finished quietly and counts 0. For example, the first 25
    // bytes end in "numbe" and the first 40 after twelve digits of the number; both are replaced
    // by the whole line.
    const struct {
        const char* what;
        std::string bytes, after;
        int processed;
    } cases[] = {
        {"cut inside the words", form + whole.substr(0, 25), form + whole, 1},
        {"cut inside the number", form + whole.substr(0, 40), form + whole, 1},
        {"cut inside the tag", form + "<CC", form + whole, 1},
        {"whole but for CR LF", form + bare, form + whole, 0},
        {"whole but for LF", form + bare + "\r", form + whole, 0},
        {"whole", form + whole, form + whole, 0},
        // An earlier desk's line, cut at six characters of expiry: the desk's own now.
        {"an older, shorter line", form + "<CCLR> Decoded VISA number: 4111111111111111 X 08/2",
         form + whole, 1},
        {"another decoded line", form + "<CCLR> Decoded VISA number: 4111 X 01/30",
         form + "<CCLR> Decoded VISA number: 4111 X 01/30", 0},
        {"a letter's last line without its end", form + "Regards, Ada", form + "Regards, Ada\r\n" + whole, 1},
        {"before a Ctrl+Z", form + bare + "\x1A", form + whole + "\x1A", 0},
        // A free order's own clear tag, saved without its line end, is no cut decoded line.
        {"a free order's clear tag without its end", freeForm, freeForm, 0},
    };
    for (const auto& c : cases) {
        ui_.messages.clear();
        const std::string path = Put("order.txt", c.bytes);
        auto job = DecodeOne(path);
        EXPECT_EQ(ReadFileBytes(path), c.after) << c.what;
        EXPECT_EQ(job->FilesProcessed(), c.processed) << c.what;
        // The mending is done without a word to the user.
        EXPECT_TRUE(ui_.messages.empty()) << c.what;
    }

    // No key of this desk reads the order: its line, whole or cut, cannot be written again
    // and stays as it is.
    settings_.CardKey = "another desk's";
    // DecodeOne passes no key pairs, so the sealed value cannot be opened here.
    const std::string sealed = support::WithCardValue(form, support::Seal("4111", support::MakePair("")));
    // Both the line that lacks just its end and one cut after two digits stay as they are: without
    // the number the desk has nothing to compare them with.
    for (const std::string& last : {bare, whole.substr(0, 30)}) {
        ui_.messages.clear();
        const std::string path = Put("order.txt", sealed + last);
        auto job = DecodeOne(path);
        EXPECT_EQ(ReadFileBytes(path), sealed + last) << last;
        EXPECT_EQ(job->FilesProcessed(), 0) << last;
        EXPECT_EQ(ui_.messages, std::vector<std::string>{"Cannot read the card number in " + path +
                                                         ": no card key of this desk fits it."});
    }
    settings_.CardKey.clear();

    const auto log = std::filesystem::path(settings_.Data) / "emaillog.txt";
    WriteFileBytes(log, "22/12/2026\tAda Q");
    DecodeOne(Put("again.txt", form));
    const std::string after = ReadFileBytes(log);
    EXPECT_EQ(after.rfind("22/12/2026\tAda Q\r\n22/12/2026\t", 0), 0u) << after;
    // One line end closes the cut entry and the other ends the new one.
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 2);
}
