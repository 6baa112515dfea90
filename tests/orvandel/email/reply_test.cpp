// Replies: the rewritten order's exact bytes, which files are answered, and failures.
#include "email/email.h"
#include "support/mail_folder_test.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvandel;
using namespace emailtest;

namespace {

// Puts orders and a boilerplate on disk, runs ReplyRun over them and compares the rewritten files
// byte for byte with text built here: the boilerplate's lines, an empty line, 62 hyphens, an empty
// line, then the customer's letter with > before each line. Reply() gathers and answers in one
// call; a test that has to act between the two steps builds the job itself. Counters and messages
// pile up in ui_ over the runs of one test, so tests that check the counters after several runs
// clear them in between.
const std::string kHyphens(62, '-');

class ReplyTest : public emailtest::MailFolderTest {
protected:
    // The boilerplate path is set after the base class has set up. A test that wants another text
    // rewrites this file or points settings_.email elsewhere.
    void SetUp() override {
        MailFolderTest::SetUp();
        settings_.email = (env_.Home() / "boilerplate.txt").string();
        WriteFileBytes(settings_.email, "Thank you for your order.\r\nYour key follows.\r\n");
    }
    // GatherFiles fills the list that ReplyAll works through, so it comes first; when it finds
    // nothing, ReplyAll is not called and ui_ stays untouched.
    std::unique_ptr<ReplyRun> Reply(const std::string& name, bool folder) {
        auto job = std::make_unique<ReplyRun>(ui_, settings_, name, folder);
        if (job->GatherFiles()) job->ReplyAll();
        return job;
    }
    static std::string Head() {
        return "Thank you for your order.\r\nYour key follows.\r\n\r\n" + kHyphens + "\r\n\r\n";
    }
    // A decoded order whose letter is the given lines.
    static std::string Decoded(const std::vector<std::string>& letter, bool separator = true) {
        std::string f;
        for (const auto& l : letter) f += l + "\r\n";
        // This line ends the part of the order that is quoted. Leaving it out makes the tag lines
        // part of the quote.
        if (separator) f += std::string(emailtest::kSeparator) + "\r\n\r\n";
        // The marker makes the file an order and the <CCLR> line makes it a decoded one; the reply
        // job asks for both before it answers.
        return f + "<QVOF>\r\n<NAMA>41\r\n<CCLR> Decoded VISA number: 4111 X 08/29\r\n";
    }

};

}  // namespace

TEST_F(ReplyTest, UnlockerOrderIsAnsweredWithItsLetterQuoted) {
    Order o;
    // The form by itself is an order not yet decoded. The appended <CCLR> line is what makes it
    // ready for a reply.
    const std::string path = Put("order.txt", OrderForm(o) + "<CCLR> Decoded VISA number: "
                                                             "4111111111111111 X 08/29\r\n");
    auto job = Reply(path, false);
    std::string expected = Head();
    for (const auto& l : emailtest::LetterLines(o)) expected += ">" + l + "\r\n";
    EXPECT_EQ(ReadFileBytes(path), expected);
    EXPECT_EQ(ReadFileBytes(path).find("4111"), std::string::npos);  // card data is gone
    ASSERT_EQ(ui_.results.size(), 1u);
    EXPECT_EQ(ui_.results[0].examined, "      1");
    EXPECT_EQ(ui_.results[0].email, "      1");
    EXPECT_EQ(ui_.results[0].processed, "      1");
    EXPECT_EQ(ui_.busy, (std::vector<bool>{true, false}));
}

TEST_F(ReplyTest, QuotedLinesAsWritten) {
    const std::string hundred(100, 'h');
    std::vector<std::string> many;
    for (int i = 1; i <= 25; ++i) many.push_back("line " + std::to_string(i));
    std::string quoted20;
    for (int i = 0; i < 20; ++i) quoted20 += ">" + many[static_cast<size_t>(i)] + "\r\n";

    // In the last case other words surround the separator. The whole line counts as the separator,
    // so none of it is quoted.
    const struct { const char* name; std::string order; std::string quote; } cases[] = {
        {"five lines", Decoded({"a", "b", "", "d", "e"}), ">a\r\n>b\r\n>\r\n>d\r\n>e\r\n"},
        {"a 100-character line", Decoded({hundred}), ">" + std::string(78, 'h') + "\r\n"},
        {"more than 20 lines", Decoded(many), quoted20},
        {"no separator: quoted up to the end",
         Decoded({"a", "b"}, false),
         ">a\r\n>b\r\n><QVOF>\r\n><NAMA>41\r\n><CCLR> Decoded VISA number: 4111 X 08/29\r\n"},
        {"LF line ends", emailtest::WithLf(Decoded({"a", "b"})), ">a\r\n>b\r\n"},
        {"separator is found inside a line",
         "x\r\nPlease Do Not Change Anything Below This Line\r\n<QVOF>\r\n<CCLR>\r\n", ">x\r\n"},
    };
    for (const auto& c : cases) {
        // A run adds one entry to the results; without clearing, the size check below would fail
        // from the second case on.
        ui_.results.clear();
        const std::string path = Put("order.txt", c.order);
        Reply(path, false);
        EXPECT_EQ(ReadFileBytes(path), Head() + c.quote) << c.name;
        ASSERT_EQ(ui_.results.size(), 1u) << c.name;
        EXPECT_EQ(ui_.results[0].processed, "      1") << c.name;
    }
}

TEST_F(ReplyTest, BoilerplateIsCopiedLineByLine) {
    // An empty boilerplate adds no line at all, so the reply then starts with the empty line above
    // the hyphens. Whatever line ends the boilerplate has, the reply gets CR LF, also after a last
    // line that had none.
    const struct { const char* name; std::string boilerplate; std::string head; } cases[] = {
        {"empty", "", ""},
        {"LF line ends", "Hello\nthere\n", "Hello\r\nthere\r\n"},
        {"no final line end", "Hello", "Hello\r\n"},
        {"long line cut to 255", std::string(300, 'b') + "\r\n", std::string(255, 'b') + "\r\n"},
        {"Ctrl+Z ends it", "Hello\r\n\x1A" "hidden\r\n", "Hello\r\n"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(settings_.email, c.boilerplate);
        const std::string path = Put("order.txt", Decoded({"q"}));
        Reply(path, false);
        EXPECT_EQ(ReadFileBytes(path), c.head + "\r\n" + kHyphens + "\r\n\r\n>q\r\n") << c.name;
    }
}

// Linux editors save UTF-8; the quoted letter is Windows-1252: the reply is one or the other
// throughout, so the customer reads "für", not "fÃ¼r".
TEST_F(ReplyTest, BoilerplateInEitherCharacterSetGivesTheSameReply) {
    // In Windows-1252 FC is the u-umlaut, 97 the long dash and 80 the euro sign. The UTF-8 cases
    // must shrink to these single bytes: C3 BC to FC, E2 80 94 to 97, E2 82 AC to 80. The
    // byte-order mark leaves no trace.
    const std::string want = "Vielen Dank f\xFCr Ihre Bestellung \x97 \x80 9,95.\r\n";
    const struct { const char* name; std::string boilerplate; } cases[] = {
        {"Windows-1252", "Vielen Dank f\xFCr Ihre Bestellung \x97 \x80 9,95.\r\n"},
        {"UTF-8", "Vielen Dank f\xC3\xBCr Ihre Bestellung \xE2\x80\x94 \xE2\x82\xAC 9,95.\n"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFVielen Dank f\xC3\xBCr Ihre Bestellung \xE2\x80\x94 \xE2\x82\xAC 9,95.\r\n"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(settings_.email, c.boilerplate);
        const std::string path = Put("order.txt", Decoded({"q"}));
        Reply(path, false);
        EXPECT_EQ(ReadFileBytes(path), want + "\r\n" + kHyphens + "\r\n\r\n>q\r\n") << c.name;
    }
    // 255 characters of the reply, not 255 bytes of the file.
    std::string umlauts;
    // Two bytes a letter make 600 bytes. A cut at 255 bytes would keep 127 letters and half of
    // another; the reply must hold 255 letters of one byte.
    for (int i = 0; i < 300; ++i) umlauts += "\xC3\xBC";
    WriteFileBytes(settings_.email, umlauts);
    const std::string path = Put("order.txt", Decoded({"q"}));
    Reply(path, false);
    EXPECT_EQ(ReadFileBytes(path), std::string(255, '\xFC') + "\r\n\r\n" + kHyphens + "\r\n\r\n>q\r\n");
}

TEST_F(ReplyTest, BoilerplateCharacterAReplyCannotCarryIsRefusedNothingWritten) {
    WriteFileBytes(settings_.email, "Thank you.\r\n\r\nYour key: \xE2\x9C\x93 enclosed\r\n");
    Put("a.txt", Decoded({"a"}));
    Put("b.txt", Decoded({"b"}));
    Reply(dir_.string(), true);
    // Two orders are ready, so the same message comes twice.
    EXPECT_EQ(ui_.messages,
              std::vector<std::string>(2, settings_.email + " line 3 holds a character that a reply "
                                                            "cannot carry: \xE2\x9C\x93"));
    EXPECT_EQ(ReadFileBytes(dir_ / "a.txt"), Decoded({"a"}));
    EXPECT_EQ(ReadFileBytes(dir_ / "b.txt"), Decoded({"b"}));
    EXPECT_EQ(ui_.results.at(0).processed, "      0");
}

TEST_F(ReplyTest, FolderOfDecodedUndecodedAndNonOrder) {
    Put("decoded.txt", Decoded({"a"}));
    const std::string undecoded = OrderForm(Order{});
    Put("undecoded.txt", undecoded);
    Put("letter.txt", "just a letter\r\n");
    Reply(dir_.string(), true);
    // The three counters narrow down: three files looked at, two with the marker, one of them
    // decoded and so rewritten.
    ASSERT_EQ(ui_.results.size(), 1u);
    EXPECT_EQ(ui_.results[0].examined, "      3");
    EXPECT_EQ(ui_.results[0].email, "      2");
    EXPECT_EQ(ui_.results[0].processed, "      1");
    EXPECT_EQ(ReadFileBytes(dir_ / "decoded.txt"), Head() + ">a\r\n");
    EXPECT_EQ(ReadFileBytes(dir_ / "undecoded.txt"), undecoded);
    EXPECT_EQ(ReadFileBytes(dir_ / "letter.txt"), "just a letter\r\n");
    // Nothing is left beside the files but the files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()), 3);
}

TEST_F(ReplyTest, ReplyingTwiceFindsNoOrder) {
    const std::string path = Put("order.txt", Decoded({"a"}));
    Reply(path, false);
    // The first reply drops the marker with the rest of the order form, so the second run looks at
    // the file, finds no order in it and leaves it as it is.
    const std::string answered = ReadFileBytes(path);
    ui_.results.clear();
    Reply(path, false);
    EXPECT_EQ(ReadFileBytes(path), answered);
    ASSERT_EQ(ui_.results.size(), 1u);
    EXPECT_EQ(ui_.results[0].examined, "      1");
    EXPECT_EQ(ui_.results[0].email, "      0");
    EXPECT_EQ(ui_.results[0].processed, "      0");
}

TEST_F(ReplyTest, EmptyFolderShowsNothing) {
    auto job = Reply(dir_.string(), true);
    // GatherFiles says false, so neither the hourglass nor the results dialog comes up.
    EXPECT_TRUE(ui_.results.empty());
    EXPECT_TRUE(ui_.busy.empty());
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(ReplyTest, MissingBoilerplateIsReportedForEveryOrderReady) {
    settings_.email = (env_.Home() / "gone.txt").string();
    Put("a.txt", Decoded({"a"}));
    Put("b.txt", Decoded({"b"}));
    Put("c.txt", OrderForm(Order{}));  // not decoded: not ready for a reply
    Reply(dir_.string(), true);
    // Two messages, not three: the boilerplate is not missed for an order that gets no reply.
    EXPECT_EQ(ui_.messages, std::vector<std::string>(2, "Cannot open " + settings_.email));
    EXPECT_EQ(ReadFileBytes(dir_ / "a.txt"), Decoded({"a"}));
    EXPECT_EQ(ReadFileBytes(dir_ / "b.txt"), Decoded({"b"}));
    EXPECT_EQ(ui_.results.at(0).processed, "      0");
}

TEST_F(ReplyTest, UnreadableOrderIsReportedAndSkipped) {
    const std::string path = (dir_ / "gone.txt").string();
    // A job for one file gathers the name without looking, so the missing file shows up at the
    // open. The results still appear, with no order counted.
    Reply(path, false);
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"Error opening " + path});
    EXPECT_EQ(ui_.results.at(0).email, "      0");
}

TEST_F(ReplyTest, FullDiskLeavesTheOrderWhole) {
    // The 4000 characters are cut to one line of 255. With line ends, hyphens and the two quoted
    // lines the reply comes to 257 + 2 + 64 + 2 + 8 = 333 bytes, more than the 300 set below.
    WriteFileBytes(settings_.email, std::string(4000, 'b'));
    const std::string order = Decoded({"a", "b"});
    const std::string path = Put("order.txt", order);
    ReplyRun job(ui_, settings_, path, false);
    ASSERT_TRUE(job.GatherFiles());
    std::string error;
    {
        // The limit lives in this block alone, so gathering before it and the checks after it run
        // without one.
        testsupport::FileSizeLimit limit(300);
        try {
            job.ReplyAll();
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    }
    // Only the start of the text is compared; what follows the path is left open and is printed on
    // failure.
    EXPECT_EQ(error.rfind("Unable to write to " + path, 0), 0u) << error;
    EXPECT_EQ(ReadFileBytes(path), order);
    EXPECT_EQ(ui_.busy, (std::vector<bool>{true, false}));  // the hourglass goes away
    // The exception leaves ReplyAll before the results are shown, though the hourglass has been
    // taken down.
    EXPECT_TRUE(ui_.results.empty());
    // One entry is the order itself: no partly written file stays beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()), 1);
}
